// The start-up cost of Tidewire.mfx under Wine, beside an empty DLL of the same
// toolchain (bench/empty_library_win32.cpp): each round loads a library with
// LoadLibraryW, calls GetInfos and Initialize with a host services block, and frees
// it. The two libraries take turns, round after round, so that a busy spell of the
// shared machine falls on both alike; the medians of the rounds and their ratio are
// printed.
//
// Usage: tidewire-startup [ROUNDS]   (default 40, after 3 rounds of warm-up each)
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "files.h"
#include "library.h"
#include "services_block.h"
#include "exports/export_signatures.h"

namespace exports = tw::exports;

namespace {

using GetInfosFn = uint32_t(WINAPI*)(int32_t);
using InitializeFn = exports::InitializeFn;

constexpr int32_t kInfoVersion = 0;  // GetInfos(KGI_VERSION)

double Seconds(LARGE_INTEGER from, LARGE_INTEGER to) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// One round: load, the two calls, unload. Returns the seconds it took, or a negative
// number when something failed.
double Round(const std::wstring& path, standin::HostServicesBlock& host) {
  LARGE_INTEGER start, end;
  QueryPerformanceCounter(&start);
  HMODULE module = LoadLibraryW(path.c_str());
  if (module == nullptr) return -1;
  auto get_infos =
      reinterpret_cast<GetInfosFn>(reinterpret_cast<void*>(GetProcAddress(module, "GetInfos")));
  auto initialize =
      reinterpret_cast<InitializeFn>(reinterpret_cast<void*>(GetProcAddress(module, "Initialize")));
  int32_t result = -1;
  if (get_infos != nullptr && initialize != nullptr) {
    get_infos(kInfoVersion);
    result = initialize(host.Get(), 0);
  }
  FreeLibrary(module);
  QueryPerformanceCounter(&end);
  return get_infos != nullptr && initialize != nullptr && result == 0 ? Seconds(start, end) : -1;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Half the distance between the first and third quartiles, relative to the median.
double Spread(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return (v[(3 * (n - 1)) / 4] - v[(n - 1) / 4]) / 2 / Median(v);
}

int64_t FileSize(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return -1;
  return (int64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 40;
  if (rounds < 1) {
    std::fprintf(stderr, "usage: tidewire-startup [ROUNDS]\n");
    return 2;
  }
  // The library is the built one, or the file TW_MFX names (bench.sh gives the copy
  // that ships, stripped); the empty DLL lies beside this program.
  const std::wstring built = standin::BuiltLibraryPath();
  wchar_t exe[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  const std::wstring beside = standin::FolderOf(exe);
  // Both libraries are copied into one fresh folder, so that neither is read from a
  // place the other is not, and neither finds a description document beside it (the
  // library then reads its embedded one).
  standin::TempFolder folder;
  const std::wstring library = folder / L"Tidewire.mfx";
  const std::wstring empty = folder / L"Empty.mfx";
  if (!CopyFileW(built.c_str(), library.c_str(), FALSE) ||
      !CopyFileW((beside + L"\\tidewire-empty.dll").c_str(), empty.c_str(), FALSE)) {
    std::fprintf(stderr, "tidewire-startup: cannot copy the libraries into %ls\n",
                 folder.Path().c_str());
    return 2;
  }
  standin::HostServicesBlock host;
  std::vector<double> times[2];
  const std::wstring* paths[2] = {&library, &empty};
  for (int round = -3; round < rounds; ++round) {
    for (int which = 0; which < 2; ++which) {
      // Which of the two goes first alternates too.
      const int k = (round & 1) ? 1 - which : which;
      const double t = Round(*paths[k], host);
      if (t < 0) {
        std::fprintf(stderr,
                     "tidewire-startup: %ls did not load, or its GetInfos or Initialize failed\n",
                     paths[k]->c_str());
        return 1;
      }
      if (round >= 0) times[k].push_back(t);
    }
  }
  const double library_median = Median(times[0]), empty_median = Median(times[1]);
  std::printf(
      "| start-up under Wine (LoadLibraryW, GetInfos, Initialize, FreeLibrary), %d rounds each, "
      "interleaved | %.2f x | Tidewire.mfx (%lld bytes) %.3f ms +-%.1f%%; empty DLL of the same "
      "toolchain (%lld bytes) %.3f ms +-%.1f%% |\n",
      rounds, library_median / empty_median, static_cast<long long>(FileSize(library)),
      library_median * 1e3, Spread(times[0]) * 100, static_cast<long long>(FileSize(empty)),
      empty_median * 1e3, Spread(times[1]) * 100);
  return 0;
}
