// Subcommands that run the library's build preparation the way the host's build does:
//   android <project folder> [--dry-run]  patches app\build.gradle and shows the change
//   flash <build folder>                  copies the extension's Flash folder
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "commands.h"
#include "line_diff.h"
#include "build_prep/gradle_patch.h"
#include "build_prep/script_place.h"
#include "faults.h"
#include "host/files.h"
#include "host/wide.h"
#include "faults.h"
#include "exports/export_signatures.h"

namespace exports = tw::exports;

namespace standin {
namespace {

// An empty result from FolderOf becomes ".", so a bare file name is looked for in the current
// folder.
std::wstring LibraryFolder(const std::wstring& path) {
  const std::wstring folder = FolderOf(path);
  return folder.empty() ? std::wstring(L".") : folder;
}

// Both kinds of separator count, so "out/bin\x.dll" gives "x.dll"; a path without one is returned
// whole.
std::wstring FileName(const std::wstring& path) {
  const size_t sep = path.find_last_of(L"\\/");
  return sep == std::wstring::npos ? path : path.substr(sep + 1);
}

// The two 32-bit halves are joined into one number that can be compared directly. 0 stands for a
// file whose attributes cannot be read.
ULONGLONG LastWrite(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (ULONGLONG{data.ftLastWriteTime.dwHighDateTime} << 32) |
         data.ftLastWriteTime.dwLowDateTime;
}

void SetLastWrite(const std::wstring& path, ULONGLONG time) {
  // The right to write attributes is all that SetFileTime needs. A file that cannot be opened is
  // left as it is, without a message.
  HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  FILETIME t{static_cast<DWORD>(time), static_cast<DWORD>(time >> 32)};
  SetFileTime(file, nullptr, nullptr, &t);
  CloseHandle(file);
}

// ---- android ---------------------------------------------------------------------------

namespace build = tw::build;

// "Access denied. (error 5)": the system's text for an error, and its number.
std::string ErrorText(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring said = n > 0 && text != nullptr ? std::wstring(text, n) : std::wstring();
  if (text != nullptr) LocalFree(text);
  while (!said.empty() && (said.back() == L'\n' || said.back() == L'\r' || said.back() == L' '))
    said.pop_back();
  return said.empty() ? "error " + std::to_string(error)
                      : Utf8(said) + " (error " + std::to_string(error) + ")";
}

bool DiskFull(DWORD error) { return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL; }

// Reads the build script whole, but only from a regular file on a disk: a pipe (a FIFO
// named build.gradle), a device or a socket would block the read or never end it. It is
// opened once and read through that handle, so what is checked is what is read; other
// programs may go on reading, writing and renaming it meanwhile.
bool ReadScript(const std::wstring& path, std::string* bytes, std::string* why) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A name that is listed in its folder but cannot be opened as a file on a disk (a
    // socket, under Wine) is no regular file either.
    WIN32_FIND_DATAW found;
    HANDLE listed = FindFirstFileW(path.c_str(), &found);
    if (listed != INVALID_HANDLE_VALUE) FindClose(listed);
    const bool other = listed != INVALID_HANDLE_VALUE && error != ERROR_ACCESS_DENIED &&
                       error != ERROR_SHARING_VIOLATION && error != ERROR_FILE_NOT_FOUND &&
                       error != ERROR_PATH_NOT_FOUND;
    *why = other ? Utf8(path) +
                       " is not a regular file (it cannot be opened as one: " + ErrorText(error) +
                       "): a build script is read only from a regular file"
                 : "cannot read " + Utf8(path) + ": " + ErrorText(error);
    return false;
  }
  const DWORD type = GetFileType(file);
  BY_HANDLE_FILE_INFORMATION info{};
  const bool folder = GetFileInformationByHandle(file, &info) != 0 &&
                      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (type != FILE_TYPE_DISK || folder) {
    const char* what = folder                   ? "a folder"
                       : type == FILE_TYPE_PIPE ? "a pipe (a FIFO)"
                       : type == FILE_TYPE_CHAR ? "a device"
                                                : "not a file on a disk";
    *why = Utf8(path) + " is " + what + ", not a regular file: a build script is read only " +
           "from a regular file";
    CloseHandle(file);
    return false;
  }
  bytes->clear();
  char buffer[65536];
  DWORD got = 0;
  bool ok = true;
  while ((ok = ReadFile(file, buffer, sizeof buffer, &got, nullptr) != 0) && got > 0)
    bytes->append(buffer, got);
  if (!ok) *why = "cannot read " + Utf8(path) + ": " + ErrorText(GetLastError());
  CloseHandle(file);
  return ok;
}

// Whether the library's rules would add nothing more to `text`: every OneSignal line is in.
bool Complete(const std::string& text) {
  build::ScriptText script = build::ScriptText::Allocate(text.size());
  if (!script) return false;
  std::memcpy(script.Data(), text.data(), text.size());
  return !build::ApplyGradlePatches(script);
}

// A path without the "\\?\" that marks a long one, for messages.
std::wstring Plain(std::wstring path) {
  if (path.rfind(L"\\\\?\\", 0) == 0) path.erase(0, 4);
  return path;
}

bool StartsWithNoCase(const std::wstring& text, const std::wstring& start) {
  return text.size() >= start.size() &&
         CompareStringOrdinal(text.c_str(), static_cast<int>(start.size()), start.c_str(),
                              static_cast<int>(start.size()), TRUE) == CSTR_EQUAL;
}

// What the library did with the script, from its own file calls (seen through its
// imports) and the build's own rules, applied here again.
struct ScriptOutcome {
  bool renamed = false;    // the library put a new text in the script's place itself
  bool tried = false;      // it made a new file for the script's new text
  bool held_open = false;  // its rename was refused while another program had the script open
  std::string cause;       // why it left the script as it was; empty when nothing says
};

ScriptOutcome WhatTheLibraryMet(const std::wstring& folder, const std::wstring& script,
                                const std::vector<LibraryFileCall>& calls) {
  ScriptOutcome outcome;
  char16_t path[tw::kPathCapacity];
  if (!build::GetBuildGradlePath(tw::AsUtf16(folder.c_str()), path)) {
    outcome.cause = "its path (" + std::to_string(script.size()) +
                    " characters) is longer than the library takes (" +
                    std::to_string(tw::kPathCapacity - 1) + " at most), so it never read it";
    return outcome;
  }
  char16_t where16[build::kLongestScriptPlace];
  size_t length = 0;
  uint32_t attributes = 0;
  const build::ScriptPlace place = build::FindScriptPlace(path, where16, &length, &attributes);
  const std::wstring where = place == build::ScriptPlace::kReplaceable
                                 ? std::wstring(tw::AsWide(where16), length)
                                 : std::wstring();
  const std::wstring fresh = where + L".tw";
  // The library's calls on the script and on its fresh files beside it, the last first.
  const std::wstring script_path(tw::AsWide(path));
  for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
    const LibraryFileCall& c = *it;
    const bool on_script = _wcsicmp(c.path.c_str(), script_path.c_str()) == 0 ||
                           (!where.empty() && _wcsicmp(c.path.c_str(), where.c_str()) == 0);
    const bool on_fresh = !where.empty() && StartsWithNoCase(c.path, fresh);
    if (!on_script && !on_fresh) continue;
    if (c.call == "MoveFileExW" && c.error == 0) {
      outcome.renamed = true;
      return outcome;
    }
    if (c.call == "CreateFileW" && on_fresh) outcome.tried = true;
    if (c.error == 0) continue;
    // An owner that may not be given is followed by the access list alone.
    if (c.call == "SetFileSecurityW (owner, group, access list)") continue;
    if (outcome.cause.empty()) {
      const std::string error = ErrorText(c.error);
      if ((c.call == "_wfsopen" || c.call == "CreateFileW") && on_script) {
        outcome.cause = "the library could not open it: " + error;
      } else if (c.call == "CreateFileW") {
        outcome.cause = "its folder " + Utf8(Plain(FolderOf(where))) +
                        " cannot take a new file, which the new text is written to first: " + error;
      } else if (c.call == "MoveFileExW") {
        outcome.held_open = c.error == ERROR_ACCESS_DENIED || c.error == ERROR_SHARING_VIOLATION;
        outcome.cause = outcome.held_open
                            ? "another program had the script open (another build, it seems), "
                              "and the new text could not take its place: " +
                                  error
                            : "the new text could not take the script's place: " + error;
      } else if (c.call.rfind("SetFileSecurityW", 0) == 0 || c.call == "GetFileSecurityW") {
        outcome.cause =
            "the script's security (its owner and who may read it) could not be given to the "
            "new text, and a script others may not read is not made readable: " +
            error;
      } else if (DiskFull(c.error)) {
        outcome.cause = "the disk is full: the new text could not be written whole (" + c.call +
                        ": " + error + ")";
      } else {
        outcome.cause = "the new text could not be written whole (" + c.call + ": " + error + ")";
      }
    }
  }
  if (!outcome.cause.empty()) return outcome;
  switch (place) {
    case build::ScriptPlace::kReadOnly: outcome.cause = "it is marked read-only"; break;
    case build::ScriptPlace::kOtherNames:
      outcome.cause =
          "it has other names (a hard link), which a new file in its place would "
          "part from it";
      break;
    case build::ScriptPlace::kPlaceUnknown:
      outcome.cause =
          "its real place (where its links lead) cannot be told or is longer than "
          "the library takes (" +
          std::to_string(build::kLongestScriptPlace - build::kFreshSuffixLength - 1) +
          " characters at most)";
      break;
    case build::ScriptPlace::kNotOpened: outcome.cause = "the library could not open it"; break;
    case build::ScriptPlace::kReplaceable: {
      if (!outcome.tried) break;  // it found nothing to change in the text it read
      ULARGE_INTEGER free{};
      const std::wstring in = Plain(FolderOf(where));
      if (GetDiskFreeSpaceExW((in + L"\\").c_str(), &free, nullptr, nullptr) &&
          free.QuadPart == 0) {
        outcome.cause = "the disk is full";
      } else {
        outcome.cause =
            "no file call of the library failed, yet the new text was not stored "
            "whole (a write that stored nothing, a size read back that differed, "
            "or attributes that could not be given)";
      }
      break;
    }
  }
  return outcome;
}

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
  std::string before, why;
  if (!ReadScript(script, &before, &why)) {
    std::fprintf(stderr, "tidewire-host android: %s\n", why.c_str());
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
  ForgetLibraryFileCalls();
  prepare(host.Get(), nullptr, folder.c_str());
  const std::vector<LibraryFileCall> calls = LibraryFileCalls();
  std::string after;
  if (!ReadScript(script, &after, &why)) {
    std::fprintf(stderr, "tidewire-host android: afterwards, %s\n", why.c_str());
    return 1;
  }
  const bool written = LastWrite(script) != then;
  PrintCaptures(stdout);
  const ScriptOutcome outcome = WhatTheLibraryMet(folder, script, calls);
  if (outcome.renamed) {
    if (after == before) {
      std::printf("%s: no changes (written back as it is)\n", Utf8(script).c_str());
    } else {
      PrintDiff(before, after, Utf8(script));
      std::printf("(written)\n");
    }
    return 0;
  }
  if (after == before && meant == before) {
    std::printf("%s: no changes (%s)\n", Utf8(script).c_str(),
                written ? "written back as it is" : "not opened for writing");
    return 0;
  }
  if (after == before && outcome.held_open) {
    // Another build may be putting its text in the script's place this moment: its
    // result is awaited for up to ten seconds, so that what is said of the script is what it
    // holds. Only the time stamp is looked at meanwhile: a program holding the script
    // open (to read it) would itself keep the other build from replacing it.
    const ULONGLONG seen = LastWrite(script);
    for (int waited = 0; waited < 100 && LastWrite(script) == seen; ++waited) Sleep(100);
    if (LastWrite(script) != seen && !ReadScript(script, &after, &why)) after = before;
  }
  if (after == before) {
    // The library had changes to make and left the script as it was; it says nothing of
    // this to the host.
    PrintDiff(before, meant, Utf8(script));
    std::printf(
        "%s: NOT changed: the library could not replace the script with the text above: %s; it "
        "says nothing of this to the host, and the build goes on without the OneSignal lines\n",
        Utf8(script).c_str(),
        outcome.cause.empty()
            ? "it did not try to write it and none of its file calls failed, so it could not "
              "read the script whole (it changed while being read) or had no memory for it"
            : outcome.cause.c_str());
    return 1;
  }
  // The script holds a text the library did not write: another program changed it
  // meanwhile.
  PrintDiff(before, after, Utf8(script));
  const std::string own = meant == before ? "this build had nothing to add"
                          : outcome.cause.empty()
                              ? "this build's library found nothing to add to what it read"
                              : "this build's library did not write it: " + outcome.cause;
  if (Complete(after)) {
    std::printf(
        "%s: changed by another program meanwhile (another build, it seems); %s; the "
        "script is patched%s\n",
        Utf8(script).c_str(), own.c_str(),
        after == meant ? ", exactly as this build would have patched it" : "");
    return 0;
  }
  std::printf(
      "%s: changed by another program meanwhile; %s; it still lacks OneSignal lines "
      "(run the build again)\n",
      Utf8(script).c_str(), own.c_str());
  return 1;
}

