#include "faults.h"

#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <share.h>

#include <map>
#include <unordered_map>

#include "iat_hook.h"

namespace standin {

namespace {
// ---- The library's heap, seen through its imports -------------------------------------

struct Heap {
  long requests = 0;
  int allocations_left = -1;   // successes before the injected failure; negative: none
  bool fail_for_good = false;  // every allocation after the failed one fails too
  bool failed = false;
  uintptr_t failed_caller = 0;  // offset in the library of the call that was refused
  struct Block {
    size_t size;
    uintptr_t caller;  // offset in the library of the call that allocated it
  };
  std::unordered_map<void*, Block> live;
  uintptr_t module_base = 0;
};

Heap& LibraryHeap() {
  static Heap heap;
  return heap;
}

bool AllocationAllowed(void* caller) {
  Heap& heap = LibraryHeap();
  ++heap.requests;
  if (heap.allocations_left < 0) return true;
  if (heap.allocations_left > 0) {
    --heap.allocations_left;
    return true;
  }
  if (!heap.failed) heap.failed_caller = reinterpret_cast<uintptr_t>(caller) - heap.module_base;
  heap.failed = true;
  if (!heap.fail_for_good) heap.allocations_left = -1;
  return false;
}

void* Track(void* block, size_t size, void* caller) {
  Heap& heap = LibraryHeap();
  if (block != nullptr)
    heap.live[block] = {size, reinterpret_cast<uintptr_t>(caller) - heap.module_base};
  return block;
}

// Each hook takes its caller's address itself and hands it on: a hook that called
// another for its work (strdup through malloc, realloc of null) would otherwise see
// the stand-in's own code as the caller whenever the compiler does not inline it.
void* Malloc(size_t n, void* caller) {
  return AllocationAllowed(caller) ? Track(std::malloc(n), n, caller) : nullptr;
}
void Free(void* block) {
  LibraryHeap().live.erase(block);
  std::free(block);
}

void* __cdecl HeapMalloc(size_t n) { return Malloc(n, __builtin_return_address(0)); }
void* __cdecl HeapCalloc(size_t n, size_t m) {
  void* caller = __builtin_return_address(0);
  return AllocationAllowed(caller) ? Track(std::calloc(n, m), n * m, caller) : nullptr;
}
void __cdecl HeapFree(void* block) { Free(block); }
void* __cdecl HeapRealloc(void* block, size_t n) {
  void* caller = __builtin_return_address(0);
  if (block == nullptr) return Malloc(n, caller);
  if (n == 0) {  // the runtime's realloc frees the block and answers null
    Free(block);
    return nullptr;
  }
  if (!AllocationAllowed(caller)) return nullptr;
  void* moved = std::realloc(block, n);
  if (moved != nullptr) {
    LibraryHeap().live.erase(block);
    Track(moved, n, caller);
  }
  return moved;
}
char* __cdecl HeapStrdup(const char* text) {
  const size_t n = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(Malloc(n, __builtin_return_address(0)));
  if (copy != nullptr) std::memcpy(copy, text, n);
  return copy;
}

// ---- The library's files, with an injected fault ----------------------------------------

struct FileFaults {
  std::wstring suffix;
  FileFault fault = FileFault::kNone;
  std::map<FILE*, std::wstring> files;  // open files the fault applies to
  std::map<HANDLE, std::wstring> handles;
  std::map<HANDLE, bool> written_short;   // handles whose one short write has been made
  bool name_taken = false;                // the one taken name of kNameTaken has been met
  std::map<HANDLE, std::wstring> opened;  // every file handle the library holds, by path
  std::vector<LibraryFileCall> calls;     // what the library met, with or without a fault
};

FileFaults& Faults() {
  static FileFaults faults;
  return faults;
}

// Notes a call of the library's with its error; GetLastError still tells it afterwards.
void NoteCall(const char* call, const wchar_t* path) {
  const DWORD error = GetLastError();
  Faults().calls.push_back({call, path == nullptr ? std::wstring() : std::wstring(path), error});
  SetLastError(error);
}

void NoteCall(const char* call, HANDLE h) {
  const auto it = Faults().opened.find(h);
  NoteCall(call, it == Faults().opened.end() ? nullptr : it->second.c_str());
}

bool Hit(const wchar_t* path) {
  const FileFaults& f = Faults();
  if (f.fault == FileFault::kNone || path == nullptr) return false;
  const size_t n = wcslen(path);
  return n >= f.suffix.size() && _wcsicmp(path + n - f.suffix.size(), f.suffix.c_str()) == 0;
}

bool Tracked(FILE* file) { return Faults().files.count(file) != 0; }

// Cuts the file to `length` bytes through a handle of its own, as another program would.
void CutFile(const std::wstring& path, long length) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  SetFilePointer(h, length, nullptr, FILE_BEGIN);
  SetEndOfFile(h);
  CloseHandle(h);
}

FILE* __cdecl FaultySharedOpen(const wchar_t* path, const wchar_t* mode, int share) {
  const bool hit = Hit(path);
  if (hit && Faults().fault == FileFault::kCannotOpen) {
    errno = EACCES;
    return nullptr;
  }
  if (hit && Faults().fault == FileFault::kVanishes) DeleteFileW(path);
  FILE* file = _wfsopen(path, mode, share);
  if (file == nullptr) NoteCall("_wfsopen", path);
  if (hit && file != nullptr) Faults().files[file] = path;
  return file;
}

FILE* __cdecl FaultyOpen(const wchar_t* path, const wchar_t* mode) {
  return FaultySharedOpen(path, mode, _SH_DENYNO);
}

int __cdecl FaultyClose(FILE* file) {
  Faults().files.erase(file);
  return std::fclose(file);
}

// Appends a line to the file through a handle of its own, as another program would;
// nothing changes when the reader refuses other writers.
void GrowFile(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), FILE_APPEND_DATA,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(h, kAppendedLine, sizeof kAppendedLine - 1, &written, nullptr);
  CloseHandle(h);
}

