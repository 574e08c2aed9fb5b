// Copying a folder tree into a Flash build. Folder links are followed, but every folder
// is copied at most once, and nothing of the destination is ever a source, so that the
// copy ends after one pass whatever the links. Every file lands whole or not at all, and
// only inside the build: never in the Flash folder, never outside the build's own tree.
#include <windows.h>

#include <string>
#include <vector>

#include "build_prep/flash.h"
#include "build_prep/fresh_file_win32.h"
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

// A folder as the file system knows it: its identity and its real place (the path
// the links lead to, "\\?\" form), or an empty place when that cannot be told.
struct Folder {
  FolderIdentity identity{};
  std::u16string place;
};

class OpenFolder {
 public:
  // No access rights are asked for: only the folder's identity and name are read.
  explicit OpenFolder(const std::u16string& path)
      : handle_(CreateFileW(AsWide(path), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)) {}
  ~OpenFolder() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;
  HANDLE Get() const { return handle_; }

 private:
  HANDLE handle_;
};

bool IdentifyFolder(const std::u16string& path, Folder* folder) {
  const OpenFolder open(path);
  if (open.Get() == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(open.Get(), &info) == 0 ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return false;
  }
  folder->identity = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
  constexpr DWORD kFlags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
  folder->place.clear();
  const DWORD needed = GetFinalPathNameByHandleW(open.Get(), nullptr, 0, kFlags);
  if (needed > 0) {
    folder->place.assign(needed, u'\0');
    const DWORD got =
        GetFinalPathNameByHandleW(open.Get(), AsWide(folder->place.data()), needed, kFlags);
    folder->place.resize(got > 0 && got < needed ? got : 0);
    // One form for every folder: no final separator (a drive's root has one).
    if (!folder->place.empty() && folder->place.back() == u'\\') folder->place.pop_back();
  }
  return true;
}

// Whether the real place `path` is `folder` or lies inside it (names compared as
// Windows does, without regard to case).
bool Within(const std::u16string& path, const std::u16string& folder) {
  if (path.empty() || folder.empty() || path.size() < folder.size()) return false;
  if (path.size() > folder.size() && path[folder.size()] != u'\\') return false;
  return CompareStringOrdinal(AsWide(path), static_cast<int>(folder.size()), AsWide(folder),
                              static_cast<int>(folder.size()), TRUE) == CSTR_EQUAL;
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

bool Holds(const std::vector<FolderIdentity>& list, const FolderIdentity& identity) {
  for (const FolderIdentity& i : list) {
    if (i == identity) return true;
  }
  return false;
}

// The attributes a copy takes over from its source, as CopyFileW gives them.
constexpr DWORD kCopiedAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                    FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                    FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
// How much of a file is read and written at a time: big files are streamed, never held.
constexpr DWORD kChunk = 256u << 10;
// Makes the file's attributes normal when `attributes` mark it read-only, and removes
// it: a read-only file cannot be deleted as it is.
void RemoveFresh(const std::u16string& fresh, DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_READONLY)
    SetFileAttributesW(AsWide(fresh), FILE_ATTRIBUTE_NORMAL);
  DeleteFileW(AsWide(fresh));
}

