#include "host.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "iat_hook.h"

namespace standin {

// ---- Captures -------------------------------------------------------------------

std::vector<Message>& Messages() {
  static std::vector<Message> messages;
  return messages;
}

std::vector<std::string>& DebugOutput() {
  static std::vector<std::string> lines;
  return lines;
}

void ClearCaptures() {
  Messages().clear();
  DebugOutput().clear();
}

namespace {
int WINAPI CaptureMessageBoxW(HWND, LPCWSTR text, LPCWSTR caption, UINT style) {
  Messages().push_back({text ? text : L"", caption ? caption : L"", style});
  return IDOK;
}
int WINAPI CaptureMessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT style) {
  Messages().push_back({Wide(text ? text : ""), Wide(caption ? caption : ""), style});
  return IDOK;
}
void WINAPI CaptureDebugW(LPCWSTR text) { DebugOutput().push_back(Utf8(text ? text : L"")); }
void WINAPI CaptureDebugA(LPCSTR text) { DebugOutput().push_back(text ? text : ""); }

// The one services block the callbacks below report to.
HostServicesBlock* g_current_host = nullptr;
uint32_t g_version_word = HostServicesBlock::kCompatibleVersion;

std::map<const void*, size_t>& EditDataSizes() {
  static std::map<const void*, size_t> sizes;
  return sizes;
}

// An allocation failure injected into the library: the allocation after
// `g_allocations_left` more successful ones fails, and later ones succeed again.
int g_allocations_left = -1;
bool g_fail_for_good = false;  // every allocation after the failed one fails too
bool AllocationAllowed() {
  if (g_allocations_left < 0) return true;
  if (g_allocations_left == 0 && g_fail_for_good) return false;
  return g_allocations_left-- != 0;
}
void* __cdecl FailingMalloc(size_t n) { return AllocationAllowed() ? std::malloc(n) : nullptr; }
void* __cdecl FailingCalloc(size_t n, size_t m) { return AllocationAllowed() ? std::calloc(n, m) : nullptr; }
void* __cdecl FailingRealloc(void* p, size_t n) { return AllocationAllowed() ? std::realloc(p, n) : nullptr; }

uint32_t WINAPI VersionQuery() { return g_version_word; }

uintptr_t WINAPI GeneralFunction(void* edit_data, int32_t code, uintptr_t a, uintptr_t b,
                                 uintptr_t c) {
  HostServicesBlock* host = g_current_host;
  if (host != nullptr) host->calls.push_back({edit_data, code, a, b, c});
  if (code != 5) return 0;
  // Resize: a = the block, b = the new size. Like the host, keep the old bytes.
  if (host != nullptr && host->refuse_resize) return 0;
  void* old_block = reinterpret_cast<void*>(a);
  const size_t new_size = b;
  void* block = NewEditData(new_size);
  const size_t old_size = EditDataSize(old_block);
  std::memcpy(block, old_block, old_size < new_size ? old_size : new_size);
  FreeEditData(old_block);
  return reinterpret_cast<uintptr_t>(block);
}

template <typename T>
void Put(unsigned char* bytes, size_t offset, T value) {
  std::memcpy(bytes + offset, &value, sizeof value);
}
}  // namespace

// ---- Services block ---------------------------------------------------------------

HostServicesBlock::HostServicesBlock() {
  std::memset(bytes_, 0, sizeof bytes_);
  g_version_word = kCompatibleVersion;
  Put(bytes_, kOffVersionQuery, &VersionQuery);
  Put(bytes_, kOffGeneralFunction, &GeneralFunction);
  g_current_host = this;
}

HostServicesBlock::~HostServicesBlock() {
  if (g_current_host == this) g_current_host = nullptr;
}

void HostServicesBlock::SetVersionWord(uint32_t word) { g_version_word = word; }
void HostServicesBlock::RemoveVersionQuery() { Put<void*>(bytes_, kOffVersionQuery, nullptr); }
void HostServicesBlock::SetApplication(void* application) { Put(bytes_, kOffApplication, application); }
void HostServicesBlock::SetEditorWindow(HWND window) { Put(bytes_, kOffEditorWindow, window); }
void HostServicesBlock::SetImageFilter(uintptr_t filter) { Put(bytes_, kOffImageFilter, filter); }

// ---- Edit data ----------------------------------------------------------------------