long __cdecl FaultyTell(FILE* file) {
  const long position = std::ftell(file);
  if (Tracked(file) && Faults().fault == FileFault::kShrinks && position > 0) {
    CutFile(Faults().files[file], position / 2);
  }
  if (Tracked(file) && Faults().fault == FileFault::kGrows && position > 0)
    GrowFile(Faults().files[file]);
  return position;
}

size_t __cdecl FaultyRead(void* buffer, size_t size, size_t count, FILE* file) {
  if (Tracked(file) && Faults().fault == FileFault::kReadsShort) count /= 2;
  return std::fread(buffer, size, count, file);
}

size_t __cdecl FaultyWrite(const void* buffer, size_t size, size_t count, FILE* file) {
  if (Tracked(file) && Faults().fault == FileFault::kWriteFails) {
    std::fwrite(buffer, size, count / 2, file);
    errno = ENOSPC;
    return count / 2;
  }
  return std::fwrite(buffer, size, count, file);
}

HANDLE WINAPI FaultyCreateFile(LPCWSTR path, DWORD access, DWORD share,
                               LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                               HANDLE templ) {
  const bool hit = Hit(path);
  if (hit && Faults().fault == FileFault::kCannotOpen) {
    SetLastError(ERROR_ACCESS_DENIED);
    NoteCall("CreateFileW", path);
    return INVALID_HANDLE_VALUE;
  }
  if (hit && Faults().fault == FileFault::kVanishes) DeleteFileW(path);
  if (hit && Faults().fault == FileFault::kNameTaken && disposition != OPEN_EXISTING &&
      !Faults().name_taken) {
    // A real file, so that only a call that refuses an existing file keeps its bytes.
    Faults().name_taken = true;
    HANDLE other = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (other != INVALID_HANDLE_VALUE) {
      DWORD written = 0;
      WriteFile(other, kTakenNameBytes, sizeof kTakenNameBytes - 1, &written, nullptr);
      CloseHandle(other);
    }
  }
  HANDLE h = CreateFileW(path, access, share, security, disposition, flags, templ);
  if (h == INVALID_HANDLE_VALUE) {
    NoteCall("CreateFileW", path);
    return h;
  }
  if (disposition == CREATE_NEW) {  // a new file the library made, with error 0
    SetLastError(0);
    NoteCall("CreateFileW", path);
  }
  if (path != nullptr) Faults().opened[h] = path;
  if (hit) Faults().handles[h] = path;
  return h;
}

