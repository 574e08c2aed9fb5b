// Subcommands that run the library's build preparation the way the host's build does:
//   android <project folder> [--dry-run]  patches app\build.gradle and shows the change
//   flash <build folder>                  copies the extension's Flash folder
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "commands.h"
#include "line_diff.h"
#include "exports/export_signatures.h"

namespace exports = tw::exports;

namespace standin {
namespace {

std::wstring LibraryFolder(const std::wstring& path) {
  const std::wstring folder = FolderOf(path);
  return folder.empty() ? std::wstring(L".") : folder;
}

std::wstring FileName(const std::wstring& path) {
  const size_t sep = path.find_last_of(L"\\/");
  return sep == std::wstring::npos ? path : path.substr(sep + 1);
}

ULONGLONG LastWrite(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (ULONGLONG{data.ftLastWriteTime.dwHighDateTime} << 32) |
         data.ftLastWriteTime.dwLowDateTime;
}

void SetLastWrite(const std::wstring& path, ULONGLONG time) {
  HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  FILETIME t{static_cast<DWORD>(time), static_cast<DWORD>(time >> 32)};
  SetFileTime(file, nullptr, nullptr, &t);
  CloseHandle(file);
}

// ---- android ---------------------------------------------------------------------------

int Android(const std::vector<std::wstring>& args) {
  std::wstring folder;
  bool dry_run = false;
  for (const std::wstring& a : args) {
    if (a == L"--dry-run") {
      dry_run = true;
    } else if (folder.empty()) {
      folder = a;
    } else {
      std::fprintf(stderr, "tidewire-host android: one project folder only\n");
      return 2;
    }
  }
  if (folder.empty()) {
    std::fprintf(stderr, "usage: tidewire-host android <project folder> [--dry-run]\n");
    return 2;
  }
  const std::wstring separator = folder.back() == L'\\' ? L"" : L"\\";
  const std::wstring script = folder + separator + L"app\\build.gradle";
  std::string before;
  if (!ReadBytes(script, &before)) {
    std::fprintf(stderr, "tidewire-host android: cannot read %s\n", Utf8(script).c_str());
    return 1;
  }

  const std::wstring library_path = BuiltLibraryPath();
  Library library(LibraryFolder(library_path), FileName(library_path), library_path);
  HostServicesBlock host;
  const auto prepare = library.Get<exports::PrepareAndroidBuildFn>("PrepareAndroidBuild");

  // The same script in a scratch project first: the library decides on the bytes
  // alone, so this is what it means to write (and whether it writes at all).
  std::string meant;
  bool meant_written = false;
  {
    TempFolder scratch;
    const std::wstring copy = scratch / L"app\\build.gradle";
    std::string unwritten;
    if (!CreateDirectoryW((scratch / L"app").c_str(), nullptr) ||
        !SaveFileChecked(copy, before, &unwritten)) {
      std::fprintf(stderr, "tidewire-host android: cannot make the scratch copy %s%s%s\n",
                   Utf8(copy).c_str(), unwritten.empty() ? "" : ": ", unwritten.c_str());
      return 1;
    }
    constexpr ULONGLONG kOldTime = 126227808000000000ull;  // 2001-01-01
    SetLastWrite(copy, kOldTime);
    prepare(host.Get(), nullptr, scratch.Path().c_str());
    ReadBytes(copy, &meant);
    meant_written = LastWrite(copy) != kOldTime;
  }
  if (dry_run) {
    PrintCaptures(stdout);
    if (before == meant) {
      std::printf(
          "%s: no changes (%s)\n", Utf8(script).c_str(),
          meant_written ? "would be written back as it is" : "would not be opened for writing");
    } else {
      PrintDiff(before, meant, Utf8(script));
      std::printf("(dry run: the project was not changed)\n");
    }
    return 0;
  }

  const ULONGLONG then = LastWrite(script);
  prepare(host.Get(), nullptr, folder.c_str());
  std::string after;
  if (!ReadBytes(script, &after)) {
    std::fprintf(stderr, "tidewire-host android: cannot read %s afterwards\n",
                 Utf8(script).c_str());
    return 1;
  }
  const bool written = LastWrite(script) != then;
  PrintCaptures(stdout);
  if (after != before) {
    PrintDiff(before, after, Utf8(script));
    std::printf("(written)\n");
  } else if (meant != before) {
    // The library had changes to make and left the script as it was: it writes a
    // script only whole, and never one that is read-only or has other names.
    PrintDiff(before, meant, Utf8(script));
    std::printf(
        "%s: NOT changed: the library could not replace the script with the text above (a "
        "full disk, a read-only script or one with other names); it says nothing of this to "
        "the host, and the build goes on without the OneSignal lines\n",
        Utf8(script).c_str());
    return 1;
  } else {
    std::printf("%s: no changes (%s)\n", Utf8(script).c_str(),
                written ? "written back as it is" : "not opened for writing");
  }
  return 0;
}

// ---- flash ---------------------------------------------------------------------------------

struct Entry {
  bool folder;
  ULONGLONG size;
  ULONGLONG time;
  bool operator==(const Entry&) const = default;
};

void Snapshot(const std::wstring& folder, const std::wstring& prefix,
              std::map<std::wstring, Entry>* entries) {
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((folder + L"*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    const bool is_folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    (*entries)[prefix + name] = {is_folder,
                                 (ULONGLONG{found.nFileSizeHigh} << 32) | found.nFileSizeLow,
                                 (ULONGLONG{found.ftLastWriteTime.dwHighDateTime} << 32) |
                                     found.ftLastWriteTime.dwLowDateTime};
    if (is_folder && !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      Snapshot(folder + name + L"\\", prefix + name + L"\\", entries);
    }
  } while (FindNextFileW(find, &found));
  FindClose(find);
}

int Flash(const std::vector<std::wstring>& args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: tidewire-host flash <build folder>\n");
    return 2;
  }
  std::wstring folder = args[0];
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    std::fprintf(stderr, "tidewire-host flash: %s is not a folder\n", Utf8(folder).c_str());
    return 1;
  }
  // The host passes the folder with its final separator; the library appends names to it.
  if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';

