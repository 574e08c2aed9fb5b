// save-edit-data: the edit data of one object, as the library writes it, saved to a
// file. The object is made the way the host makes one: a block of the size the run
// infos announce, the defaults written by the first GetProperties, then the changes
// of a change list applied through SetPropValue and SetPropCheck, one at a time.
//
//   save-edit-data OUT [CHANGES]
//
// CHANGES is a UTF-8 file of lines "POSITION text VALUE" (the rest of the line, as a
// wide text), "POSITION number VALUE" (a 32-bit number, decimal or 0x..., or negative)
// or "POSITION check on|off". Each change must fit the object: a property it has, of a
// type that takes that kind of value, a number in range; one that does not is named
// and nothing is saved. The host's header (the first 20 bytes) is filled with a fixed
// pattern before the defaults are written, so that a saved block shows which bytes the
// library never writes. The program prints the sizes and every message the library
// showed, and "saved" only once the whole file is on the disk; its status is 0 when
// the block was saved, 1 when the library could not be set up or the file could not be
// written, 2 for a wrong command line or a change the object cannot take.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "exports/export_signatures.h"
#include "property_changes.h"
#include "host/at.h"
#include "properties/prop_data.h"
#include "properties/storage.h"
#include "runtime/run_infos.h"

namespace exports = tw::exports;