bool TrackedHandle(HANDLE h, FileFault fault) {
  return Faults().fault == fault && Faults().handles.count(h) != 0;
}

BOOL WINAPI FaultyCloseHandle(HANDLE h) {
  const bool fails = TrackedHandle(h, FileFault::kCloseFails);
  Faults().handles.erase(h);
  Faults().written_short.erase(h);
  const BOOL closed = CloseHandle(h);
  if (fails && closed) SetLastError(ERROR_DISK_FULL);
  if (fails || !closed) NoteCall("CloseHandle", h);
  Faults().opened.erase(h);
  return fails ? FALSE : closed;
}

BOOL WINAPI FaultyWriteFile(HANDLE h, LPCVOID buffer, DWORD size, LPDWORD written,
                            LPOVERLAPPED overlapped) {
  if (TrackedHandle(h, FileFault::kWriteFails)) {
    WriteFile(h, buffer, size / 2, written, overlapped);
    SetLastError(ERROR_DISK_FULL);
    NoteCall("WriteFile", h);
    return FALSE;
  }
  if (TrackedHandle(h, FileFault::kWriteShort)) {
    bool& made = Faults().written_short[h];
    const DWORD stored = made ? 0 : size / 2;
    made = true;
    if (stored == 0) {
      if (written != nullptr) *written = 0;
      return TRUE;
    }
    return WriteFile(h, buffer, stored, written, overlapped);
  }
  const BOOL ok = WriteFile(h, buffer, size, written, overlapped);
  if (ok == 0) NoteCall("WriteFile", h);
  return ok;
}

BOOL WINAPI FaultyFlushFileBuffers(HANDLE h) {
  if (TrackedHandle(h, FileFault::kFlushFails)) SetLastError(ERROR_DISK_FULL);
  const BOOL ok = !TrackedHandle(h, FileFault::kFlushFails) && FlushFileBuffers(h);
  if (ok == 0) NoteCall("FlushFileBuffers", h);
  return ok;
}

BOOL WINAPI FaultyGetFileSizeEx(HANDLE h, PLARGE_INTEGER size) {
  const BOOL ok = GetFileSizeEx(h, size);
  if (ok == 0) NoteCall("GetFileSizeEx", h);
  if (ok && TrackedHandle(h, FileFault::kSizeDiffers) && size->QuadPart > 0) --size->QuadPart;
  return ok;
}

BOOL WINAPI FaultyMoveFileEx(LPCWSTR from, LPCWSTR to, DWORD flags) {
  if ((Hit(from) || Hit(to)) && Faults().fault == FileFault::kRenameFails) {
    SetLastError(ERROR_ACCESS_DENIED);
    NoteCall("MoveFileExW", to);
    return FALSE;
  }
  const BOOL ok = MoveFileExW(from, to, flags);
  if (ok != 0) SetLastError(0);
  NoteCall("MoveFileExW", to);  // a rename that succeeded too, with error 0
  return ok;
}

BOOL WINAPI NotedGetFileAttributesEx(LPCWSTR path, GET_FILEEX_INFO_LEVELS level, LPVOID data) {
  const BOOL ok = GetFileAttributesExW(path, level, data);
  if (ok == 0) NoteCall("GetFileAttributesExW", path);
  return ok;
}

BOOL WINAPI NotedSetFileTime(HANDLE h, const FILETIME* created, const FILETIME* accessed,
                             const FILETIME* written) {
  const BOOL ok = SetFileTime(h, created, accessed, written);
  if (ok == 0) NoteCall("SetFileTime", h);
  return ok;
}

BOOL WINAPI FaultyGetFileSecurity(LPCWSTR path, SECURITY_INFORMATION which,
                                  PSECURITY_DESCRIPTOR descriptor, DWORD size, LPDWORD needed) {
  if (Hit(path) && Faults().fault == FileFault::kSecurityFails) {
    SetLastError(ERROR_ACCESS_DENIED);
    NoteCall("GetFileSecurityW", path);
    return FALSE;
  }
  const BOOL ok = GetFileSecurityW(path, which, descriptor, size, needed);
  if (ok == 0) NoteCall("GetFileSecurityW", path);
  return ok;
}

