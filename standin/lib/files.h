// File helpers of the stand-in's programs and tests: a private temporary folder,
// reading and writing whole files, folders, and paths as UTF-8.
#pragma once

#include <string>

#include "tool_failure.h"

namespace standin {

// A new empty folder under the system's temporary folder, removed with everything in
// it when the object goes away. Only a name that is taken already makes it try another
// (a bounded number of times); a temporary folder that is missing or cannot be written
// throws ToolFailure (kStatusUsage) naming it.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::wstring& Path() const { return path_; }
  std::wstring operator/(const std::wstring& name) const { return path_ + L"\\" + name; }

 private:
  std::wstring path_;
};

bool WriteBytes(const std::wstring& path, const std::string& bytes);
// Saves `bytes` as the file `path` for a user, checking the write to its end: every
// byte taken, the data flushed, the file closed and its size read back. A file on a
// disk is written beside its place under a new name and takes the place of the old one
// only when whole, so a failure leaves the old file as it was; a device (NUL, a full
// device) is written in place. A file marked read-only is refused and left as it is. On
// failure `error` says what failed, naming the file, or its folder when that is missing
// or cannot be written.
bool SaveFileChecked(const std::wstring& path, const std::string& bytes, std::string* error);
bool ReadBytes(const std::wstring& path, std::string* bytes);
// The bytes this user may still write on the disk that holds `folder`; false when the
// system cannot tell.
bool FreeBytes(const std::wstring& folder, unsigned long long* free);
// The system's temporary folder (TEMP, TMP) without its final separator, or empty.
std::wstring TemporaryFolderPath();
bool MakeFolders(const std::wstring& path);  // creates every missing folder on the path
void RemoveTree(const std::wstring& path);
std::wstring FolderOf(const std::wstring& path);

std::string Utf8(const std::wstring& text);
std::wstring Wide(const std::string& utf8);

}  // namespace standin
