// The memory check, run under Wine against the real Tidewire.mfx:
//
// 1. What loading keeps: the heap bytes in use (every heap of the process, walked)
//    and the private bytes before the library is loaded and after Initialize, once
//    with the embedded document and once with a generated 1 MB document beside the
//    library.
// 2. No growth from repeated calls: every export the editor calls again and again,
//    100,000 times in a row, with the private bytes (GetProcessMemoryInfo) and the
//    heap bytes in use before and after. The host destroys the menus it receives and
//    disposes of the value objects, as the real host does.
// 3. The Flash copy of ten 10 MB files: the growth of the peak working set while it
//    runs (a copy streams each file, it never holds one whole) and what it keeps; run
//    first.
//
// Prints one table row per line; exits with 1 when a limit is exceeded.
#include <windows.h>
#include <psapi.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/parse.h"
#include "doc_generator.h"
#include "capture.h"
#include "edit_data.h"
#include "files.h"
#include "library.h"
#include "services_block.h"
#include "host_value.h"
#include "host/at.h"
#include "runtime/run_block.h"
#include "runtime/run_infos.h"
#include "surface_api.h"
#include "exports/export_signatures.h"

namespace exports = tw::exports;

namespace {

using namespace standin;
using namespace twtest;  // the host's value objects

constexpr int kCalls = 100000;
constexpr int64_t kGrowthLimit = 64 * 1024;

// ---- Measuring ---------------------------------------------------------------------

PROCESS_MEMORY_COUNTERS_EX Counters() {
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                       sizeof counters);
  return counters;
}
// The process's private (committed) bytes. Windows gives them as PrivateUsage and,
// the same figure, as PagefileUsage; Wine fills in only the latter.
int64_t PrivateBytes() {
  const PROCESS_MEMORY_COUNTERS_EX c = Counters();
  return static_cast<int64_t>(c.PrivateUsage != 0 ? c.PrivateUsage : c.PagefileUsage);
}

// The bytes of every busy block of every heap of the process.
int64_t HeapBytesInUse() {
  std::vector<HANDLE> heaps(64);
  DWORD n = GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data());
  if (n > heaps.size()) {
    heaps.resize(n);
    n = GetProcessHeaps(n, heaps.data());
  }
  int64_t total = 0;
  for (DWORD h = 0; h < n && h < heaps.size(); ++h) {
    if (!HeapLock(heaps[h])) continue;
    PROCESS_HEAP_ENTRY entry{};
    while (HeapWalk(heaps[h], &entry)) {
      if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) total += entry.cbData;
    }
    HeapUnlock(heaps[h]);
  }
  return total;
}

struct Snapshot {
  int64_t heap;
  int64_t private_bytes;
  static Snapshot Now() { return {HeapBytesInUse(), PrivateBytes()}; }
};

// ---- The host's side ---------------------------------------------------------------
using StringFn = exports::GetConditionStringFn;
using TitleFn = exports::GetConditionTitleFn;
using InfosFn = exports::GetConditionInfosFn;
using MenuFn = exports::GetConditionMenuFn;
constexpr int32_t kFirstPropertyId = 0x80000;

void* g_edit_data = nullptr;

using tw::At;

int g_failures = 0;