BOOL WINAPI FaultySetFileSecurity(LPCWSTR path, SECURITY_INFORMATION which,
                                  PSECURITY_DESCRIPTOR descriptor) {
  const char* call = (which & OWNER_SECURITY_INFORMATION) != 0
                         ? "SetFileSecurityW (owner, group, access list)"
                         : "SetFileSecurityW (access list)";
  const bool hit = Hit(path);
  if (hit &&
      (Faults().fault == FileFault::kSecurityFails ||
       (Faults().fault == FileFault::kOwnerRefused && (which & OWNER_SECURITY_INFORMATION) != 0))) {
    SetLastError(Faults().fault == FileFault::kSecurityFails ? ERROR_ACCESS_DENIED
                                                             : ERROR_INVALID_OWNER);
    NoteCall(call, path);
    return FALSE;
  }
  const BOOL ok = SetFileSecurityW(path, which, descriptor);
  if (ok == 0) NoteCall(call, path);
  return ok;
}

BOOL WINAPI FaultyReadFile(HANDLE h, LPVOID buffer, DWORD size, LPDWORD read,
                           LPOVERLAPPED overlapped) {
  if (Faults().handles.count(h) != 0 && Faults().fault == FileFault::kReadsShort) size /= 2;
  return ReadFile(h, buffer, size, read, overlapped);
}

BOOL WINAPI FaultyCopyFile(LPCWSTR from, LPCWSTR to, BOOL fail_if_exists) {
  if (Hit(from) && Faults().fault == FileFault::kCannotOpen) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (Hit(from) && Faults().fault == FileFault::kVanishes) DeleteFileW(from);
  return CopyFileW(from, to, fail_if_exists);
}

DWORD WINAPI FaultyGetFileAttributes(LPCWSTR path) {
  if (Hit(path) && Faults().fault == FileFault::kAttributesFail) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_FILE_ATTRIBUTES;
  }
  return GetFileAttributesW(path);
}

BOOL WINAPI FaultySetFileAttributes(LPCWSTR path, DWORD attributes) {
  if (Hit(path) && Faults().fault == FileFault::kAttributesFail) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return SetFileAttributesW(path, attributes);
}

BOOL WINAPI FaultyDeleteFile(LPCWSTR path) {
  if (Hit(path) && Faults().fault == FileFault::kDeleteFails) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return DeleteFileW(path);
}

template <typename Fn>
void* Hook(Fn* replacement) {
  return reinterpret_cast<void*>(replacement);
}

// Every import the fault injection replaces, heap and files. A library that imports
// one of them calls the hook from its load on; the import-table test holds the
// library's imports to this table.
const ImportHook kHooks[] = {
    {"msvcrt.dll", "malloc", Hook(&HeapMalloc)},
    {"msvcrt.dll", "calloc", Hook(&HeapCalloc)},
    {"msvcrt.dll", "realloc", Hook(&HeapRealloc)},
    {"msvcrt.dll", "free", Hook(&HeapFree)},
    {"msvcrt.dll", "_strdup", Hook(&HeapStrdup)},
    {"msvcrt.dll", "_wfopen", Hook(&FaultyOpen)},
    {"msvcrt.dll", "_wfsopen", Hook(&FaultySharedOpen)},
    {"msvcrt.dll", "fclose", Hook(&FaultyClose)},
    {"msvcrt.dll", "ftell", Hook(&FaultyTell)},
    {"msvcrt.dll", "fread", Hook(&FaultyRead)},
    {"msvcrt.dll", "fwrite", Hook(&FaultyWrite)},
    {"kernel32.dll", "CreateFileW", Hook(&FaultyCreateFile)},
    {"kernel32.dll", "CloseHandle", Hook(&FaultyCloseHandle)},
    {"kernel32.dll", "ReadFile", Hook(&FaultyReadFile)},
    {"kernel32.dll", "CopyFileW", Hook(&FaultyCopyFile)},
    {"kernel32.dll", "WriteFile", Hook(&FaultyWriteFile)},
    {"kernel32.dll", "FlushFileBuffers", Hook(&FaultyFlushFileBuffers)},
    {"kernel32.dll", "GetFileSizeEx", Hook(&FaultyGetFileSizeEx)},
    {"kernel32.dll", "MoveFileExW", Hook(&FaultyMoveFileEx)},
    {"kernel32.dll", "GetFileAttributesW", Hook(&FaultyGetFileAttributes)},
    {"kernel32.dll", "SetFileAttributesW", Hook(&FaultySetFileAttributes)},
    {"kernel32.dll", "DeleteFileW", Hook(&FaultyDeleteFile)},
    {"kernel32.dll", "GetFileAttributesExW", Hook(&NotedGetFileAttributesEx)},
    {"kernel32.dll", "SetFileTime", Hook(&NotedSetFileTime)},
    {"advapi32.dll", "GetFileSecurityW", Hook(&FaultyGetFileSecurity)},
    {"advapi32.dll", "SetFileSecurityW", Hook(&FaultySetFileSecurity)},
};

