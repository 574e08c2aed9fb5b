// Copying a folder tree into a Flash build, whole where it can be, following folder
// links without ever entering a folder twice.
#include <windows.h>

#include <string>
#include <vector>

#include "build_prep/flash.h"
#include "host/files.h"
#include "host/wide.h"

namespace tw::build {

namespace {


// What tells two paths to the same folder apart from different folders, whichever
// links lead to them.
struct FolderIdentity {
  DWORD volume;
  DWORD index_high;
  DWORD index_low;
  bool operator==(const FolderIdentity&) const = default;
};

bool IdentifyFolder(const std::u16string& path, FolderIdentity* identity) {
  // No access rights are asked for: only the folder's identity is read.
  HANDLE handle = CreateFileW(AsWide(path), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool ok = GetFileInformationByHandle(handle, &info) != 0;
  CloseHandle(handle);
  if (ok) *identity = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
  return ok;
}

class Listing {
 public:
  Listing(const std::u16string& pattern, WIN32_FIND_DATAW* entry)
      : handle_(FindFirstFileW(AsWide(pattern), entry)) {}
  ~Listing() {
    if (handle_ != INVALID_HANDLE_VALUE) FindClose(handle_);
  }
  Listing(const Listing&) = delete;
  Listing& operator=(const Listing&) = delete;
  bool Started() const { return handle_ != INVALID_HANDLE_VALUE; }
  bool Next(WIN32_FIND_DATAW* entry) { return FindNextFileW(handle_, entry) != 0; }

 private:
  HANDLE handle_;
};

// `walk` holds the identities of the folders being copied, from the top down to
// `source`: a folder reached again through a link is not entered a second time.
void CopyTree(const std::u16string& source, const std::u16string& destination,
              std::vector<FolderIdentity>& walk) {
  WIN32_FIND_DATAW entry;
  Listing listing(source + u"*.*", &entry);
  if (!listing.Started()) return;
  do {
    const std::u16string name(AsUtf16(entry.cFileName));
    // ".", ".." and every other dot-name (version-control folders, dot-files).
    if (name.empty() || name[0] == u'.') continue;
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      const std::u16string from = source + name + u"\\";
      FolderIdentity identity;
      if (!IdentifyFolder(from, &identity)) continue;
      bool entered = false;
      for (const FolderIdentity& w : walk) entered = entered || w == identity;
      if (entered) continue;
      const std::u16string to = destination + name + u"\\";
      CreateDirectoryW(AsWide(to), nullptr);  // an existing folder is reused
      walk.push_back(identity);
      CopyTree(from, to, walk);
      walk.pop_back();
    } else {
      CopyFileW(AsWide(source + name), AsWide(destination + name), FALSE);
    }
  } while (listing.Next(&entry));
}

}  // namespace

void CopyFolderTree(const std::u16string& source, const std::u16string& destination) {
  std::vector<FolderIdentity> walk;
  FolderIdentity top;
  if (IdentifyFolder(source, &top)) walk.push_back(top);
  CopyTree(source, destination, walk);
}

}  // namespace tw::build