  const std::wstring library_path = BuiltLibraryPath();
  Library library(LibraryFolder(library_path), FileName(library_path), library_path);
  HostServicesBlock host;
  // Initialised first, as in the host, so that the library knows the host's language.
  library.Get<exports::InitializeFn>("Initialize")(host.Get(), 0);

  // Where the library looks first: beside itself (then in this program's folders).
  const std::wstring stem = library_path.substr(0, library_path.find_last_of(L'.') + 1);
  std::wstring beside;
  for (const wchar_t* suffix : {L"EN.Flash", L"Flash"}) {
    const DWORD a = GetFileAttributesW((stem + suffix).c_str());
    if (beside.empty() && a != INVALID_FILE_ATTRIBUTES) beside = stem + suffix;
  }
  std::printf("Flash folder beside the library: %s\n",
              beside.empty() ? "none (the library also looks in this program's folders)"
                             : Utf8(beside).c_str());

  std::map<std::wstring, Entry> before, after;
  Snapshot(folder, L"", &before);
  library.Get<exports::PrepareFlexBuildFn>("PrepareFlexBuild")(host.Get(), nullptr, folder.c_str());
  Snapshot(folder, L"", &after);
  PrintCaptures(stdout);

  int changes = 0;
  for (const auto& [name, entry] : after) {
    const auto old = before.find(name);
    const char* what = old == before.end() ? "added" : old->second == entry ? nullptr : "replaced";
    if (what == nullptr || (entry.folder && old != before.end())) continue;
    std::printf("%-8s %s%s\n", what, Utf8(name).c_str(), entry.folder ? "\\" : "");
    ++changes;
  }
  // Copies keep their source's time stamp: copying the same files again shows nothing.
  if (changes == 0) std::printf("no file added or changed in %s\n", Utf8(folder).c_str());
  return 0;
}

RegisterCommand g_android_command({L"android", "android <project folder> [--dry-run]", Android});
RegisterCommand g_flash_command({L"flash", "flash <build folder>", Flash});

}  // namespace
}  // namespace standin