// ---- flash ---------------------------------------------------------------------------------

struct Entry {
  bool folder;
  ULONGLONG size;
  ULONGLONG time;
  // Compares kind, size and time; file contents are not read.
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
  // The failure value has every bit set, so the folder bit alone would take a missing path for a
  // folder.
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
  // `stem` keeps its dot: for "C:\out\Lib.dll" the names tried are "C:\out\Lib.EN.Flash" and
  // "C:\out\Lib.Flash", and the first found is kept. This is only for the report; the library
  // makes its own search.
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
  // Only names present afterwards are visited, in the map's sorted order, so a removed file is not
  // listed.
  for (const auto& [name, entry] : after) {
    const auto old = before.find(name);
    const char* what = old == before.end() ? "added" : old->second == entry ? nullptr : "replaced";
    // A folder that was there before is skipped: its time stamp moves when something is put into
    // it, and the files inside are listed themselves.
    if (what == nullptr || (entry.folder && old != before.end())) continue;
    std::printf("%-8s %s%s\n", what, Utf8(name).c_str(), entry.folder ? "\\" : "");
    ++changes;
  }
  // Copies keep their source's time stamp: copying the same files again shows nothing.
  if (changes == 0) std::printf("no file added or changed in %s\n", Utf8(folder).c_str());
  return 0;
}

// The constructors add both commands to Commands() during static initialisation, before main runs.
RegisterCommand g_android_command({L"android", "android <project folder> [--dry-run]", Android});
RegisterCommand g_flash_command({L"flash", "flash <build folder>", Flash});

}  // namespace
}  // namespace standin