namespace standin {
namespace {

using tw::At;

struct Change {
  int line = 0;
  int64_t position = 0;
  std::string kind;   // text, number or check
  std::string value;  // UTF-8
};

bool ParseChanges(const std::string& bytes, std::vector<Change>* changes, std::string* error) {
  size_t start = 0;
  int line_number = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    start = end + 1;
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const size_t first = line.find(' ');
    const size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
    if (second == std::string::npos) {
      *error = "line " + std::to_string(line_number) + ": expected POSITION KIND VALUE";
      return false;
    }
    Change c;
    char* rest = nullptr;
    const std::string position = line.substr(0, first);
    c.line = line_number;
    c.position = std::strtoll(position.c_str(), &rest, 0);
    c.kind = line.substr(first + 1, second - first - 1);
    c.value = line.substr(second + 1);
    if (position.empty() || *rest != 0 ||
        (c.kind != "text" && c.kind != "number" && c.kind != "check") ||
        (c.kind == "check" && c.value != "on" && c.value != "off")) {
      *error = "line " + std::to_string(line_number) + ": cannot read \"" + line + "\"";
      return false;
    }
    changes->push_back(c);
  }
  return true;
}

int SaveEditData(const std::vector<std::wstring>& args) {
  if (args.empty() || args.size() > 2) {
    std::fprintf(stderr, "usage: tidewire-host save-edit-data OUT [CHANGES]\n");
    return 2;
  }
  for (const std::wstring& a : args) {
    if (a.size() > 1 && a[0] == L'-') {
      std::fprintf(stderr, "tidewire-host: unknown option %s for save-edit-data\n",
                   Utf8(a).c_str());
      return 2;
    }
  }
  std::vector<Change> changes;
  if (args.size() == 2) {
    std::string bytes, error;
    if (!ReadBytes(args[1], &bytes)) {
      std::fprintf(stderr, "tidewire-host: cannot read %s\n", Utf8(args[1]).c_str());
      return 2;
    }
    if (!ParseChanges(bytes, &changes, &error)) {
      std::fprintf(stderr, "tidewire-host: %s: %s\n", Utf8(args[1]).c_str(), error.c_str());
      return 2;
    }
  }

  // Loaded in place, so that the document beside it is the one read.
  const std::wstring path = BuiltLibraryPath();
  const size_t sep = path.find_last_of(L"\\/");
  Library library(sep == std::wstring::npos ? std::wstring(L".") : path.substr(0, sep),
                  sep == std::wstring::npos ? path : path.substr(sep + 1), path);
  HostServicesBlock host;
  if (library.Get<exports::InitializeFn>("Initialize")(host.Get(), 0) != 0) {
    PrintCaptures(stdout);
    std::fprintf(stderr, "tidewire-host: Initialize failed\n");
    return 1;
  }
  unsigned char infos[kRunInfosBytes] = {};
  library.Get<exports::GetRunObjectInfosFn>("GetRunObjectInfos")(host.Get(), infos);
  const uint16_t initial_size = At<uint16_t>(infos, tw::kRiEditDataSize);
  std::printf("run infos: edit data %u bytes\n", initial_size);

  void* block =
      NewEditData(initial_size < sizeof(tw::EDITDATA) ? sizeof(tw::EDITDATA) : initial_size);
  for (uint32_t k = 0; k < tw::kHostHeaderSize; ++k)
    static_cast<unsigned char*>(block)[k] = static_cast<unsigned char>(0xA0 + k);
  auto following = [&](auto call) {
    host.resized = nullptr;
    call();
    if (host.resized != nullptr) block = host.resized;
  };
  following([&] { library.Get<exports::GetPropertiesFn>("GetProperties")(host.Get(), block, 0); });
  std::printf("defaults: %u bytes, Mosskit_BlockSize %u\n",
              static_cast<unsigned>(EditDataSize(block)),
              At<uint32_t>(block, tw::kBlockSizeOffset));

  // Every change is looked at before the first is made: a list with one that the
  // object cannot take changes nothing and saves nothing.
  const void* definitions = nullptr;
  for (const GeneralCall& call : host.calls) {
    if (call.code == tw::kGpSetProperties) definitions = reinterpret_cast<const void*>(call.a);
  }
  const ObjectProperties properties(library, host, block, definitions);
  std::vector<uint32_t> numbers(changes.size());
  int refused = 0;
  for (size_t k = 0; k < changes.size(); ++k) {
    const Change& c = changes[k];
    const ValueKind kind = c.kind == "text"     ? ValueKind::kText
                           : c.kind == "number" ? ValueKind::kNumber
                                                : ValueKind::kCheck;
    const std::string why = properties.Refusal(c.position, kind, c.value, &numbers[k]);
    if (!why.empty()) {
      std::fprintf(stderr, "tidewire-host: %s: line %d: %s\n", Utf8(args[1]).c_str(), c.line,
                   why.c_str());
      ++refused;
    }
  }
  if (refused > 0) {
    std::fprintf(stderr, "tidewire-host: nothing saved to %s\n", Utf8(args[0]).c_str());
    FreeEditData(block);
    return 2;
  }

  int status = 0;
  for (size_t k = 0; k < changes.size(); ++k) {
    const Change& c = changes[k];
    const int32_t id = tw::FirstPropertyID + static_cast<int32_t>(c.position);
    std::printf("change: property %d %s %s\n", static_cast<int>(c.position), c.kind.c_str(),
                c.value.c_str());
    if (c.kind == "check") {
      library.Get<exports::SetPropCheckFn>("SetPropCheck")(host.Get(), block, id, c.value == "on");
      continue;
    }
    const std::wstring text = Wide(c.value);
    HostValue number(numbers[k]), wide_text(text);
    HostValue& object = c.kind == "number" ? number : wide_text;
    following([&] {
      library.Get<exports::SetPropValueFn>("SetPropValue")(host.Get(), block, id, object.Get());
    });
  }
  PrintCaptures(stdout);

  const size_t size = EditDataSize(block);
  std::string error;
  MakeFolders(FolderOf(args[0]));  // a missing folder is made, as before
  if (SaveFileChecked(args[0], std::string(static_cast<const char*>(block), size), &error)) {
    std::printf("saved: %u bytes, Mosskit_BlockSize %u\n", static_cast<unsigned>(size),
                At<uint32_t>(block, tw::kBlockSizeOffset));
  } else {
    std::fprintf(stderr, "tidewire-host: %s; nothing saved\n", error.c_str());
    status = 1;
  }
  FreeEditData(block);
  return status;
}

RegisterCommand g_save_edit_data_command(
    {L"save-edit-data",
     "save-edit-data OUT [CHANGES]   (a new object's edit data, with\n"
     "           the changes of CHANGES applied, saved to OUT)",
     SaveEditData});

}  // namespace
}  // namespace standin
