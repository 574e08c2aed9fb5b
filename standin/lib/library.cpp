#include "library.h"

#include <cstring>
#include <cwchar>

#include <iterator>
#include <map>
#include <memory>
#include <vector>

#include "capture.h"
#include "files.h"
#include "host/at.h"

namespace standin {

namespace {
// The path of the library file last loaded.
std::wstring& LoadedPath() {
  static std::wstring path;
  return path;
}

// The watchers of loaded libraries (fault injection, heap hooks), when linked.
std::vector<LibraryWatcher>& Watchers() {
  static std::vector<LibraryWatcher> watchers;
  return watchers;
}

// The functions of a library file, by the offset from its image base where each
// starts, from the symbol table that the mingw linker leaves in the file.
class FunctionTable {
 public:
  explicit FunctionTable(const std::wstring& path) {
    std::string file;
    if (!ReadBytes(path, &file) || file.size() < 0x40) return;
    const auto u16 = [&](size_t at) {
      return at + 2 <= file.size() ? tw::At<uint16_t>(file.data(), at) : 0;
    };
    const auto u32 = [&](size_t at) {
      return at + 4 <= file.size() ? tw::At<uint32_t>(file.data(), at) : 0;
    };
    const size_t pe = u32(0x3C);
    const uint16_t sections = u16(pe + 6);
    const uint32_t symbols_at = u32(pe + 12);
    const uint32_t symbols = u32(pe + 16);
    const size_t section_table = pe + 24 + u16(pe + 20);
    const size_t strings_at = size_t{symbols_at} + 18 * size_t{symbols};
    image_size_ = u32(pe + 24 + 56);
    if (symbols_at == 0 || strings_at > file.size()) return;
    for (uint32_t k = 0; k < symbols;
         k += 1 + static_cast<uint8_t>(file[symbols_at + 18 * k + 17])) {
      const size_t at = symbols_at + 18 * size_t{k};
      const int16_t section = static_cast<int16_t>(u16(at + 12));
      const uint8_t storage = static_cast<uint8_t>(file[at + 16]);
      if (section < 1 || section > sections || (storage != 2 && storage != 3)) continue;
      std::string name =
          u32(at) == 0
              ? std::string(file.c_str() + std::min(file.size() - 1, strings_at + u32(at + 4)))
              : std::string(file, at, 8).c_str();
      if (name.empty() || name[0] == '.') continue;
      const size_t header = section_table + 40 * size_t(section - 1);
      const uint32_t rva = u32(header + 12) + u32(at + 8);
      if (u32(header + 36) & IMAGE_SCN_CNT_CODE) {
        functions_[rva] = name;
      } else {
        variables_[name] = rva;
      }
    }
  }
  bool Empty() const { return functions_.empty(); }
  // The offset of the variable `name`, or 0.
  uintptr_t Variable(const std::string& name) const {
    auto it = variables_.find(name);
    return it == variables_.end() ? 0 : it->second;
  }
  // The function holding `offset`, "?" before the first one, or "outside the library"
  // for an address that is not in its image at all.
  std::string At(uintptr_t offset) const {
    if (offset >= image_size_) return "outside the library";
    auto it = functions_.upper_bound(offset);
    return it == functions_.begin() ? "?" : std::prev(it)->second;
  }

