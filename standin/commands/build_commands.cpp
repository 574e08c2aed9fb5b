// Subcommands that run the library's build preparation the way the host's build does:
//   android <project folder> [--dry-run]  patches app\build.gradle and shows the change
//   flash <build folder>                  copies the extension's Flash folder and lists
//                                         what the build folder does not hold whole
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "line_diff.h"
#include "build_prep/gradle_patch.h"
#include "build_prep/script_place.h"
#include "faults.h"
#include "host/files.h"
#include "host/wide.h"
#include "exports/export_signatures.h"
#include "host/host_languages.h"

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

// The host language of this program, as the library reads it: the language code for
// the number in the program's string resource 720 ("EN" for none).
std::wstring ProgramLanguageCode() {
  wchar_t self[MAX_PATH * 4] = {};
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
  const char16_t* code = tw::HostLanguageCode(0);
  if (n > 0 && n < MAX_PATH * 4) {
    if (HMODULE exe = LoadLibraryExW(self, nullptr, LOAD_LIBRARY_AS_DATAFILE)) {
      wchar_t text[20] = {};
      if (LoadStringW(exe, tw::kHostLanguageString, text, 20) > 0) {
        code = tw::HostLanguageCode(std::wcstol(text, nullptr, 10));
      }
      FreeLibrary(exe);
    }
  }
  return std::wstring(code, code + std::char_traits<char16_t>::length(code));
}

// Where the library finds its Flash folder: the language-qualified name first, then the
// plain one; for each, beside the library (the library's own path with what follows
// its last dot replaced), then in the host program's folder and in its Data/Runtime
// folder, every candidate shorter than the library's 260-character paths. The paths
// are formed exactly as the library forms them.
struct FlashFolder {
  std::wstring path;  // empty when there is none
  std::string where;  // in words
  std::vector<std::wstring> looked_for;
};

FlashFolder FindFlashFolder(const std::wstring& library_file, const std::wstring& code) {
  constexpr size_t kPathCapacity = 260;
  FlashFolder found;
  const size_t sep = library_file.find_last_of(L"\\/");
  std::wstring base = sep == std::wstring::npos ? library_file : library_file.substr(sep + 1);
  if (const size_t dot = base.find_last_of(L'.'); dot != std::wstring::npos) base.erase(dot);
  wchar_t self[MAX_PATH * 4] = {};
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
  const std::wstring program_folder =
      n > 0 && n < MAX_PATH * 4 ? FolderOf(std::wstring(self, n)) : std::wstring();
  const auto exists = [](const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  };
  for (const std::wstring& suffix : {code + L".Flash", std::wstring(L"Flash")}) {
    const std::wstring file_part = base + L"." + suffix;
    found.looked_for.push_back(file_part);
    const std::wstring beside =
        library_file.substr(0, sep == std::wstring::npos ? 0 : sep + 1) + file_part;
    // A path beside the library that does not fit ends the search for this name.
    if (beside.size() >= kPathCapacity) continue;
    if (exists(beside)) {
      found.path = beside;
      found.where = "beside the library";
      return found;
    }
    if (program_folder.empty()) continue;
    const std::pair<const wchar_t*, const char*> places[] = {
        {L"/", "in the host program's folder"},
        {L"/Data/Runtime/", "in the host program's Data\\Runtime folder"}};
    for (const auto& [middle, where] : places) {
      const std::wstring candidate = program_folder + middle + file_part;
      if (candidate.size() < kPathCapacity && exists(candidate)) {
        found.path = candidate;
        found.where = where;
        return found;
      }
    }
  }
  return found;
}

// ---- what the library left out ----

// A file or folder of the Flash folder that the build folder does not hold whole.
struct LeftOut {
  std::wstring name;  // below the Flash folder, a folder with a final "\"
  const char* what;   // "missing", "cut", "stale", "left out"
  std::string detail;
  std::string reason;
};