// Puts the fresh file `fresh`, written whole, in the place of the copy `target`: its
// size is read back and its file closed, it takes its source's attributes and then the
// place of any older copy in one rename; on any failure it is removed and the older copy
// stays as it was. It is not flushed to the disk first: every build copies every file
// again, so a copy has nothing to keep across a power cut, and a flush of each file
// would make the copy two to four times as slow as CopyFileW, which flushes nothing
// either; a full disk is seen by the checked writes, the size read back and the close.
void PutInPlace(Handle* file, const std::u16string& fresh, const std::u16string& target,
                uint64_t size, DWORD attributes, bool new_folder) {
  LARGE_INTEGER held;
  bool ok = GetFileSizeEx(file->Get(), &held) != 0 && static_cast<uint64_t>(held.QuadPart) == size;
  ok = file->Close() && ok;
  // A new file is marked for archiving already; anything more is set.
  if (ok && (attributes & ~FILE_ATTRIBUTE_ARCHIVE) != 0)
    ok = SetFileAttributesW(AsWide(fresh), attributes) != 0;
  // In a folder the copy has just made, a copy is a rename that replaces nothing (only a
  // name that differs from another in letter case alone finds a file there). An older
  // copy is replaced, unless it is marked read-only: Windows refuses to replace one (Wine
  // would, for a user allowed to write the folder), so it is left as it is.
  if (ok &&
      (!new_folder || MoveFileExW(AsWide(fresh), AsWide(target), MOVEFILE_WRITE_THROUGH) == 0)) {
    const DWORD older = GetFileAttributesW(AsWide(target));
    ok = (older == INVALID_FILE_ATTRIBUTES || (older & FILE_ATTRIBUTE_READONLY) == 0) &&
         MoveFileExW(AsWide(fresh), AsWide(target),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  }
  if (!ok) RemoveFresh(fresh, attributes);
}

struct Walk {
  std::vector<FolderIdentity> copied;   // every folder copied so far, the top included
  std::vector<FolderIdentity> written;  // the destination and every folder made or reused in it
  std::u16string destination;           // the destination's real place
  std::u16string source;                // the top source's real place
  bool source_in_destination = false;   // the Flash folder itself lies inside the destination
  // The real place of the folder the build's names are appended in: the build folder,
  // or, for a build folder passed without its final separator, the folder holding it
  // (its copies land beside it, its last name their prefix). Empty when it cannot be
  // told: then nothing is written.
  std::u16string root;
  bool root_in_source = false;  // the build folder lies inside the Flash folder
  std::vector<char> chunk;      // what one read of a file brings, kChunk bytes
  uint32_t files_made = 0;      // fresh files made so far, each one's name salted apart
};

// Whether a folder whose real place is `place` may be written to: it lies in the
// build's own tree, and not in the Flash folder unless the build folder itself does.
bool MayWrite(const Walk& walk, const std::u16string& place) {
  if (!Within(place, walk.root)) return false;
  return walk.root_in_source || !Within(place, walk.source);
}

// A name the listing gives that holds a separator would lead elsewhere when appended
// to a path (a Unix file name may hold a backslash, which Windows reads as one).
bool HoldsSeparator(const std::u16string& name) {
  return name.find_first_of(u"\\/") != std::u16string::npos;
}

// Copies the file `from` (whose attributes the listing gave) to `folder` + `name`, whole
// or not at all: the bytes go to a fresh file in the destination folder, which then
// takes the place of any older copy. On any failure the fresh file
// is removed and an older copy stays as it was. The copy keeps the source's attributes
// and its last-write time, as CopyFileW would give them.
void CopyFile(const std::u16string& from, DWORD attributes, const std::u16string& folder,
              const std::u16string& name, bool new_folder, Walk& walk) {
  // Every name is made before the fresh file is: a lack of memory leaves nothing behind.
  std::u16string target = folder + name;
  std::u16string fresh(folder.size() + kFreshNameSuffix + 1, u'\0');
  Handle source(CreateFileW(AsWide(from), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!source.Open()) return;
  LARGE_INTEGER size;
  FILETIME last_write;
  if (GetFileSizeEx(source.Get(), &size) == 0 ||
      GetFileTime(source.Get(), nullptr, nullptr, &last_write) == 0) {
    return;
  }
  Handle copy;
  if (!CreateFreshFile(folder.data(), folder.size(), fresh.data(), &copy, walk.files_made++))
    return;
  fresh.resize(folder.size() + kFreshNameSuffix);
  uint64_t copied = 0;
  bool ok = true;
  for (;;) {
    DWORD got = 0;
    if (ReadFile(source.Get(), walk.chunk.data(), kChunk, &got, nullptr) == 0) {
      ok = false;
      break;
    }
    if (got == 0) break;
    if (!WriteAll(copy.Get(), walk.chunk.data(), got)) {
      ok = false;
      break;
    }
    copied += got;
  }
  // A source that changed while it was read is not taken: what was read may be a part.
  ok = ok && copied == static_cast<uint64_t>(size.QuadPart) &&
       SetFileTime(copy.Get(), nullptr, nullptr, &last_write) != 0;
  if (!ok) {
    copy.Close();
    DeleteFileW(AsWide(fresh));
    return;
  }
  PutInPlace(&copy, fresh, target, copied, attributes & kCopiedAttributes, new_folder);
}

// Whether a folder reached in the walk is copied: not one copied already, not the
// destination or a folder the walk writes to, and nothing else inside the destination
// (a link may lead there) unless it belongs to the source tree itself.
bool IsSource(const Walk& walk, const Folder& folder) {
  if (Holds(walk.copied, folder.identity) || Holds(walk.written, folder.identity)) return false;
  if (Within(folder.place, walk.destination)) {
    return walk.source_in_destination && Within(folder.place, walk.source);
  }
  return true;
}

void CopyFolder(const std::u16string& from, const std::u16string& to, const Folder& folder,
                Walk& walk);

void CopyTree(const std::u16string& source, const std::u16string& destination, bool new_folder,
              Walk& walk) {
  WIN32_FIND_DATAW entry;
  std::vector<std::u16string> links;  // folder links, copied after the plain entries
  {
    Listing listing(source + u"*.*", &entry);
    if (!listing.Started()) return;
    do {
      const std::u16string name(AsUtf16(entry.cFileName));
      // ".", ".." and every other dot-name (version-control folders, dot-files).
      if (name.empty() || name[0] == u'.' || HoldsSeparator(name)) continue;
      if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        CopyFile(source + name, entry.dwFileAttributes, destination, name, new_folder, walk);
      } else if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // A link and the folder it leads to, side by side: the folder by its own name
        // wins, whichever the listing yields first.
        links.push_back(name);
      } else {
        const std::u16string from = source + name + u"\\";
        Folder folder;
        if (IdentifyFolder(from, &folder))
          CopyFolder(from, destination + name + u"\\", folder, walk);
      }
    } while (listing.Next(&entry));
  }
  for (const std::u16string& name : links) {
    const std::u16string from = source + name + u"\\";
    Folder folder;
    if (IdentifyFolder(from, &folder)) CopyFolder(from, destination + name + u"\\", folder, walk);
  }
}