// The statically linked runtime keeps a little state of its own from the first
// exception a module throws: thread keys and their values, lazily made locks, the
// emulated thread-local storage of the exception globals. It lives until the process
// ends and is no leak of the library's code.
bool RuntimeState(const std::string& function) {
  for (const char* part :
       {"pthread_", "mutex_impl_init", "cond_init", "rwlock_init", "emutls", "register_frame"}) {
    if (function.find(part) != std::string::npos) return true;
  }
  return false;
}

// Every library the stand-in loads gets its heap and file calls hooked from its load
// on; an unload (or a Library going away) ends any fault that was armed.
void Loaded(HMODULE module) {
  Heap& heap = LibraryHeap();
  heap = Heap();
  heap.module_base = reinterpret_cast<uintptr_t>(module);
  Faults() = FileFaults();
  for (const ImportHook& hook : kHooks)
    PatchImport(module, hook.dll, hook.function, hook.replacement);
}

void Unloading() {
  LibraryHeap().allocations_left = -1;
  LibraryHeap().fail_for_good = false;
  Faults().fault = FileFault::kNone;
}

[[maybe_unused]] const bool kWatching = (WatchLibraries({&Loaded, &Unloading}), true);
}  // namespace

void Library::FailAllocationsAfter(int successes) {
  FailAllocationAfter(successes);
  LibraryHeap().fail_for_good = successes >= 0;
}

void Library::FailAllocationAfter(int successes) {
  Heap& heap = LibraryHeap();
  heap.fail_for_good = false;
  heap.failed = false;
  heap.requests = 0;
  heap.allocations_left = successes;
}

void Library::InjectFileFault(const std::wstring& name_suffix, FileFault fault) {
  Faults().suffix = name_suffix;
  Faults().fault = fault;
  Faults().name_taken = false;
}

std::span<const ImportHook> FaultHooks() { return kHooks; }
std::vector<LibraryFileCall> LibraryFileCalls() { return Faults().calls; }
void ForgetLibraryFileCalls() { Faults().calls.clear(); }

long LibraryAllocationRequests() { return LibraryHeap().requests; }
bool AllocationFailureInjected() { return LibraryHeap().failed; }

std::string RefusedAllocationSite() {
  return AllocationFailureInjected() ? LibraryFunctionAt(LibraryHeap().failed_caller)
                                     : std::string();
}

size_t LibraryLiveAllocations() {
  size_t n = 0;
  for (const auto& [address, block] : LibraryHeap().live) {
    if (!RuntimeState(LibraryFunctionAt(block.caller))) ++n;
  }
  return n;
}

std::string LibraryLiveAllocationSizes() {
  std::string text;
  for (const auto& [address, block] : LibraryHeap().live) {
    const std::string function = LibraryFunctionAt(block.caller);
    if (RuntimeState(function)) continue;
    char offset[16];
    std::snprintf(offset, sizeof offset, "0x%x", static_cast<unsigned>(block.caller));
    text += (text.empty() ? "" : ", ") + std::to_string(block.size) + " bytes from " + function +
            " (" + offset + ")";
  }
  return text;
}

}  // namespace standin