 private:
  std::map<uintptr_t, std::string> functions_;
  std::map<std::string, uintptr_t> variables_;
  uintptr_t image_size_ = 0;
};

// The table of the library file last loaded, read again when another file (or a
// changed one) is loaded.
const FunctionTable& FunctionsOfLibrary() {
  static std::wstring key;
  static std::unique_ptr<FunctionTable> table;
  const std::wstring& path = LoadedPath();
  WIN32_FILE_ATTRIBUTE_DATA data{};
  GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
  const std::wstring now = path + L"|" + std::to_wstring(data.nFileSizeLow) + L"|" +
                           std::to_wstring(data.ftLastWriteTime.dwLowDateTime) + L"|" +
                           std::to_wstring(data.ftLastWriteTime.dwHighDateTime);
  if (!table || key != now) {
    key = now;
    table = std::make_unique<FunctionTable>(path);
  }
  return *table;
}
}  // namespace

std::wstring BuiltLibraryPath() {
  if (const wchar_t* env = _wgetenv(L"TW_MFX"); env != nullptr && *env != 0) return env;
  wchar_t exe[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  return FolderOf(exe) + L"\\Tidewire.mfx";
}

Library::Library(const std::wstring& folder, const std::wstring& file_name,
                 const std::wstring& source)
    : source_(source) {
  MakeFolders(folder);
  path_ = folder + L"\\" + file_name;
  const std::string named = Utf8(source);
  const bool in_place = _wcsicmp(source.c_str(), path_.c_str()) == 0;
  const DWORD attributes = GetFileAttributesW(source.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    throw ToolFailure(kStatusLibrary,
                      "cannot load the library " + named + ": " + SystemErrorText(GetLastError()));
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    throw ToolFailure(kStatusLibrary,
                      "cannot load the library " + named + ": it is a folder, not a library file");
  }
  if (!in_place) {
    // The private copy is written to its end (every byte, flushed, its size read back):
    // a copy cut short by a full disk would be loaded, or refused, as if it were the
    // user's library. A copy that cannot be written is the folder's fault, not the
    // library's, and is said so.
    std::string bytes;
    if (!ReadBytes(source, &bytes)) {
      throw ToolFailure(kStatusLibrary, "cannot load the library " + named +
                                            ": it cannot be read (" +
                                            SystemErrorText(GetLastError()) + ")");
    }
    std::string unwritten;
    if (!SaveFileChecked(path_, bytes, &unwritten)) {
      throw ToolFailure(kStatusUsage, "cannot make the private copy of the library " + named +
                                          " in " + Utf8(folder) + ": " + unwritten +
                                          "; make room there, or set TEMP and TMP to a folder "
                                          "with room");
    }
  }
  module_ = LoadLibraryW(path_.c_str());
  if (module_ == nullptr) {
    const DWORD error = GetLastError();
    std::string why = error == ERROR_BAD_EXE_FORMAT  ? "it is not a 32-bit Windows library"
                      : error == ERROR_MOD_NOT_FOUND ? "a library it needs is missing"
                                                     : SystemErrorText(error);
    throw ToolFailure(kStatusLibrary, "cannot load the library " + named + ": " + why + " (error " +
                                          std::to_string(error) + ")");
  }
  // A Tidewire library has the host's entry points; a DLL without them is someone else's.
  if (GetProcAddress(module_, "GetInfos") == nullptr ||
      GetProcAddress(module_, "Initialize") == nullptr) {
    FreeLibrary(module_);
    module_ = nullptr;
    throw ToolFailure(kStatusLibrary,
                      "cannot use the library " + named +
                          ": it is not a Tidewire library (it exports no GetInfos and Initialize)");
  }
  CaptureMessagesOf(module_);
  LoadedPath() = path_;
  for (const LibraryWatcher& watcher : Watchers()) watcher.loaded(module_);
}

Library::~Library() { Unload(); }

void Library::Unload() {
  for (const LibraryWatcher& watcher : Watchers()) watcher.unloading();
  if (module_ != nullptr) {
    // The statically linked thread library takes a thread-local-storage index when
    // the library is loaded and never gives it back, not even at unload. A process
    // has about a thousand: the stand-in gives it back after the unload, so that a
    // test can load the library a thousand times.
    const uintptr_t tls_variable = FunctionsOfLibrary().Variable("__pthread_tls");
    DWORD index = TLS_OUT_OF_INDEXES;
    if (tls_variable != 0)
      std::memcpy(&index, reinterpret_cast<const char*>(module_) + tls_variable, sizeof index);
    FreeLibrary(module_);
    if (index != TLS_OUT_OF_INDEXES) TlsFree(index);
  }
  module_ = nullptr;
}

FARPROC Library::Require(const char* name) const {
  FARPROC proc = module_ != nullptr ? GetProcAddress(module_, name) : nullptr;
  if (proc == nullptr) {
    throw ToolFailure(kStatusLibrary,
                      "cannot use the library " + Utf8(source_) + ": it does not export " + name);
  }
  return proc;
}

void WatchLibraries(const LibraryWatcher& watcher) { Watchers().push_back(watcher); }

bool LibrarySymbolsKnown() { return !FunctionsOfLibrary().Empty(); }

std::string LibraryFunctionAt(uintptr_t offset) { return FunctionsOfLibrary().At(offset); }

}  // namespace standin