bool SameIgnoringCase(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// Why Windows cannot hold `name` as a file or folder name, or empty when it can.
std::string NameWindowsCannotHold(const std::wstring& name) {
  for (wchar_t c : name) {
    if (c < 0x20 || std::wstring_view(L"<>:\"|?*").find(c) != std::wstring_view::npos) {
      if (c < 0x20) return "it holds a control character";
      return "it holds " + Utf8(std::wstring(1, c));
    }
  }
  if (name.back() == L'.') return "it ends with a dot";
  if (name.back() == L' ') return "it ends with a blank";
  // A device's name names the device whatever extension follows it.
  std::wstring stem = name.substr(0, name.find(L'.'));
  while (!stem.empty() && stem.back() == L' ') stem.pop_back();
  static const wchar_t* const kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL"};
  bool device = false;
  for (const wchar_t* d : kDevices) device = device || SameIgnoringCase(stem, d);
  if (stem.size() == 4 && (SameIgnoringCase(stem.substr(0, 3), L"COM") ||
                           SameIgnoringCase(stem.substr(0, 3), L"LPT"))) {
    device = stem[3] >= L'1' && stem[3] <= L'9';
  }
  if (device) return Utf8(stem) + " names a device";
  return std::string();
}

// The entries of a folder by their exact names, as the file system lists them.
struct Listed {
  DWORD attributes;
  ULONGLONG size;
};

bool ListFolder(const std::wstring& folder, std::vector<std::pair<std::wstring, Listed>>* entries,
                DWORD* error) {
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((folder + L"*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) {
    *error = GetLastError();
    return false;
  }
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    entries->push_back(
        {name,
         {found.dwFileAttributes, (ULONGLONG{found.nFileSizeHigh} << 32) | found.nFileSizeLow}});
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return true;
}

// A folder's identity and real place (after links), as the library tells folders apart.
struct FolderId {
  DWORD volume = 0, high = 0, low = 0;
  std::wstring place;
  bool operator==(const FolderId& o) const {
    return volume == o.volume && high == o.high && low == o.low;
  }
};

bool IdentifyFolder(const std::wstring& path, FolderId* id) {
  HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(h, &info) != 0;
  wchar_t place[MAX_PATH * 4] = {};
  const DWORD n = GetFinalPathNameByHandleW(h, place, MAX_PATH * 4, FILE_NAME_NORMALIZED);
  CloseHandle(h);
  if (!known) return false;
  *id = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow,
         n > 0 && n < MAX_PATH * 4 ? std::wstring(place, n) : std::wstring()};
  while (!id->place.empty() && id->place.back() == L'\\') id->place.pop_back();
  // Shown to the user as a plain path.
  if (id->place.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    id->place.replace(0, 8, L"\\\\");
  } else if (id->place.rfind(L"\\\\?\\", 0) == 0) {
    id->place.erase(0, 4);
  }
  return true;
}

// Whether the real place `path` is `folder` or lies inside it.
bool Within(const std::wstring& path, const std::wstring& folder) {
  if (path.empty() || folder.empty() || path.size() < folder.size()) return false;
  if (path.size() > folder.size() && path[folder.size()] != L'\\') return false;
  return SameIgnoringCase(path.substr(0, folder.size()), folder);
}

class FlashComparison {
 public:
  FlashComparison(const std::wstring& flash, const std::wstring& build) {
    IdentifyFolder(flash, &flash_);
    IdentifyFolder(build, &build_);
    visited_.push_back(flash_);
    flash_in_build_ = Within(flash_.place, build_.place);
  }

  // Compares the Flash folder `source` (ending with "\") with `destination` (the same),
  // `prefix` naming the place below the Flash folder; `folder_missing` says why the
  // destination folder cannot hold the copies, when it cannot.
  void Compare(const std::wstring& source, const std::wstring& destination,
               const std::wstring& prefix, const std::string& folder_missing) {
    std::vector<std::pair<std::wstring, Listed>> sources, copies;
    DWORD error = ERROR_SUCCESS;
    if (!ListFolder(source, &sources, &error)) {
      left_out_.push_back({prefix.empty() ? L"(the Flash folder)" : prefix, "missing", "",
                           "the folder cannot be read (" + SystemErrorText(error) + ")"});
      return;
    }
    if (folder_missing.empty()) ListFolder(destination, &copies, &error);
    std::vector<std::pair<std::wstring, Listed>> links;
    for (const auto& [name, entry] : sources) {
      if (name[0] == L'.') continue;  // left out by design, at every depth
      const bool is_folder = (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      const std::wstring shown = prefix + name + (is_folder ? L"\\" : L"");
      if (name.find_first_of(L"\\/") != std::wstring::npos) {
        left_out_.push_back({shown, "left out", "",
                             "its name holds \\ or /, which Windows reads as a path: the library "
                             "leaves such names out by design"});
        continue;
      }
      if (const std::string why = NameWindowsCannotHold(name); !why.empty()) {
        left_out_.push_back({shown, "left out", "", "Windows cannot hold the name (" + why + ")"});
        continue;
      }
      if (is_folder && (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        links.push_back({name, entry});  // after the plain folders, as the library copies
        continue;
      }
      CompareEntry(source, destination, prefix, folder_missing, sources, copies, name, entry);
    }
    for (const auto& [name, entry] : links) {
      CompareEntry(source, destination, prefix, folder_missing, sources, copies, name, entry);
    }
  }

  const std::vector<LeftOut>& Found() const { return left_out_; }

 private:
  void CompareEntry(const std::wstring& source, const std::wstring& destination,
                    const std::wstring& prefix, const std::string& folder_missing,
                    const std::vector<std::pair<std::wstring, Listed>>& sources,
                    const std::vector<std::pair<std::wstring, Listed>>& copies,
                    const std::wstring& name, const Listed& entry) {
    const bool is_folder = (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // The copy of this name: only an entry of exactly this name is it (Windows finds
    // "case" in "Case", and "a." in "a", but neither is the file the build needs).
    const Listed* copy = nullptr;
    std::wstring clash;
    for (const auto& [other, listed] : copies) {
      if (other == name) copy = &listed;
    }
    for (const auto& [other, listed] : sources) {
      if (other != name && SameIgnoringCase(other, name)) clash = other;
    }
    const std::string clash_reason =
        clash.empty() ? std::string()
                      : "Windows holds only one of names that differ only in case (" + Utf8(name) +
                            " beside " + Utf8(clash) + ")";
    if (is_folder) {
      FolderId id;
      if (!IdentifyFolder(source + name + L"\\", &id)) {
        left_out_.push_back(
            {prefix + name + L"\\", "missing", "",
             "the folder cannot be read (" + SystemErrorText(GetLastError()) + ")"});
        return;
      }
      // Folders the library does not copy by its own rules: one copied already (a
      // second link to it), and anything inside the build folder.
      for (const FolderId& seen : visited_) {
        if (seen == id) return;
      }
      if (id == build_ ||
          (Within(id.place, build_.place) && !(flash_in_build_ && Within(id.place, flash_.place))))
        return;
      visited_.push_back(id);
      std::string missing = folder_missing;
      if (missing.empty() && copy == nullptr) {
        missing = "its folder is missing in the build folder (" +
                  (!clash_reason.empty() ? clash_reason : WhyNotMade(destination, 0)) + ")";
      } else if (missing.empty() && !(copy->attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        missing = "a file of the folder's name is in the way in the build folder";
      } else if (missing.empty()) {
        FolderId there;
        if (IdentifyFolder(destination + name + L"\\", &there) &&
            (Within(there.place, flash_.place) || !Within(there.place, build_.place))) {
          missing = "the build folder's " + Utf8(prefix + name) + " leads to " + Utf8(there.place) +
                    (Within(there.place, flash_.place) ? ", inside the Flash folder"
                                                       : ", outside the build folder") +
                    ": the library does not write there";
        }
      }
      Compare(source + name + L"\\", destination + name + L"\\", prefix + name + L"\\", missing);
      return;
    }

    const std::wstring from = source + name, to = destination + name;
    std::string bytes, copied;
    const bool readable = ReadBytes(from, &bytes);
    const DWORD read_error = readable ? ERROR_SUCCESS : GetLastError();
    const ULONGLONG size = readable ? bytes.size() : entry.size;
    LeftOut found{prefix + name, "missing", "", ""};
    if (copy != nullptr && (copy->attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      found.detail = "a folder of that name is in the way";
    } else if (copy != nullptr && folder_missing.empty()) {
      if (!readable) {
        found.what = "stale";
        found.detail = "a copy of " + std::to_string(copy->size) +
                       " bytes is there, which nothing can be compared with";
      } else if (!ReadBytes(to, &copied)) {
        found.what = "stale";
        found.detail = "its copy cannot be read";
      } else if (copied == bytes) {
        return;  // whole
      } else if (copied.size() < bytes.size() && bytes.compare(0, copied.size(), copied) == 0) {
        found.what = "cut";
        found.detail = std::to_string(copied.size()) + " of its " + std::to_string(size) + " bytes";
      } else {
        found.what = "stale";
        found.detail = "its " + std::to_string(copied.size()) + " bytes are not the Flash " +
                       "folder's " + std::to_string(size);
      }
    }
    if (!folder_missing.empty()) {
      found.reason = folder_missing;
    } else if (!clash_reason.empty()) {
      found.reason = clash_reason;
    } else if (!readable) {
      found.reason =
          "the file of the Flash folder cannot be read (" + SystemErrorText(read_error) + ")";
    } else if (copy != nullptr && (copy->attributes & FILE_ATTRIBUTE_READONLY)) {
      found.reason = "its copy in the build folder is read-only";
    } else {
      found.reason = WhyNotMade(destination, size);
    }
    left_out_.push_back(found);
  }

  // What the stand-in can tell of a copy of `size` bytes that the library did not make
  // in `folder`: a disk without room for it, a folder that takes no new file, or
  // nothing it can see.
  static std::string WhyNotMade(const std::wstring& folder, ULONGLONG size) {
    // Room for the bytes and the file system's own blocks for them.
    constexpr ULONGLONG kSlack = 64u << 10;
    unsigned long long free = 0;
    if (FreeBytes(folder, &free) && free < size + kSlack) {
      return "the disk is full (" + std::to_string(free) + " bytes free)";
    }
    // An empty file of a dot-name, which the library never copies, gone when closed.
    const std::wstring probe =
        folder + L".tidewire-probe-" + std::to_wstring(GetCurrentProcessId());
    HANDLE h = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (error != ERROR_FILE_EXISTS) {
        return "the folder takes no new file (" + SystemErrorText(error) + ")";
      }
    } else {
      CloseHandle(h);
    }
    return "the library gives no reason (" + std::to_string(free) +
           " bytes free on the build folder's disk)";
  }

  FolderId flash_, build_;
  bool flash_in_build_ = false;
  std::vector<FolderId> visited_;
  std::vector<LeftOut> left_out_;
};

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

  // The Flash folder the library copies: found as the library finds it, for the
  // library file as it was loaded and this program's language.
  wchar_t loaded[MAX_PATH * 4] = {};
  const DWORD n = GetModuleFileNameW(library.Handle(), loaded, MAX_PATH * 4);
  const std::wstring code = ProgramLanguageCode();
  const FlashFolder flash =
      FindFlashFolder(n > 0 && n < MAX_PATH * 4 ? std::wstring(loaded, n) : library_path, code);
  const DWORD flash_attributes =
      flash.path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(flash.path.c_str());
  if (flash.path.empty()) {
    std::printf(
        "Flash folder: none (the library looked for %s and %s beside itself, in the host "
        "program's folder and in its Data\\Runtime folder); nothing to copy\n",
        Utf8(flash.looked_for[0]).c_str(), Utf8(flash.looked_for[1]).c_str());
  } else {
    std::printf("Flash folder: %s (%s, for a host of language %s)\n", Utf8(flash.path).c_str(),
                flash.where.c_str(), Utf8(code).c_str());
    if (!(flash_attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      std::printf("  it is a file, not a folder: the library copies nothing\n");
    }
  }

  std::map<std::wstring, Entry> before, after;
  Snapshot(folder, L"", &before);
  library.Get<exports::PrepareFlexBuildFn>("PrepareFlexBuild")(host.Get(), nullptr, folder.c_str());
  Snapshot(folder, L"", &after);
  PrintCaptures(stdout);

  std::vector<LeftOut> left_out;
  if (flash_attributes != INVALID_FILE_ATTRIBUTES &&
      (flash_attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    FlashComparison comparison(flash.path + L"\\", folder);
    comparison.Compare(flash.path + L"\\", folder, L"", "");
    left_out = comparison.Found();
  }

  int changes = 0;
  for (const auto& [name, entry] : after) {
    const auto old = before.find(name);
    const char* what = old == before.end() ? "added" : old->second == entry ? nullptr : "replaced";
    if (what == nullptr || (entry.folder && old != before.end())) continue;
    // A file that is not whole was not added, whatever is there now.
    const bool whole = std::none_of(left_out.begin(), left_out.end(), [&](const LeftOut& l) {
      return l.name == name + (entry.folder ? L"\\" : L"");
    });
    if (!whole) continue;
    std::printf("%-8s %s%s\n", what, Utf8(name).c_str(), entry.folder ? "\\" : "");
    ++changes;
  }
  // Copies keep their source's time stamp: copying the same files again shows nothing.
  if (changes == 0) std::printf("no file added or changed in %s\n", Utf8(folder).c_str());
  if (left_out.empty()) return 0;

  std::printf("\nNot whole in the build folder (%u; the library tells the host nothing of them):\n",
              static_cast<unsigned>(left_out.size()));
  for (const LeftOut& l : left_out) {
    std::printf("%-8s %s%s%s: %s\n", l.what, Utf8(l.name).c_str(), l.detail.empty() ? "" : " (",
                (l.detail.empty() ? std::string() : l.detail + ")").c_str(), l.reason.c_str());
  }
  return 1;
}

RegisterCommand g_android_command({L"android", "android <project folder> [--dry-run]", Android});
RegisterCommand g_flash_command({L"flash", "flash <build folder>", Flash});

}  // namespace
}  // namespace standin