void Row(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
void Row(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  std::printf("%s\n", line);
  std::fflush(stdout);
}

// ---- 1. What loading keeps ---------------------------------------------------------

void MeasureLoading(const std::string& document, const char* label) {
  TempFolder folder;
  if (!document.empty() && !WriteBytes(folder / L"Tidewire.json", document)) {
    Row("| %s | could not write the document |", label);
    ++g_failures;
    return;
  }
  const Snapshot before = Snapshot::Now();
  {
    Library library(folder.Path());
    HostServicesBlock host;
    const int32_t init = library.Get<exports::InitializeFn>("Initialize")(host.Get(), 0);
    const Snapshot after = Snapshot::Now();
    const int64_t heap = after.heap - before.heap;
    const int64_t priv = after.private_bytes - before.private_bytes;
    if (document.empty()) {
      Row("| loading, embedded document | Initialize %d | heap +%lld bytes | private +%lld bytes | "
          "(fixed costs) |",
          init, static_cast<long long>(heap), static_cast<long long>(priv));
    } else {
      // Everything kept after loading has no limit of its own: the parsed tree the
      // library must keep is json-parser's, and it alone is over 1.6 x the document
      // (the next row). Our own structures are held to 0.25 x by the benchmark program.
      const double ratio = static_cast<double>(heap) / static_cast<double>(document.size());
      Row("| loading, %s (%zu bytes) | Initialize %d | heap +%lld bytes = %.3f x the document | "
          "private +%lld bytes = %.3f x | %s |",
          label, document.size(), init, static_cast<long long>(heap), ratio,
          static_cast<long long>(priv),
          static_cast<double>(priv) / static_cast<double>(document.size()),
          init == 0 ? "for reference" : "FAILED to load");
      if (init != 0) ++g_failures;
    }
  }
}

// The parsed tree alone, as the library's parse keeps it (same code, linked in).
void MeasureTree(const std::string& document, const char* label) {
  const Snapshot before = Snapshot::Now();
  std::string error;
  json_value* root = tw::ParseDescription(document.data(), document.size(), &error);
  const Snapshot after = Snapshot::Now();
  tw::FreeDescription(root);
  const int64_t heap = after.heap - before.heap;
  Row("| parsed tree alone, %s | %s | heap +%lld bytes = %.3f x the document | | |", label,
      root ? "parsed" : error.c_str(), static_cast<long long>(heap),
      static_cast<double>(heap) / static_cast<double>(document.size()));
}

// ---- 3. The Flash copy -------------------------------------------------------------

// The most the process's peak working set may grow while ten 10 MB files are copied:
// a copy streams each file through one buffer, and holding a file whole would take
// 10 MB. (Wine's peak of private bytes does not follow a block that comes and goes;
// its peak working set does.)
constexpr int64_t kFlashPeakLimit = 2 * 1024 * 1024;

// PrepareFlexBuild of ten 10 MB files into an empty build folder, its first call: the
// growth of the peak working set while it runs, and what it keeps. Run first, before
// anything else raises the peak; the files are written in pieces of 1 MB, so that
// making them does not either.
void MeasureFlashCopy() {
  TempFolder folder;
  const std::wstring flash = folder / L"Tidewire.Flash";
  MakeFolders(flash);
  std::vector<char> piece(1 << 20);
  for (int i = 0; i < 10; ++i) {
    HANDLE file = CreateFileW((flash + L"\\file" + std::to_wstring(i) + L".swc").c_str(),
                              GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    bool written = file != INVALID_HANDLE_VALUE;
    for (int mb = 0; written && mb < 10; ++mb) {
      std::memset(piece.data(), 'a' + i + mb, piece.size());
      DWORD n = 0;
      written = WriteFile(file, piece.data(), static_cast<DWORD>(piece.size()), &n, nullptr) &&
                n == piece.size();
    }
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    if (!written) {
      Row("| Flash copy | the Flash folder could not be written | | MISSED |");
      ++g_failures;
      return;
    }
  }
  Library library(folder.Path());
  HostServicesBlock host;
  library.Get<exports::InitializeFn>("Initialize")(host.Get(), 0);
  const std::wstring build = folder / L"build";
  MakeFolders(build);
  auto prepare = library.Get<exports::PrepareFlexBuildFn>("PrepareFlexBuild");
  const Snapshot before = Snapshot::Now();
  const int64_t peak_before = static_cast<int64_t>(Counters().PeakWorkingSetSize);
  prepare(host.Get(), nullptr, (build + L"\\").c_str());
  const int64_t peak = static_cast<int64_t>(Counters().PeakWorkingSetSize) - peak_before;
  const Snapshot after = Snapshot::Now();
  int64_t copied = 0;
  for (int i = 0; i < 10; ++i) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (GetFileAttributesExW((build + L"\\file" + std::to_wstring(i) + L".swc").c_str(),
                             GetFileExInfoStandard, &data))
      copied += data.nFileSizeLow;
  }
  const bool whole = copied == int64_t{100} << 20;
  const int64_t heap = after.heap - before.heap;
  const bool met = whole && peak <= kFlashPeakLimit && heap <= kGrowthLimit;
  Row("| ten 10 MB files into an empty build folder (PrepareFlexBuild) | peak working set "
      "%+lld | heap %+lld bytes | %s (peak within %lld, heap within %lld bytes)%s |",
      static_cast<long long>(peak), static_cast<long long>(heap), met ? "met" : "MISSED",
      static_cast<long long>(kFlashPeakLimit), static_cast<long long>(kGrowthLimit),
      whole ? "" : "; the copy is not whole");
  if (!met) ++g_failures;
}

// ---- 2. Repeated calls -------------------------------------------------------------

// The stand-in records every message, debugger-output line and call of its
// general-purpose function; the records are dropped after each call so that only
// the library's own memory is measured.
HostServicesBlock* g_host = nullptr;
void DropRecords() {
  ClearCaptures();
  if (g_host != nullptr) g_host->calls.clear();
}

// Follows the edit data when a resize moved it, as the host does.
void FollowResize() {
  if (g_host != nullptr && g_host->resized != nullptr) {
    g_edit_data = g_host->resized;
    g_host->resized = nullptr;
  }
}

void Repeat(const char* name, const std::function<void(int)>& call) {
  for (int i = 0; i < 100; ++i) {  // first-call caches settle
    call(i);
    DropRecords();
  }
  const Snapshot before = Snapshot::Now();
  for (int i = 0; i < kCalls; ++i) {
    call(i);
    DropRecords();
  }
  const Snapshot after = Snapshot::Now();
  const int64_t heap = after.heap - before.heap;
  const int64_t priv = after.private_bytes - before.private_bytes;
  const bool met = priv <= kGrowthLimit && heap <= kGrowthLimit;
  Row("| %s | %d calls | private %+lld bytes | heap %+lld bytes | %s |", name, kCalls,
      static_cast<long long>(priv), static_cast<long long>(heap), met ? "met" : "MISSED");
  if (!met) ++g_failures;
}

void RepeatedCalls(const surface::SurfaceLibrary& surfaces) {
  TempFolder folder;
  Library library(folder.Path());
  HostServicesBlock host;
  g_host = &host;
  host.SetImageFilter(surfaces.create_image_filter());
  if (library.Get<exports::InitializeFn>("Initialize")(host.Get(), 0) != 0) {
    Row("| repeated calls | Initialize failed |");
    ++g_failures;
    return;
  }
  void* h = host.Get();

  unsigned char infos[64] = {};
  library.Get<exports::GetRunObjectInfosFn>("GetRunObjectInfos")(h, infos);
  const int actions = At<uint16_t>(infos, tw::kRiActionCount);
  const int conditions = At<uint16_t>(infos, tw::kRiConditionCount);
  const int expressions = At<uint16_t>(infos, tw::kRiExpressionCount);
  const uint16_t edit_size = At<uint16_t>(infos, tw::kRiEditDataSize);
  g_edit_data = NewEditData(edit_size > 24 ? edit_size : 24);
  library.Get<exports::GetPropertiesFn>("GetProperties")(h, g_edit_data, 0);
  FollowResize();

  wchar_t text[260];
  struct Texts {
    const char* string;
    const char* title;
    const char* infos;
    int count;
  };
  const Texts kinds[] = {
      {"GetActionString", "GetActionTitle", "GetActionInfos", actions},
      {"GetConditionString", "GetConditionTitle", "GetConditionInfos", conditions},
      {"GetExpressionString", "GetExpressionParam", "GetExpressionInfos", expressions}};
  for (const Texts& k : kinds) {
    const int count = k.count > 0 ? k.count : 1;
    auto string = library.Get<StringFn>(k.string);
    auto title = library.Get<TitleFn>(k.title);
    auto get_infos = library.Get<InfosFn>(k.infos);
    Repeat(k.string, [&](int i) { string(h, i % count, text, 260); });
    Repeat(k.title, [&](int i) { title(h, i % count, i % 2, text, 260); });
    Repeat(k.infos, [&](int i) { get_infos(h, i % count); });
  }
  auto expression_title = library.Get<exports::GetExpressionTitleFn>("GetExpressionTitle");
  Repeat("GetExpressionTitle",
         [&](int i) { expression_title(h, i % (expressions ? expressions : 1), text, 260); });

  for (const char* menu : {"GetActionMenu", "GetConditionMenu", "GetExpressionMenu"}) {
    auto get = library.Get<MenuFn>(menu);
    Repeat(menu, [&](int) {
      HMENU m = get(h, nullptr, nullptr);
      if (m != nullptr) DestroyMenu(m);
    });
  }
  auto code = library.Get<exports::GetActionCodeFromMenuFn>("GetActionCodeFromMenu");
  Repeat("GetActionCodeFromMenu", [&](int i) { code(h, 25000 + i % (actions ? actions : 1)); });

  auto get_properties = library.Get<exports::GetPropertiesFn>("GetProperties");
  auto release_properties = library.Get<exports::ReleasePropertiesFn>("ReleaseProperties");
  Repeat("GetProperties + ReleaseProperties", [&](int) {
    get_properties(h, g_edit_data, 0);
    release_properties(h, g_edit_data, 0);
  });
  auto get_value = library.Get<exports::GetPropValueFn>("GetPropValue");
  Repeat("GetPropValue (value disposed)", [&](int i) {
    void* value = get_value(h, g_edit_data, kFirstPropertyId + i % 3);
    if (value != nullptr) Slot<DisposeSlot>(value, 1)(value);
  });
  auto set_value = library.Get<exports::SetPropValueFn>("SetPropValue");
  const std::unique_ptr<HostValue> values[] = {
      std::unique_ptr<HostValue>(HostValue::Make<kSTRW>()->Put(8, L"application id one")),
      std::unique_ptr<HostValue>(HostValue::Make<kSTRW>()->Put(8, L"application id two, longer"))};
  Repeat("SetPropValue (text of two lengths)", [&](int i) {
    set_value(h, g_edit_data, kFirstPropertyId, values[i % 2]->Get());
    FollowResize();
  });
  auto get_check = library.Get<exports::GetPropCheckFn>("GetPropCheck");
  auto set_check = library.Get<exports::SetPropCheckFn>("SetPropCheck");
  auto enabled = library.Get<exports::IsPropEnabledFn>("IsPropEnabled");
  Repeat("GetPropCheck + SetPropCheck + IsPropEnabled", [&](int i) {
    const int32_t id = kFirstPropertyId + 1 + i % 2;
    set_check(h, g_edit_data, id, !get_check(h, g_edit_data, id));
    enabled(h, g_edit_data, id);
  });

  auto run_infos = library.Get<exports::GetRunObjectInfosFn>("GetRunObjectInfos");
  Repeat("GetRunObjectInfos", [&](int) { run_infos(h, infos); });
  auto data_size = library.Get<exports::GetRunObjectDataSizeFn>("GetRunObjectDataSize");
  auto create = library.Get<exports::CreateRunObjectFn>("CreateRunObject");
  auto destroy = library.Get<exports::DestroyRunObjectFn>("DestroyRunObject");
  auto handle = library.Get<exports::HandleRunObjectFn>("HandleRunObject");
  alignas(8) unsigned char header[1024] = {};
  std::vector<unsigned char> block(1024);
  tw::WriteAt<void*>(block.data(), tw::kRbRunHeader, header);
  Repeat("CreateRunObject + HandleRunObject + DestroyRunObject", [&](int) {
    data_size(nullptr, g_edit_data);
    create(block.data(), g_edit_data, nullptr);
    handle(block.data());
    destroy(block.data(), 0);
  });

  auto rect = library.Get<exports::GetObjectRectFn>("GetObjectRect");
  Repeat("GetObjectRect", [&](int) {
    int32_t r[4] = {10, 20, 0, 0};
    rect(h, r, nullptr, g_edit_data);
  });
  auto icon = library.Get<exports::MakeIconExFn>("MakeIconEx");
  Repeat("MakeIconEx", [&](int) {
    surface::Surface s(surfaces);
    icon(h, s.Get(), nullptr, nullptr, nullptr);
  });
  FreeEditData(g_edit_data);
  g_edit_data = nullptr;
  g_host = nullptr;
}

}  // namespace

