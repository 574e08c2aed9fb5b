#include "files.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>

#include <algorithm>

namespace standin {

TempFolder::TempFolder() {
  wchar_t base[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathW(MAX_PATH + 1, base);
  if (length == 0 || length > MAX_PATH) {
    throw ToolFailure(kStatusUsage,
                      "cannot find the temporary folder: TEMP and TMP name none that can be used");
  }
  std::wstring folder(base, length);
  while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  // Another process may hold a name (a folder left by an earlier run): only that is
  // worth another name, and only so many times.
  constexpr int kNamesTried = 100;
  static unsigned counter = 0;
  const wchar_t* joiner = folder.back() == L'\\' || folder.back() == L'/' ? L"" : L"\\";
  DWORD error = ERROR_ALREADY_EXISTS;
  for (int attempt = 0; attempt < kNamesTried && error == ERROR_ALREADY_EXISTS; ++attempt) {
    wchar_t name[MAX_PATH * 2];
    swprintf(name, MAX_PATH * 2, L"%ls%lstw-%lu-%u", folder.c_str(), joiner, GetCurrentProcessId(),
             ++counter);
    if (CreateDirectoryW(name, nullptr)) {
      path_ = name;
      return;
    }
    error = GetLastError();
  }
  const std::string why = error == ERROR_ALREADY_EXISTS
                              ? std::to_string(kNamesTried) + " names were taken already"
                              : SystemErrorText(error);
  throw ToolFailure(kStatusUsage,
                    "cannot make a private folder in the temporary folder " + Utf8(folder) + " (" +
                        why + "); set TEMP and TMP to a folder that exists and can be written");
}

TempFolder::~TempFolder() { RemoveTree(path_); }

bool WriteBytes(const std::wstring& path, const std::string& bytes) {
  MakeFolders(FolderOf(path));
  FILE* f = _wfopen(path.c_str(), L"wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

namespace {
struct Handle {
  HANDLE h = INVALID_HANDLE_VALUE;
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  // Closes the handle now; false when closing failed (the last of the data not stored).
  bool Close() {
    const HANDLE open = h;
    h = INVALID_HANDLE_VALUE;
    return CloseHandle(open) != 0;
  }
};

// Writes every byte of `bytes` to `h`; on failure `why` says how far it came.
bool WriteAll(HANDLE h, const std::string& bytes, std::string* why) {
  size_t done = 0;
  while (done < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
    DWORD written = 0;
    if (!WriteFile(h, bytes.data() + done, chunk, &written, nullptr) || written == 0) {
      const DWORD error = GetLastError();
      *why = (written == 0 && error == ERROR_SUCCESS ? std::string("nothing more was taken")
                                                     : SystemErrorText(error)) +
             ": " + std::to_string(done) + " of " + std::to_string(bytes.size()) + " bytes written";
      return false;
    }
    done += written;
  }
  return true;
}

// Why a file could not be made in `folder`: the folder's own fault where it is that.
std::string CannotMake(const std::wstring& path, DWORD error) {
  const std::wstring folder = FolderOf(path);
  const std::string f = Utf8(folder.empty() ? std::wstring(L".") : folder);
  const DWORD attributes =
      folder.empty() ? FILE_ATTRIBUTE_DIRECTORY : GetFileAttributesW(folder.c_str());
  if (error == ERROR_PATH_NOT_FOUND || attributes == INVALID_FILE_ATTRIBUTES) {
    return "cannot write " + Utf8(path) + ": the folder " + f + " does not exist";
  }
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return "cannot write " + Utf8(path) + ": " + f + " is a file, not a folder";
  }
  if (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT) {
    return "cannot write " + Utf8(path) + ": the folder " + f + " cannot be written (" +
           SystemErrorText(error) + ")";
  }
  return "cannot write " + Utf8(path) + ": " + SystemErrorText(error);
}
}  // namespace

bool SaveFileChecked(const std::wstring& path, const std::string& bytes, std::string* error) {
  error->clear();
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    *error = "cannot write " + Utf8(path) + ": it is a folder";
    return false;
  }
  // A file marked read-only is the user's to keep: it is not replaced behind their back
  // (replacing it would also drop the mark and its mode).
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    *error = "cannot write " + Utf8(path) + ": the file is read-only (it is left as it was)";
    return false;
  }
  // What is there already: a device is written in place, a file is replaced. (A
  // device may have no attributes to show, so it is opened whatever they say.)
  bool device = false;
  {
    // Opened for reading: a handle without any access may not reach the device itself.
    Handle probe{CreateFileW(path.c_str(), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, 0, nullptr)};
    if (probe.h == INVALID_HANDLE_VALUE) {
      probe.h = CreateFileW(path.c_str(), GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
    }
    device = probe.h != INVALID_HANDLE_VALUE && GetFileType(probe.h) != FILE_TYPE_DISK;
  }
  if (device) {
    Handle out{CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr)};
    std::string why;
    if (out.h == INVALID_HANDLE_VALUE) {
      *error = "cannot write " + Utf8(path) + ": " + SystemErrorText(GetLastError());
    } else if (!WriteAll(out.h, bytes, &why)) {
      *error = "cannot write " + Utf8(path) + ": " + why;
    } else if (!out.Close()) {
      *error = "cannot write " + Utf8(path) + ": closing it failed (" +
               SystemErrorText(GetLastError()) + ")";
    }
    return error->empty();
  }

  // A new file beside the old one, under a name no other file has (it is made new,
  // never opened if it exists), which replaces the old one only when it is whole.
  std::wstring part;
  Handle out;
  DWORD made_error = ERROR_ALREADY_EXISTS;
  for (unsigned k = 0; k < 100 && made_error == ERROR_ALREADY_EXISTS; ++k) {
    part =
        path + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(k) + L".part";
    out.h = CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
    made_error = out.h == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
  }
  if (out.h == INVALID_HANDLE_VALUE) {
    *error = CannotMake(path, made_error);
    return false;
  }
  std::string why;
  if (!WriteAll(out.h, bytes, &why)) {
    *error = "cannot write " + Utf8(path) + ": " + why;
  } else if (!FlushFileBuffers(out.h)) {
    *error = "cannot write " + Utf8(path) + ": its data could not be flushed to the disk (" +
             SystemErrorText(GetLastError()) + ")";
  } else if (!out.Close()) {
    *error = "cannot write " + Utf8(path) + ": closing it failed (" +
             SystemErrorText(GetLastError()) + ")";
  } else {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    const bool measured = GetFileAttributesExW(part.c_str(), GetFileExInfoStandard, &data) != 0;
    const ULONGLONG size = (ULONGLONG{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    if (!measured || size != bytes.size()) {
      *error = "cannot write " + Utf8(path) + ": " + std::to_string(bytes.size()) +
               " bytes were written, but " +
               (measured ? "the file holds " + std::to_string(size)
                         : std::string("its size cannot be read"));
    } else if (!MoveFileExW(part.c_str(), path.c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      *error = "cannot write " + Utf8(path) + ": the new file could not take its place (" +
               SystemErrorText(GetLastError()) + ")";
    }
  }
  if (!error->empty()) {
    if (out.h != INVALID_HANDLE_VALUE) out.Close();
    DeleteFileW(part.c_str());
  }
  return error->empty();
}

bool FreeBytes(const std::wstring& folder, unsigned long long* free) {
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr)) return false;
  *free = available.QuadPart;
  return true;
}

std::wstring TemporaryFolderPath() {
  wchar_t base[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathW(MAX_PATH + 1, base);
  if (length == 0 || length > MAX_PATH) return std::wstring();
  std::wstring folder(base, length);
  while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  return folder;
}

bool ReadBytes(const std::wstring& path, std::string* bytes) {
  FILE* f = _wfopen(path.c_str(), L"rb");
  if (f == nullptr) return false;
  bytes->clear();
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes->append(buffer, n);
  // A read that failed half-way is no file's bytes.
  const bool whole = std::ferror(f) == 0;
  std::fclose(f);
  return whole;
}

bool MakeFolders(const std::wstring& path) {
  if (path.empty()) return false;
  if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  const std::wstring parent = FolderOf(path);
  if (!parent.empty() && parent != path) MakeFolders(parent);
  return CreateDirectoryW(path.c_str(), nullptr) != 0;
}

void RemoveTree(const std::wstring& path) {
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = entry.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring child = path + L"\\" + name;
      SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
      if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
          !(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        RemoveTree(child);
      } else if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveDirectoryW(child.c_str());
      } else {
        DeleteFileW(child.c_str());
      }
    } while (FindNextFileW(find, &entry));
    FindClose(find);
  }
  RemoveDirectoryW(path.c_str());
}

std::wstring FolderOf(const std::wstring& path) {
  const size_t sep = path.find_last_of(L"\\/");
  return sep == std::wstring::npos ? std::wstring() : path.substr(0, sep);
}

std::string Utf8(const std::wstring& text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) {
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, nullptr);
  }
  return out;
}

std::wstring Wide(const std::string& utf8) {
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) {
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  }
  return out;
}

}  // namespace standin
