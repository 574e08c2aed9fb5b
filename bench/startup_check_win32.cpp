// The start-up cost of Tidewire.mfx under Wine, beside an empty DLL of the same
// toolchain (bench/empty_library_win32.cpp): each round loads a library with
// LoadLibraryW, calls GetInfos and Initialize with a host services block, and frees
// it. The two libraries take turns, round after round, so that a busy spell of the
// shared machine falls on both alike; the medians of the rounds and their ratio are
// printed.
//
// Then the Flash copy: PrepareFlexBuild of the library copying its Flash folder into an
// empty build folder and over older copies, beside a plain walk that copies the same
// tree with CopyFileW, in turns, for a tree of 1,000 small files and one of ten 10 MB
// files. The goal is at
// most 1.5 x the plain walk; the check exits with 1 when it is missed.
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

// ---- The Flash copy ---------------------------------------------------------------------

constexpr double kFlashGoal = 1.5;

// The plain copy the library's is measured against: every file with CopyFileW, every
// folder made, as a walk of the tree.
void PlainCopy(const std::wstring& source, const std::wstring& destination) {
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((source + L"*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = entry.cFileName;
    if (name == L"." || name == L"..") continue;
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      CreateDirectoryW((destination + name).c_str(), nullptr);
      PlainCopy(source + name + L"\\", destination + name + L"\\");
    } else {
      CopyFileW((source + name).c_str(), (destination + name).c_str(), FALSE);
    }
  } while (FindNextFileW(find, &entry));
  FindClose(find);
}

// The files under `folder` and their bytes, to check that both copies copied it all.
void Count(const std::wstring& folder, int64_t* files, int64_t* bytes) {
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = entry.cFileName;
    if (name == L"." || name == L"..") continue;
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      Count(folder + L"\\" + name, files, bytes);
    } else {
      ++*files;
      *bytes += (int64_t{entry.nFileSizeHigh} << 32) | entry.nFileSizeLow;
    }
  } while (FindNextFileW(find, &entry));
  FindClose(find);
}

struct FlashTree {
  const char* name;
  int folders;
  int files_per_folder;
  size_t (*size)(int file);  // the bytes of the n-th file
  int rounds;
};

// Makes `tree` as the Flash folder `flash`.
bool MakeTree(const FlashTree& tree, const std::wstring& flash) {
  int n = 0;
  for (int f = 0; f < tree.folders; ++f) {
    const std::wstring folder = tree.folders == 1 ? flash : flash + L"\\lib" + std::to_wstring(f);
    if (!standin::MakeFolders(folder)) return false;
    for (int i = 0; i < tree.files_per_folder; ++i, ++n) {
      std::string bytes(tree.size(n), '\0');
      for (size_t b = 0; b < bytes.size(); b += 64) bytes[b] = static_cast<char>(n + b / 64);
      if (!standin::WriteBytes(folder + L"\\file" + std::to_wstring(i) + L".swc", bytes))
        return false;
    }
  }
  return true;
}

// Times both copies of `tree` in turns into empty build folders, or over older copies
// of the tree made first (untimed), and prints the goal row. Gives false when the goal
// is missed or a copy is not whole.
bool MeasureFlash(const FlashTree& tree, bool over_older, const std::wstring& built,
                  standin::HostServicesBlock& host) {
  standin::TempFolder folder;
  const std::wstring library = folder / L"Tidewire.mfx";
  const std::wstring flash = folder / L"Tidewire.Flash";
  if (!CopyFileW(built.c_str(), library.c_str(), FALSE) || !MakeTree(tree, flash)) {
    std::fprintf(stderr, "tidewire-startup: cannot make the Flash tree in %ls\n",
                 folder.Path().c_str());
    return false;
  }
  HMODULE module = LoadLibraryW(library.c_str());
  auto initialize = module == nullptr ? nullptr
                                      : reinterpret_cast<InitializeFn>(reinterpret_cast<void*>(
                                            GetProcAddress(module, "Initialize")));
  auto prepare = module == nullptr
                     ? nullptr
                     : reinterpret_cast<exports::PrepareFlexBuildFn>(
                           reinterpret_cast<void*>(GetProcAddress(module, "PrepareFlexBuild")));
  if (initialize == nullptr || prepare == nullptr || initialize(host.Get(), 0) != 0) {
    std::fprintf(stderr, "tidewire-startup: %ls did not load or initialise\n", library.c_str());
    if (module != nullptr) FreeLibrary(module);
    return false;
  }
  int64_t files = 0, bytes = 0;
  Count(flash, &files, &bytes);
  std::vector<double> times[2];
  bool whole = true;
  for (int round = 0; round < tree.rounds; ++round) {
    for (int which = 0; which < 2; ++which) {
      const int k = (round & 1) ? 1 - which : which;
      const std::wstring build = folder / L"build";
      standin::MakeFolders(build);
      if (over_older) PlainCopy(flash + L"\\", build + L"\\");
      LARGE_INTEGER start, end;
      QueryPerformanceCounter(&start);
      if (k == 0) {
        prepare(host.Get(), nullptr, (build + L"\\").c_str());
      } else {
        PlainCopy(flash + L"\\", build + L"\\");
      }
      QueryPerformanceCounter(&end);
      times[k].push_back(Seconds(start, end));
      int64_t copied_files = 0, copied_bytes = 0;
      Count(build, &copied_files, &copied_bytes);
      whole = whole && copied_files == files && copied_bytes == bytes;
      standin::RemoveTree(build);
    }
  }
  FreeLibrary(module);
  const double ratio = Median(times[0]) / Median(times[1]);
  const bool met = whole && ratio <= kFlashGoal;
  std::printf(
      "| Flash copy under Wine: PrepareFlexBuild vs a plain CopyFileW walk of the same tree, %s "
      "(%lld files, %lld bytes), %s, %d rounds each, interleaved | %.2f x "
      "| at most %.2f x | %s | PrepareFlexBuild %.1f ms +-%.1f%%; CopyFileW walk %.1f ms "
      "+-%.1f%%%s |\n",
      tree.name, static_cast<long long>(files), static_cast<long long>(bytes),
      over_older ? "over older copies" : "into an empty build folder", tree.rounds, ratio,
      kFlashGoal, met ? "met" : "MISSED", Median(times[0]) * 1e3, Spread(times[0]) * 100,
      Median(times[1]) * 1e3, Spread(times[1]) * 100,
      whole ? "" : "; a copy was not whole (files or bytes missing)");
  return met;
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

  const FlashTree trees[] = {
      {"1,000 small files in 20 folders", 20, 50,
       [](int n) { return static_cast<size_t>(100 + (n * 613) % 4000); }, 9},
      {"ten 10 MB files", 1, 10, [](int) { return static_cast<size_t>(10) << 20; }, 5},
  };
  int missed = 0;
  for (const bool over_older : {false, true}) {
    for (const FlashTree& tree : trees) {
      if (!MeasureFlash(tree, over_older, built, host)) ++missed;
    }
  }
  std::printf("%d goal(s) missed\n", missed);
  return missed == 0 ? 0 : 1;
}