int main() {
  surface::SurfaceLibrary surfaces;
  if (!surfaces.Loaded()) {
    std::fprintf(stderr, "tidewire-memcheck: %ls not found beside this program\n",
                 surface::SurfaceLibrary::kFileName);
    return 2;
  }
  Row("Memory check of %ls (32-bit, under Wine)", BuiltLibraryPath().c_str());
  const PROCESS_MEMORY_COUNTERS_EX c = Counters();
  Row("Process counters at start: private %lu, page file %lu, working set %lu bytes",
      static_cast<unsigned long>(c.PrivateUsage), static_cast<unsigned long>(c.PagefileUsage),
      static_cast<unsigned long>(c.WorkingSetSize));
  Row("\n| Flash copy | peak | kept | result |");
  Row("|---|---|---|---|");
  MeasureFlashCopy();
  Row("\n| what | | heap bytes in use (all heaps walked) | private bytes | result |");
  Row("|---|---|---|---|---|");
  MeasureLoading("", "embedded document");
  for (int scale : {1, 4}) {
    const std::string document = twbench::MakeDescription(scale);
    const std::string label = "generated " + std::to_string(scale) + " MB document";
    MeasureLoading(document, label.c_str());
    MeasureTree(document, label.c_str());
  }
  Row("\n| repeated export | calls | private bytes | heap bytes in use | result (within %lld "
      "bytes) |",
      static_cast<long long>(kGrowthLimit));
  Row("|---|---|---|---|---|");
  RepeatedCalls(surfaces);
  Row("\n%d limit(s) exceeded", g_failures);
  return g_failures == 0 ? 0 : 1;
}
