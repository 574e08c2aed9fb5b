// The library's own file and resources.
#include <windows.h>

#include <share.h>

#include <cstdio>
#include <cwchar>

#include "host/files.h"
#include "host/messages.h"
#include "host/module.h"
#include "host/platform.h"
#include "host/wide.h"

namespace tw {

namespace {
// Null until RecordModuleInstance has run. GetModuleFileNameW would then name the host's program
// instead of this library, so the handle must be recorded before any lookup here.
HINSTANCE g_module_instance = nullptr;
}  // namespace

void RecordModuleInstance(void* instance) { g_module_instance = static_cast<HINSTANCE>(instance); }

namespace {
bool Exists(const std::u16string& path) {
  return !path.empty() && GetFileAttributesW(AsWide(path)) != INVALID_FILE_ATTRIBUTES;
}

// Accepts both slashes, since the paths built below mix them.
size_t LastSeparator(const std::u16string& path) { return path.find_last_of(u"\\/"); }

std::u16string HostProgramFolder() {
  wchar_t buffer[kPathCapacity] = {};
  const DWORD n = GetModuleFileNameW(nullptr, buffer, kPathCapacity);
  // A path that does not fit comes back cut, with n equal to the capacity. That case and a failure
  // (0) both give an empty text.
  if (n == 0 || n >= kPathCapacity) return std::u16string();
  std::u16string path(AsUtf16(buffer));
  const size_t sep = LastSeparator(path);
  return sep == std::u16string::npos ? std::u16string() : path.substr(0, sep);
}
}  // namespace

std::u16string ModuleFileName() {
  wchar_t buffer[kPathCapacity] = {};
  const DWORD n = GetModuleFileNameW(g_module_instance, buffer, kPathCapacity);
  if (n == 0 || n >= kPathCapacity) return std::u16string();
  return std::u16string(AsUtf16(buffer));
}

std::u16string ModuleBaseName() {
  std::u16string name = ModuleFileName();
  const size_t sep = LastSeparator(name);
  if (sep != std::u16string::npos) name.erase(0, sep + 1);
  // The folder is already gone, so a dot in its name cannot match. The cut is at the last dot,
  // whatever the extension's length: "a.b.mfx" gives "a.b".
  const size_t dot = name.find_last_of(u'.');
  if (dot != std::u16string::npos) name.erase(dot);
  return name;
}

std::string ModuleTitle() {
  const std::u16string name = ModuleBaseName();
  // With a length of -1 the count includes the terminator: "Tidewire" measures 9, and the text is
  // cut back to 8 after the conversion. A count of 0 is a failure, 1 an empty name.
  const int n = Sys().wide_to_multibyte(kCodePageUtf8, name.c_str(), -1, nullptr, 0);
  if (n <= 1) return std::string();
  std::string out(static_cast<size_t>(n), '\0');
  Sys().wide_to_multibyte(kCodePageUtf8, name.c_str(), -1, out.data(), n);
  out.resize(static_cast<size_t>(n - 1));
  return out;
}

// Looks beside the library, then in the host program's folder, then in its Data/Runtime; the first
// hit wins. For Tidewire.mfx the suffix "json" looks for Tidewire.json.
std::u16string FindExtensionFile(const std::u16string& suffix) {
  const std::u16string library = ModuleFileName();
  if (library.empty()) return std::u16string();
  const std::u16string file_part = ModuleBaseName() + (u"." + suffix);
  const size_t sep = LastSeparator(library);
  const std::u16string path =
      library.substr(0, sep == std::u16string::npos ? 0 : sep + 1) + file_part;
  if (path.size() >= kPathCapacity) return std::u16string();
  if (Exists(path)) return path;

  const std::u16string folder = HostProgramFolder();
  if (folder.empty()) return std::u16string();
  for (const char16_t* middle : {u"/", u"/Data/Runtime/"}) {
    std::u16string candidate = folder + middle + file_part;
    // A candidate that does not fit the 260-character path is never cut short.
    if (candidate.size() < kPathCapacity && Exists(candidate)) return candidate;
  }
  return std::u16string();
}

// The language's name is tried in all the folders before the plain one, so Tidewire.EN.json in the
// last folder beats Tidewire.json beside the library.
std::u16string FindLocalizedFile(const std::u16string& name, bool* localized) {
  std::u16string found = FindExtensionFile(Module().language_code + (u"." + name));
  if (localized != nullptr) *localized = !found.empty();
  if (found.empty()) found = FindExtensionFile(name);
  return found;
}

FileOrResource ReadFileOrResource(const std::u16string& name, int resource_number) {
  FileOrResource result;
  const std::u16string path = FindLocalizedFile(name, &result.localized);
  if (!path.empty()) {
    // The bytes and one zero byte after them.
    const FileRoom room = [](size_t size, void* bytes) -> void* {
      auto* file_bytes = static_cast<std::vector<uint8_t>*>(bytes);
      // The extra byte also keeps the pointer non-null for an empty file; ReadWholeFile takes null
      // as a refusal.
      file_bytes->assign(size + 1, 0);
      return file_bytes->data();
    };
    // A file that is found but cannot be read whole ends the call here: the resource does not take
    // its place.
    if (!ReadWholeFile(path.c_str(), OtherWriters::kAllowed, room, &result.file_bytes)) {
      result.file_bytes.clear();
      return result;
    }
    result.source = ReadSource::kFile;
    // Points into file_bytes, so it is valid only while that vector keeps its buffer.
    result.data = result.file_bytes.data();
    result.size = result.file_bytes.size() - 1;
    return result;
  }
  if (resource_number == 0) return result;

  HRSRC found = FindResourceW(g_module_instance, MAKEINTRESOURCEW(resource_number), L"QUIRE");
  HGLOBAL loaded = found ? LoadResource(g_module_instance, found) : nullptr;
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (bytes == nullptr) {
    std::string utf8_name;
    for (char16_t c : name) utf8_name.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    Show(messages::kMissingResource, utf8_name.c_str(), resource_number);
    return result;
  }
  result.source = ReadSource::kResource;
  // The bytes stay where the loaded module holds them: they are not copied, need no release and
  // last as long as the library is loaded.
  result.data = static_cast<const uint8_t*>(bytes);
  result.size = SizeofResource(g_module_instance, found);
  return result;
}

bool ReadWholeFile(const char16_t* path, OtherWriters others, FileRoom room, void* context) {
  struct Closer {
    FILE* file;
    ~Closer() { std::fclose(file); }
  };
  FILE* const file =
      _wfsopen(AsWide(path), L"rb", others == OtherWriters::kRefused ? _SH_DENYWR : _SH_DENYNO);
  if (file == nullptr) return false;
  // From here every return closes the file, as does an exception thrown by room. It must follow
  // the null check, because fclose needs an open file.
  const Closer closer{file};
  const long size = std::fseek(file, 0, SEEK_END) == 0 ? std::ftell(file) : -1L;
  if (size < 0 || std::fseek(file, 0, SEEK_SET) != 0) return false;
  void* const bytes = room(static_cast<size_t>(size), context);
  if (bytes == nullptr) return false;
  // Only the whole file will do: a text cut short, or one that goes on past the
  // length measured (the file grew, or is too large for the position to tell its
  // size), is no text at all, so that nothing written back from it loses the rest.
  return std::fread(bytes, 1, static_cast<size_t>(size), file) == static_cast<size_t>(size) &&
         std::fgetc(file) == EOF;
}

}  // namespace tw
