// The property sheet as the editor shows it: every definition with its type, options
// and value once the defaults are written, and the edit-data block behind it.
//   set-property <ID or position> <value>   changes one value and shows the block change
// A value is a text, "#<number>" for a number, or "check:on" / "check:off".
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "commands.h"

namespace standin {
namespace {

#define THISCALL __attribute__((thiscall))

using InitializeFn = int32_t(WINAPI*)(void*, int32_t);
using GetPropertiesFn = int32_t(WINAPI*)(void*, void*, int32_t);
using GetPropValueFn = void*(WINAPI*)(void*, void*, int32_t);
using SetPropValueFn = void(WINAPI*)(void*, void*, int32_t, void*);
using GetPropCheckFn = int32_t(WINAPI*)(void*, void*, int32_t);
using SetPropCheckFn = void(WINAPI*)(void*, void*, int32_t, int32_t);
using DisposeSlot = void(THISCALL*)(void*);
using ClassTagSlot = uint32_t(THISCALL*)(void*);

// Dumps and edits the properties of an object through the library's exported functions. Both
// report forms build a fresh Object, whose constructor lets GetProperties write the defaults and
// picks the definition table out of the recorded host calls; ReadSheet then turns that table into
// SheetItem values, which are printed or written as JSON beside the raw block. SetProperty sets up
// its own library and host, and shows the block before and after one change. The edit-data block
// may move during a call, so its current address lives in Object::block and calls that can move it
// go through Following.
constexpr uint32_t kSTRW = 0x53545257, kDWRD = 0x44575244;

template <typename T>
T At(const void* base, size_t offset) {
  T value;
  std::memcpy(&value, static_cast<const char*>(base) + offset, sizeof value);
  return value;
}

// Reads the object's first pointer as a table of functions and takes entry k. With 4-byte
// pointers, slot 4 is the pointer at offset 16 of the table. Fn must carry the exact calling
// convention of the slot, since the cast checks nothing.
template <typename Fn>
Fn Slot(void* object, int k) {
  return reinterpret_cast<Fn>(At<void**>(object, 0)[k]);
}

const char* const kTypeNames[] = {
    "!Start item", "Text", "Folder", "FolderEnd", "Edit button", "Editbox String",
    "Editbox Number", "Combo Box", "Size", "Color", "Checkbox", "Edit slider", "Edit spin",
    "Edit direction", "Group", "!List button", "Editbox File", "Font", "Custom",
    "Editbox Image File", "Combo Box Button", "Editbox Float", "Editbox String Multiline",
    "Image List", "Combo Box Icons", "URL button"};

std::string TypeName(int32_t code) {
  if (code == 3) return "folder end";
  if (code >= 1000 && code - 1000 < static_cast<int32_t>(sizeof kTypeNames / sizeof *kTypeNames)) {
    return kTypeNames[code - 1000];
  }
  if (code >= 27 && code < 1000) return "custom";
  return "?";
}

std::string OptionNames(uint32_t options) {
  static const std::pair<uint32_t, const char*> names[] = {
      {0x1, "check box"}, {0x2, "bold"},     {0x4, "create parameter"}, {0x8, "removable"},
      {0x10, "renameable"}, {0x20, "moveable"}, {0x40, "list"},       {0x80, "single select"},
      {0x10000, "password"}, {0x20000, "lower case"}, {0x40000, "upper case"}};
  std::string out;
  for (const auto& [bit, name] : names) {
    if (options & bit) out += std::string(out.empty() ? "" : ", ") + name;
  }
  return out.empty() ? "none" : out;
}

std::string Wide(const wchar_t* text) { return text ? Utf8(text) : "(null)"; }

// Adds the quotes only; quotes inside the text are not escaped, so the result is for reading and
// not for parsing.
std::string Quoted(const wchar_t* text) {
  std::string out(1, '"');
  out.append(Wide(text)).push_back('"');
  return out;
}

std::string CreateParam(int32_t code, uintptr_t param) {
  char text[64];
  switch (code) {
    case 1004:
      return param ? Quoted(reinterpret_cast<const wchar_t*>(param)) : "none";
    case 1005:
      std::snprintf(text, sizeof text, "max length %u", static_cast<unsigned>(param));
      return text;
    case 1006:
      if (param == 0) return "none";
      std::snprintf(text, sizeof text, "range %d to %d", At<int32_t>(reinterpret_cast<void*>(param), 0),
                    At<int32_t>(reinterpret_cast<void*>(param), 4));
      return text;
    case 1007: {
      if (param == 0) return "none";
      auto items = reinterpret_cast<const wchar_t* const*>(param);
      std::string out = "items";
      for (size_t k = 1; items[k] != nullptr; ++k) out.append(" ").append(Quoted(items[k]));
      return out;
    }
    default:
      std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(param));
      return param ? std::string(text) : std::string("none");
  }
}

using GeneralFn = uintptr_t(WINAPI*)(void*, int32_t, uintptr_t, uintptr_t, uintptr_t);

// Sits in front of the stand-in's general-purpose function to learn where a resized
// block went, as the host itself knows.
GeneralFn g_general = nullptr;
void* g_resized = nullptr;
uintptr_t WINAPI ResizeWatcher(void* edit_data, int32_t code, uintptr_t a, uintptr_t b, uintptr_t c) {
  const uintptr_t result = g_general(edit_data, code, a, b, c);
  if (code == 5 && result != 0) g_resized = reinterpret_cast<void*>(result);
  return result;
}

// The edit data a new object gets, with the defaults written by GetProperties.
struct Object {
  // Must outlive the object, as Following uses it for each later call.
  Session& session;
  // Owned here and freed by the destructor. Pass an Object by reference: a copy would free the
  // same block a second time.
  void* block = nullptr;
  // Borrowed from the call record and never freed here; stays null when GetProperties made no call
  // with code 1.
  const char* definitions = nullptr;