void* NewEditData(size_t size) {
  void* block = std::calloc(size ? size : 1, 1);
  if (block == nullptr) {
    std::fprintf(stderr, "host stand-in: out of memory for %u bytes of edit data\n",
                 static_cast<unsigned>(size));
    std::abort();
  }
  EditDataSizes()[block] = size;
  return block;
}

size_t EditDataSize(const void* block) {
  auto it = EditDataSizes().find(block);
  return it == EditDataSizes().end() ? 0 : it->second;
}

void FreeEditData(void* block) {
  EditDataSizes().erase(block);
  std::free(block);
}

// ---- Library ------------------------------------------------------------------------

std::wstring BuiltLibraryPath() {
  if (const wchar_t* env = _wgetenv(L"TW_MFX"); env != nullptr && *env != 0) return env;
  wchar_t exe[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  return FolderOf(exe) + L"\\Tidewire.mfx";
}

Library::Library(const std::wstring& folder, const std::wstring& file_name,
                 const std::wstring& source) {
  MakeFolders(folder);
  path_ = folder + L"\\" + file_name;
  const bool in_place = _wcsicmp(source.c_str(), path_.c_str()) == 0;
  if (!in_place && !CopyFileW(source.c_str(), path_.c_str(), FALSE)) {
    std::fprintf(stderr, "host stand-in: cannot copy %s to %s\n", Utf8(source).c_str(),
                 Utf8(path_).c_str());
    std::abort();
  }
  module_ = LoadLibraryW(path_.c_str());
  if (module_ == nullptr) {
    std::fprintf(stderr, "host stand-in: LoadLibraryW(%s) failed, error %lu\n",
                 Utf8(path_).c_str(), GetLastError());
    std::abort();
  }
  CaptureMessagesOf(module_);
}

void CaptureMessagesOf(HMODULE module) {
  PatchImport(module, "user32.dll", "MessageBoxW", reinterpret_cast<void*>(&CaptureMessageBoxW));
  PatchImport(module, "user32.dll", "MessageBoxA", reinterpret_cast<void*>(&CaptureMessageBoxA));
  PatchImport(module, "kernel32.dll", "OutputDebugStringW", reinterpret_cast<void*>(&CaptureDebugW));
  PatchImport(module, "kernel32.dll", "OutputDebugStringA", reinterpret_cast<void*>(&CaptureDebugA));
}

Library::~Library() {
  g_allocations_left = -1;
  g_fail_for_good = false;
  if (module_ != nullptr) FreeLibrary(module_);
}

void Library::FailAllocationsAfter(int successes) {
  FailAllocationAfter(successes);
  g_fail_for_good = successes >= 0;
}

void Library::FailAllocationAfter(int successes) {
  g_fail_for_good = false;
  PatchImport(module_, "msvcrt.dll", "malloc", reinterpret_cast<void*>(&FailingMalloc));
  PatchImport(module_, "msvcrt.dll", "calloc", reinterpret_cast<void*>(&FailingCalloc));
  PatchImport(module_, "msvcrt.dll", "realloc", reinterpret_cast<void*>(&FailingRealloc));
  g_allocations_left = successes;
}

FARPROC Library::Require(const char* name) const {
  FARPROC proc = GetProcAddress(module_, name);
  if (proc == nullptr) {
    std::fprintf(stderr, "host stand-in: %s does not export %s\n", Utf8(path_).c_str(), name);
    std::abort();
  }
  return proc;
}

// ---- Files ----------------------------------------------------------------------------

TempFolder::TempFolder() {
  wchar_t base[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, base);
  static unsigned counter = 0;
  for (;;) {
    wchar_t name[MAX_PATH];
    swprintf(name, MAX_PATH, L"%lstw-%lu-%u", base, GetCurrentProcessId(), ++counter);
    if (CreateDirectoryW(name, nullptr)) {
      path_ = name;
      if (!path_.empty() && (path_.back() == L'\\' || path_.back() == L'/')) path_.pop_back();
      return;
    }
  }
}

TempFolder::~TempFolder() { RemoveTree(path_); }

bool WriteBytes(const std::wstring& path, const std::string& bytes) {
  MakeFolders(FolderOf(path));
  FILE* f = _wfopen(path.c_str(), L"wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

bool ReadBytes(const std::wstring& path, std::string* bytes) {
  FILE* f = _wfopen(path.c_str(), L"rb");
  if (f == nullptr) return false;
  bytes->clear();
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes->append(buffer, n);
  std::fclose(f);
  return true;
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
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) {
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  }
  return out;
}

}  // namespace standin