void CopyFolder(const std::u16string& from, const std::u16string& to, const Folder& folder,
                Walk& walk) {
  if (!IsSource(walk, folder)) return;
  const bool made_now = CreateDirectoryW(AsWide(to), nullptr) != 0;  // an existing one is reused
  // A folder whose real place cannot be told, or that a link leads out of the build's
  // tree or into the Flash folder, is not written to.
  Folder made;
  if (!IdentifyFolder(to, &made) || !MayWrite(walk, made.place)) return;
  // A destination folder that is a source folder (reached through a link) would
  // have the walk write into what it reads.
  if (Holds(walk.copied, made.identity) || made.identity == folder.identity) return;
  walk.written.push_back(made.identity);
  walk.copied.push_back(folder.identity);
  CopyTree(from, to, made_now, walk);
}

}  // namespace

void CopyFolderTree(const std::u16string& source, const std::u16string& destination) {
  Walk walk;
  Folder top;
  Folder target;
  // Without the Flash folder's real place no write could be told apart from one into it.
  if (!IdentifyFolder(source, &top) || top.place.empty()) return;
  walk.copied.push_back(top.identity);
  walk.source = top.place;
  // The names are appended to the destination as it stands: they land in the folder its
  // last separator ends, which is the destination itself when it ends with one.
  const size_t last = destination.find_last_of(u"\\/");
  Folder root;
  if (!IdentifyFolder(last == std::u16string::npos ? u".\\" : destination.substr(0, last + 1),
                      &root) ||
      root.place.empty()) {
    return;
  }
  walk.root = root.place;
  walk.root_in_source = Within(walk.root, walk.source);
  walk.chunk.resize(kChunk);
  if (IdentifyFolder(destination, &target)) {
    if (target.identity == top.identity) return;  // a folder is not copied onto itself
    walk.written.push_back(target.identity);
    walk.destination = target.place;
    walk.source_in_destination = Within(walk.source, walk.destination);
  }
  CopyTree(source, destination, false, walk);
}

}  // namespace tw::build