  explicit Object(Session& s) : session(s) {
    char* services = static_cast<char*>(session.host.get());
    if (At<GeneralFn>(services, 340) != &ResizeWatcher) {
      g_general = At<GeneralFn>(services, 340);
      const GeneralFn watcher = &ResizeWatcher;
      std::memcpy(services + 340, &watcher, sizeof watcher);
    }
    block = NewEditData(24);
    session.host.calls.clear();
    Following([&] {
      session.library.Get<GetPropertiesFn>("GetProperties")(session.host.get(), block, 0);
    });
    for (const GeneralCall& c : session.host.calls) {
      if (c.code == 1) definitions = reinterpret_cast<const char*>(c.a);
    }
  }
  ~Object() { FreeEditData(block); }

  // Runs `call` and follows the block when the host moved it.
  template <typename Call>
  void Following(Call call) {
    g_resized = nullptr;
    call();
    if (g_resized != nullptr) block = g_resized;
  }
};

// Writes 16 bytes a row as hex and as characters. A 24-byte block gives rows 0000 and 0010; the
// second has 8 bytes and is padded with 8 blanks of three columns, so the character column stays
// aligned. Bytes outside 0x20 to 0x7E appear as dots.
void PrintBlock(const void* block) {
  const size_t size = EditDataSize(block);
  const auto* bytes = static_cast<const unsigned char*>(block);
  std::printf("Edit data: %u bytes, Mosskit_BlockSize %u\n", static_cast<unsigned>(size),
              size >= 24 ? At<uint32_t>(block, 20) : 0u);
  for (size_t row = 0; row < size; row += 16) {
    std::printf("  %04X ", static_cast<unsigned>(row));
    for (size_t k = row; k < row + 16; ++k) {
      if (k < size) std::printf(" %02X", bytes[k]);
      else std::printf("   ");
    }
    std::printf("  ");
    for (size_t k = row; k < row + 16 && k < size; ++k) {
      std::printf("%c", bytes[k] >= 0x20 && bytes[k] < 0x7F ? bytes[k] : '.');
    }
    std::printf("\n");
  }
}

std::string ValueOf(Session& s, void* block, int32_t id, int32_t code, uint32_t options) {
  std::string out;
  void* value = s.library.Get<GetPropValueFn>("GetPropValue")(s.host.get(), block, id);
  if (value != nullptr) {
    const uint32_t tag = Slot<ClassTagSlot>(value, 4)(value);
    if (tag == kSTRW) out = Quoted(At<const wchar_t*>(value, 8));
    else if (tag == kDWRD) out = std::to_string(At<uint32_t>(value, 4));
    else out = "value of class " + std::to_string(tag);
    Slot<DisposeSlot>(value, 1)(value);
  }
  if ((options & 0x1) || code == 1010) {
    const int32_t check = s.library.Get<GetPropCheckFn>("GetPropCheck")(s.host.get(), block, id);
    out += std::string(out.empty() ? "" : ", ") + (check ? "checked" : "unchecked");
  }
  return out.empty() ? "(none)" : out;
}

void PrintSheet(Session& s, Object& object) {
  if (object.definitions == nullptr) {
    std::printf("No property definitions were handed over.\n");
    return;
  }
  for (const char* d = object.definitions; At<int32_t>(d, 0) != 0; d += 24) {
    const int32_t id = At<int32_t>(d, 0);
    const int32_t code = At<int32_t>(d, 12);
    const uint32_t options = At<uint32_t>(d, 16);
    std::printf("0x%05X  %s (type code %d)\n", static_cast<unsigned>(id), TypeName(code).c_str(), code);
    if (code == 3) continue;
    std::printf("         title: %s\n", Wide(At<const wchar_t*>(d, 4)).c_str());
    std::printf("         info: %s\n", Wide(At<const wchar_t*>(d, 8)).c_str());
    std::printf("         options: 0x%X (%s)\n", options, OptionNames(options).c_str());
    std::printf("         create parameter: %s\n", CreateParam(code, At<uintptr_t>(d, 20)).c_str());
    std::printf("         value: %s\n", ValueOf(s, object.block, id, code, options).c_str());
  }
}

// The block is dumped after the sheet, so it shows the state once all the values have been read.
// It is freed when the object goes out of scope.
void PrintProperties(Session& s) {
  Object object(s);
  PrintSheet(s, object);
  PrintBlock(object.block);
}

// The host's own value objects, as another compiler lays them out.
template <uint32_t Tag>
uint32_t THISCALL TagOf(void*) {
  return Tag;
}

int SetProperty(const std::vector<std::wstring>& args) {
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: tidewire-host set-property <ID or position> <value>\n");
    return 2;
  }
  long id = std::wcstol(args[0].c_str(), nullptr, 0);
  if (id < 0x80000) id += 0x80000;
  const std::wstring& value = args[1];

  const std::wstring path = BuiltLibraryPath();
  const size_t sep = path.find_last_of(L"\\/");
  Library library(sep == std::wstring::npos ? std::wstring(L".") : path.substr(0, sep),
                  sep == std::wstring::npos ? path : path.substr(sep + 1), path);
  HostServicesBlock host;
  Session s{library, host};
  if (library.Get<InitializeFn>("Initialize")(host.get(), 0) != 0) {
    PrintCaptures(stdout);
    std::fprintf(stderr, "tidewire-host: Initialize failed\n");
    return 1;
  }
  Object object(s);
  ClearCaptures();
  std::printf("Before:\n");
  PrintBlock(object.block);

  void* table[6] = {};
  uint32_t bytes[4] = {reinterpret_cast<uint32_t>(table), 0, 0, 0};
  host.calls.clear();
  if (value == L"check:on" || value == L"check:off") {
    library.Get<SetPropCheckFn>("SetPropCheck")(host.get(), object.block, id, value == L"check:on");
  } else {
    if (!value.empty() && value[0] == L'#') {
      table[4] = reinterpret_cast<void*>(&TagOf<kDWRD>);
      bytes[1] = static_cast<uint32_t>(std::wcstoul(value.c_str() + 1, nullptr, 0));
    } else {
      table[4] = reinterpret_cast<void*>(&TagOf<kSTRW>);
      bytes[2] = reinterpret_cast<uint32_t>(value.c_str());
    }
    object.Following([&] {
      library.Get<SetPropValueFn>("SetPropValue")(host.get(), object.block, id, bytes);
    });
    for (const GeneralCall& c : host.calls) {
      if (c.code == 5) std::printf("(the host resized the block to %u bytes)\n", static_cast<unsigned>(c.b));
    }
  }
  PrintCaptures(stdout);
  std::printf("After:\n");
  PrintBlock(object.block);
  std::printf("Value now: %s\n", ValueOf(s, object.block, id, 0, 0x1).c_str());
  return 0;
}

RegisterSection properties({40, "Property sheet", PrintProperties});
RegisterCommand set_property({L"set-property", "set-property <ID or position> <text | #number | check:on | check:off>",
                              SetProperty});

}  // namespace
}  // namespace standin
