/*
 * Plays the host of a plug-in library for programs and tests: it loads a library and redirects
 * entries of its import table to the functions below. Those record message boxes and debug text,
 * track the library's heap blocks, and make chosen allocations or file calls fail. The callbacks
 * get no object to work on, so captures, heap, faults and the current services block are
 * process-wide state, shared by every Library object. Loading a library resets the heap and fault
 * state, so faults are set after construction, and before the library opens the file concerned.
 * Symbols read from the library file turn recorded call offsets into function names. The end holds
 * the file, folder and UTF-8 helpers, some of which the loader itself uses.
 */
#include "host.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cerrno>
#include <cwchar>
#include <share.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <unordered_map>

#include "host/at.h"
#include "iat_hook.h"

namespace standin {

// ---- Captures -------------------------------------------------------------------

std::vector<Message>& Messages() {
  // Built at the first call, so a hook may record before or after any other static object is set
  // up. Entries pile up until ClearCaptures.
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
// Nothing is shown and nothing waits: the caller gets IDOK at once, as if the user had pressed OK.
// A null text or caption is kept as an empty string.
int WINAPI CaptureMessageBoxW(HWND, LPCWSTR text, LPCWSTR caption, UINT style) {
  Messages().push_back({text ? text : L"", caption ? caption : L"", style});
  return IDOK;
}
// The narrow text is read as UTF-8 by Wide, so both forms end up in the same list as wide strings.
int WINAPI CaptureMessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT style) {
  Messages().push_back({Wide(text ? text : ""), Wide(caption ? caption : ""), style});
  return IDOK;
}
void WINAPI CaptureDebugW(LPCWSTR text) { DebugOutput().push_back(Utf8(text ? text : L"")); }
void WINAPI CaptureDebugA(LPCSTR text) { DebugOutput().push_back(text ? text : ""); }

// The one services block the callbacks below report to.
HostServicesBlock* g_current_host = nullptr;
// Kept outside the services block because VersionQuery takes no argument that could lead it to
// one. Constructing a HostServicesBlock sets it back to the compatible version.
uint32_t g_version_word = HostServicesBlock::kCompatibleVersion;

// Sizes as asked for, by block address. NewEditData adds an entry and FreeEditData removes it; the
// resize in GeneralFunction depends on it to know how many old bytes to copy.
std::map<const void*, size_t>& EditDataSizes() {
  static std::map<const void*, size_t> sizes;
  return sizes;
}

// ---- The library's heap, seen through its imports -------------------------------------

struct Heap {
  // Counts refused requests as well as granted ones, from the load or the last
  // FailAllocationAfter.
  long requests = 0;
  int allocations_left = -1;  // successes before the injected failure; negative: none
  bool fail_for_good = false;  // every allocation after the failed one fails too
  // Stays set after the refusal until FailAllocationAfter or the next load; failed_caller means
  // something only while this is true.
  bool failed = false;
  uintptr_t failed_caller = 0;  // offset in the library of the call that was refused
  struct Block {
    size_t size;
    uintptr_t caller;  // offset in the library of the call that allocated it
  };
  std::unordered_map<void*, Block> live;
  // Subtracted from return addresses, so that a recorded caller does not depend on where the
  // system placed the library and can be looked up in FunctionTable.
  uintptr_t module_base = 0;
  std::wstring module_path;
};

Heap& LibraryHeap() {
  static Heap heap;
  return heap;
}

// Counts the request and decides whether it may succeed. With allocations_left at 2, two requests
// pass and bring it to 0, and the third is refused. After that the injection is off, or, with
// fail_for_good, the count stays at 0 and every further request is refused too.
bool AllocationAllowed(void* caller) {
  Heap& heap = LibraryHeap();
  ++heap.requests;
  if (heap.allocations_left < 0) return true;
  if (heap.allocations_left > 0) {
    --heap.allocations_left;
    return true;
  }
  // Only the first refusal is recorded: with fail_for_good the later ones often come from clean-up
  // code and would hide where the trouble began.
  if (!heap.failed) heap.failed_caller = reinterpret_cast<uintptr_t>(caller) - heap.module_base;
  heap.failed = true;
  if (!heap.fail_for_good) heap.allocations_left = -1;
  return false;
}

// Enters a new block under its address and hands it through. A null block is not entered, so
// callers can wrap the runtime's answer without testing it first.
void* Track(void* block, size_t size, void* caller) {
  Heap& heap = LibraryHeap();
  if (block != nullptr) heap.live[block] = {size, reinterpret_cast<uintptr_t>(caller) - heap.module_base};
  return block;
}

// Each hook takes its caller's address itself and hands it on: a hook that called
// another for its work (strdup through malloc, realloc of null) would otherwise see
// the stand-in's own code as the caller whenever the compiler does not inline it.
void* Malloc(size_t n, void* caller) {
  return AllocationAllowed(caller) ? Track(std::malloc(n), n, caller) : nullptr;
}
// Erasing an address that is not in the table does nothing, so null and blocks the library
// allocated while it was loading, before the hooks were in, pass through as well.
void Free(void* block) {
  LibraryHeap().live.erase(block);
  std::free(block);
}

void* __cdecl HeapMalloc(size_t n) { return Malloc(n, __builtin_return_address(0)); }
// The size recorded is the product: 3 items of 8 bytes count as one block of 24.
void* __cdecl HeapCalloc(size_t n, size_t m) {
  void* caller = __builtin_return_address(0);
  return AllocationAllowed(caller) ? Track(std::calloc(n, m), n * m, caller) : nullptr;
}
void __cdecl HeapFree(void* block) { Free(block); }
void* __cdecl HeapRealloc(void* block, size_t n) {
  void* caller = __builtin_return_address(0);
  if (block == nullptr) return Malloc(n, caller);
  if (n == 0) {  // the runtime's realloc frees the block and answers null
    // Releasing this way is not counted as a request and cannot be refused by the injection.
    Free(block);
    return nullptr;
  }
  // A refusal comes before the block is touched, so the caller still owns the old block and it
  // stays in the table, as with a real realloc that fails.
  if (!AllocationAllowed(caller)) return nullptr;
  void* moved = std::realloc(block, n);
  if (moved != nullptr) {
    // The old address goes out even when the block did not move; the new entry carries the new
    // size and names the caller of realloc, not of the first allocation.
    LibraryHeap().live.erase(block);
    Track(moved, n, caller);
  }
  return moved;
}
// Counts the closing zero: a text of 3 characters asks for 4 bytes. The text must not be null.
char* __cdecl HeapStrdup(const char* text) {
  const size_t n = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(Malloc(n, __builtin_return_address(0)));
  if (copy != nullptr) std::memcpy(copy, text, n);
  return copy;
}

void HookHeap(HMODULE module) {
  PatchImport(module, "msvcrt.dll", "malloc", reinterpret_cast<void*>(&HeapMalloc));
  PatchImport(module, "msvcrt.dll", "calloc", reinterpret_cast<void*>(&HeapCalloc));
  PatchImport(module, "msvcrt.dll", "realloc", reinterpret_cast<void*>(&HeapRealloc));
  PatchImport(module, "msvcrt.dll", "free", reinterpret_cast<void*>(&HeapFree));
  PatchImport(module, "msvcrt.dll", "_strdup", reinterpret_cast<void*>(&HeapStrdup));
}

// ---- The library's files, with an injected fault ----------------------------------------

struct FileFaults {
  std::wstring suffix;
  FileFault fault = FileFault::kNone;
  // The path is kept with the stream because FaultyTell needs it to open the same file a second
  // time.
  std::map<FILE*, std::wstring> files;  // open files the fault applies to
  std::map<HANDLE, std::wstring> handles;
  std::map<HANDLE, bool> written_short;  // handles whose one short write has been made
  bool name_taken = false;               // the one taken name of kNameTaken has been met
};

FileFaults& Faults() {
  static FileFaults faults;
  return faults;
}

// Compares the end of the path, ignoring case. For C:\a\notes.txt (14 characters) and the suffix
// notes.txt (9), the comparison starts at character 5. The length test comes first, since a path
// shorter than the suffix would put that start before the path.
bool Hit(const wchar_t* path) {
  const FileFaults& f = Faults();
  if (f.fault == FileFault::kNone || path == nullptr) return false;
  const size_t n = wcslen(path);
  return n >= f.suffix.size() && _wcsicmp(path + n - f.suffix.size(), f.suffix.c_str()) == 0;
}

// Asks with count, not with the index operator, which would add an entry for a file that is not
// tracked.
bool Tracked(FILE* file) { return Faults().files.count(file) != 0; }

// Cuts the file to `length` bytes through a handle of its own, as another program would.
void CutFile(const std::wstring& path, long length) {
  // Shares everything, so that it can open a file the library still holds. If the library's own
  // handle refuses other writers the open fails, and the file keeps its length.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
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
  // Deleted just before the real open, so an open for reading fails with the runtime's own error
  // instead of one made up here.
  if (hit && Faults().fault == FileFault::kVanishes) DeleteFileW(path);
  FILE* file = _wfsopen(path, mode, share);
  if (hit && file != nullptr) Faults().files[file] = path;
  return file;
}

// _SH_DENYNO keeps the sharing of a plain open, which lets CutFile and GrowFile get at the file
// while the library has it open.
FILE* __cdecl FaultyOpen(const wchar_t* path, const wchar_t* mode) {
  return FaultySharedOpen(path, mode, _SH_DENYNO);
}

int __cdecl FaultyClose(FILE* file) {
  // Forgotten before the close, because the runtime may give the same FILE address to the next
  // file opened, which need not be one the fault applies to.
  Faults().files.erase(file);
  return std::fclose(file);
}

// Appends a line to the file through a handle of its own, as another program would;
// nothing changes when the reader refuses other writers.
void GrowFile(const std::wstring& path) {
  // With append access alone, the system puts the data at the end of the file, so no seek is
  // needed.
  HANDLE h = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  // The size less one leaves out the closing zero of the text.
  WriteFile(h, kAppendedLine, sizeof kAppendedLine - 1, &written, nullptr);
  CloseHandle(h);
}

// Strikes between measuring and reading. A reader that seeks to the end of a 100-byte file and
// asks for the position is told 100, while the file is then cut to 50 bytes or grows by a line. A
// position of 0 changes nothing, so asking at the start of the file does no harm.
long __cdecl FaultyTell(FILE* file) {
  const long position = std::ftell(file);
  if (Tracked(file) && Faults().fault == FileFault::kShrinks && position > 0) {
    CutFile(Faults().files[file], position / 2);
  }
  if (Tracked(file) && Faults().fault == FileFault::kGrows && position > 0) GrowFile(Faults().files[file]);
  return position;
}

// Asks the runtime for half the items: 100 wanted gives at most 50, and 1 wanted gives none. The
// stream really advances by what was read, so a caller that reads on gets the following bytes.
size_t __cdecl FaultyRead(void* buffer, size_t size, size_t count, FILE* file) {
  if (Tracked(file) && Faults().fault == FileFault::kReadsShort) count /= 2;
  return std::fread(buffer, size, count, file);
}

// Half of the items really go to the stream, as on a disk that fills up during the write: 10 items
// give 5 stored, 5 reported and ENOSPC.
size_t __cdecl FaultyWrite(const void* buffer, size_t size, size_t count, FILE* file) {
  if (Tracked(file) && Faults().fault == FileFault::kWriteFails) {
    std::fwrite(buffer, size, count / 2, file);
    errno = ENOSPC;
    return count / 2;
  }
  return std::fwrite(buffer, size, count, file);
}

HANDLE WINAPI FaultyCreateFile(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                               DWORD disposition, DWORD flags, HANDLE templ) {
  const bool hit = Hit(path);
  if (hit && Faults().fault == FileFault::kCannotOpen) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  if (hit && Faults().fault == FileFault::kVanishes) DeleteFileW(path);
  // Refuses just the first attempt to create a new file. The flag lets the next attempt through,
  // so the library's choice of another name can be tested; InjectFileFault clears it.
  if (hit && Faults().fault == FileFault::kNameTaken && disposition == CREATE_NEW && !Faults().name_taken) {
    Faults().name_taken = true;
    SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE h = CreateFileW(path, access, share, security, disposition, flags, templ);
  if (hit && h != INVALID_HANDLE_VALUE) Faults().handles[h] = path;
  return h;
}

// Both must hold now: the handle was opened on a matching path, and the fault in force is the one
// asked about.
bool TrackedHandle(HANDLE h, FileFault fault) {
  return Faults().fault == fault && Faults().handles.count(h) != 0;
}

BOOL WINAPI FaultyCloseHandle(HANDLE h) {
  // Looked up before the erase below, which removes the very entry this test needs.
  const bool fails = TrackedHandle(h, FileFault::kCloseFails);
  Faults().handles.erase(h);
  Faults().written_short.erase(h);
  const BOOL closed = CloseHandle(h);
  // The handle is really closed even when failure is reported, so the caller must not close it
  // again, and the file is free to be deleted or opened.
  if (fails && closed) {
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
  }
  return closed;
}

BOOL WINAPI FaultyWriteFile(HANDLE h, LPCVOID buffer, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
  if (TrackedHandle(h, FileFault::kWriteFails)) {
    // Half the data is stored first. The error is set after this call, since the real write may
    // change the last error itself.
    WriteFile(h, buffer, size / 2, written, overlapped);
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
  }
  // The first write of a handle stores half and succeeds: 100 bytes asked, 50 taken. Each later
  // write on it succeeds too but takes 0 bytes, so a caller that looks only at the result, or
  // loops without testing for progress, is found out.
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
  return WriteFile(h, buffer, size, written, overlapped);
}

BOOL WINAPI FaultyFlushFileBuffers(HANDLE h) {
  if (TrackedHandle(h, FileFault::kFlushFails)) {
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
  }
  return FlushFileBuffers(h);
}

BOOL WINAPI FaultyGetFileSizeEx(HANDLE h, PLARGE_INTEGER size) {
  const BOOL ok = GetFileSizeEx(h, size);
  // Reports one byte less than the file holds, 99 for 100. An empty file is left at 0, as a size
  // cannot go below that.
  if (ok && TrackedHandle(h, FileFault::kSizeDiffers) && size->QuadPart > 0) --size->QuadPart;
  return ok;
}

BOOL WINAPI FaultyMoveFileEx(LPCWSTR from, LPCWSTR to, DWORD flags) {
  // Either name may match, so the fault can be aimed at the temporary name or at the final one.
  // Neither file is touched.
  if ((Hit(from) || Hit(to)) && Faults().fault == FileFault::kRenameFails) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return MoveFileExW(from, to, flags);
}

BOOL WINAPI FaultyReadFile(HANDLE h, LPVOID buffer, DWORD size, LPDWORD read, LPOVERLAPPED overlapped) {
  // The call still succeeds, only with fewer bytes than asked for, which the caller can see in the
  // count alone.
  if (Faults().handles.count(h) != 0 && Faults().fault == FileFault::kReadsShort) size /= 2;
  return ReadFile(h, buffer, size, read, overlapped);
}

BOOL WINAPI FaultyCopyFile(LPCWSTR from, LPCWSTR to, BOOL fail_if_exists) {
  // A copy opens no handle the hooks could track, so the source path is tested directly.
  if (Hit(from) && Faults().fault == FileFault::kCannotOpen) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (Hit(from) && Faults().fault == FileFault::kVanishes) DeleteFileW(from);
  return CopyFileW(from, to, fail_if_exists);
}

// Covers the runtime's streams and the system's handles alike, so a fault works whichever of the
// two the library uses for a file.
void HookFiles(HMODULE module) {
  PatchImport(module, "msvcrt.dll", "_wfopen", reinterpret_cast<void*>(&FaultyOpen));
  PatchImport(module, "msvcrt.dll", "_wfsopen", reinterpret_cast<void*>(&FaultySharedOpen));
  PatchImport(module, "msvcrt.dll", "fclose", reinterpret_cast<void*>(&FaultyClose));
  PatchImport(module, "msvcrt.dll", "ftell", reinterpret_cast<void*>(&FaultyTell));
  PatchImport(module, "msvcrt.dll", "fread", reinterpret_cast<void*>(&FaultyRead));
  PatchImport(module, "msvcrt.dll", "fwrite", reinterpret_cast<void*>(&FaultyWrite));
  PatchImport(module, "kernel32.dll", "CreateFileW", reinterpret_cast<void*>(&FaultyCreateFile));
  PatchImport(module, "kernel32.dll", "CloseHandle", reinterpret_cast<void*>(&FaultyCloseHandle));
  PatchImport(module, "kernel32.dll", "ReadFile", reinterpret_cast<void*>(&FaultyReadFile));
  PatchImport(module, "kernel32.dll", "CopyFileW", reinterpret_cast<void*>(&FaultyCopyFile));
  PatchImport(module, "kernel32.dll", "WriteFile", reinterpret_cast<void*>(&FaultyWriteFile));
  PatchImport(module, "kernel32.dll", "FlushFileBuffers", reinterpret_cast<void*>(&FaultyFlushFileBuffers));
  PatchImport(module, "kernel32.dll", "GetFileSizeEx", reinterpret_cast<void*>(&FaultyGetFileSizeEx));
  PatchImport(module, "kernel32.dll", "MoveFileExW", reinterpret_cast<void*>(&FaultyMoveFileEx));
}

uint32_t WINAPI VersionQuery() { return g_version_word; }

uintptr_t WINAPI GeneralFunction(void* edit_data, int32_t code, uintptr_t a, uintptr_t b,
                                 uintptr_t c) {
  HostServicesBlock* host = g_current_host;
  // Recorded before the code is looked at, so unknown requests and refused resizes show up in the
  // calls as well.
  if (host != nullptr) host->calls.push_back({edit_data, code, a, b, c});
  if (code != 5) return 0;
  // Resize: a = the block, b = the new size. Like the host, keep the old bytes.
  if (host != nullptr && host->refuse_resize) return 0;
  void* old_block = reinterpret_cast<void*>(a);
  const size_t new_size = b;
  void* block = NewEditData(new_size);
  const size_t old_size = EditDataSize(old_block);
  // Copies the smaller of the two sizes. Growing from 10 to 16 bytes keeps 10 and leaves the last
  // 6 zero, as NewEditData clears its block; shrinking to 4 keeps the first 4.
  std::memcpy(block, old_block, old_size < new_size ? old_size : new_size);
  FreeEditData(old_block);
  // The old address is no longer valid, so the test must go on with this one and free it in the
  // end.
  if (host != nullptr) host->resized = block;
  return reinterpret_cast<uintptr_t>(block);
}
}  // namespace

// ---- Services block ---------------------------------------------------------------

HostServicesBlock::HostServicesBlock() {
  // Slots that are not filled in read as null or zero. The block constructed last becomes the one
  // that records the callbacks.
  std::memset(bytes_, 0, sizeof bytes_);
  g_version_word = kCompatibleVersion;
  tw::WriteAt(bytes_, kOffVersionQuery, &VersionQuery);
  tw::WriteAt(bytes_, kOffGeneralFunction, &GeneralFunction);
  g_current_host = this;
}

HostServicesBlock::~HostServicesBlock() {
  // A newer block may have taken over already; it must go on receiving the calls.
  if (g_current_host == this) g_current_host = nullptr;
}

void HostServicesBlock::SetVersionWord(uint32_t word) { g_version_word = word; }
// The type is spelled out because a bare nullptr would be deduced as its own type, not as a
// pointer.
void HostServicesBlock::RemoveVersionQuery() { tw::WriteAt<void*>(bytes_, kOffVersionQuery, nullptr); }
void HostServicesBlock::SetApplication(void* application) { tw::WriteAt(bytes_, kOffApplication, application); }
void HostServicesBlock::SetEditorWindow(HWND window) { tw::WriteAt(bytes_, kOffEditorWindow, window); }
void HostServicesBlock::SetImageFilter(uintptr_t filter) { tw::WriteAt(bytes_, kOffImageFilter, filter); }

// ---- Edit data ----------------------------------------------------------------------

void* NewEditData(size_t size) {
  // A size of 0 still allocates one byte, so the block has an address of its own, while 0 is the
  // size recorded. The zero fill is what a grown block relies on.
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
  // 0 stands for an unknown block as well as for one made with size 0.
  return it == EditDataSizes().end() ? 0 : it->second;
}

void FreeEditData(void* block) {
  EditDataSizes().erase(block);
  std::free(block);
}

namespace {
// The functions of a library file, by the offset from its image base where each
// starts, from the symbol table that the mingw linker leaves in the file.
class FunctionTable {
 public:
  // Leaves both maps empty when the file cannot be read or carries no symbol table, which Empty
  // then tells.
  explicit FunctionTable(const std::wstring& path) {
    std::string file;
    if (!ReadBytes(path, &file) || file.size() < 0x40) return;
    // A read past the end of the file yields 0, so a cut or foreign file cannot lead outside the
    // buffer.
    const auto u16 = [&](size_t at) { return at + 2 <= file.size() ? tw::At<uint16_t>(file.data(), at) : 0; };
    const auto u32 = [&](size_t at) { return at + 4 <= file.size() ? tw::At<uint32_t>(file.data(), at) : 0; };
    const size_t pe = u32(0x3C);
    const uint16_t sections = u16(pe + 6);
    const uint32_t symbols_at = u32(pe + 12);
    const uint32_t symbols = u32(pe + 16);
    const size_t section_table = pe + 24 + u16(pe + 20);
    // The string table follows the symbol records of 18 bytes each: records at 1000 and 10 of them
    // put it at 1180.
    const size_t strings_at = size_t{symbols_at} + 18 * size_t{symbols};
    image_size_ = u32(pe + 24 + 56);
    if (symbols_at == 0 || strings_at > file.size()) return;
    // The last byte of a record counts the auxiliary records behind it, which are not symbols.
    // Record 4 with 2 of them is followed by record 7.
    for (uint32_t k = 0; k < symbols; k += 1 + static_cast<uint8_t>(file[symbols_at + 18 * k + 17])) {
      const size_t at = symbols_at + 18 * size_t{k};
      const int16_t section = static_cast<int16_t>(u16(at + 12));
      const uint8_t storage = static_cast<uint8_t>(file[at + 16]);
      // Keeps external and static symbols that lie in a real section; sections are numbered from
      // 1, and lower numbers mark undefined, absolute or debug symbols.
      if (section < 1 || section > sections || (storage != 2 && storage != 3)) continue;
      // A name of up to 8 characters stands in the record itself, padded with zeros. If its first
      // four bytes are zero, the next four give the offset of a longer name in the string table;
      // the minimum keeps a wild offset within the file.
      std::string name = u32(at) == 0 ? std::string(file.c_str() + std::min(file.size() - 1, strings_at + u32(at + 4)))
                                      : std::string(file, at, 8).c_str();
      if (name.empty() || name[0] == '.') continue;
      const size_t header = section_table + 40 * size_t(section - 1);
      // Section address plus the symbol's place in the section: 0x1000 and 0x230 give 0x1230,
      // which compares directly with the offsets recorded by the heap hooks.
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
    // Finds the first function that starts after the offset and steps back one. With functions at
    // 0x1000 and 0x1200, the offset 0x11F0 belongs to the one at 0x1000.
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
  const std::wstring& path = LibraryHeap().module_path;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
  // Path, size and write time together stand for the file's contents. If the file has been deleted
  // the key changes too and the new table is empty, so ask for names while the library file still
  // exists.
  const std::wstring now = path + L"|" + std::to_wstring(data.nFileSizeLow) + L"|" +
                           std::to_wstring(data.ftLastWriteTime.dwLowDateTime) + L"|" +
                           std::to_wstring(data.ftLastWriteTime.dwHighDateTime);
  if (!table || key != now) {
    key = now;
    table = std::make_unique<FunctionTable>(path);
  }
  return *table;
}

// The statically linked runtime keeps a little state of its own from the first
// exception a module throws: thread keys and their values, lazily made locks, the
// emulated thread-local storage of the exception globals. It lives until the process
// ends and is no leak of the library's code.
bool RuntimeState(const std::string& function) {
  // Matches anywhere in the name. Without symbols every function is "?", so nothing is recognised
  // as the runtime's own.
  for (const char* part : {"pthread_", "mutex_impl_init", "cond_init", "rwlock_init", "emutls", "register_frame"}) {
    if (function.find(part) != std::string::npos) return true;
  }
  return false;
}
}  // namespace

// ---- Library ------------------------------------------------------------------------

std::wstring BuiltLibraryPath() {
  if (const wchar_t* env = _wgetenv(L"TW_MFX"); env != nullptr && *env != 0) return env;
  wchar_t exe[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  return FolderOf(exe) + L"\\Tidewire.mfx";
}

// Checks the source, copies it into the folder, loads the copy and hooks it last. The hooks go in
// after the load, so what the library does while loading is neither recorded nor made to fail.
Library::Library(const std::wstring& folder, const std::wstring& file_name,
                 const std::wstring& source)
    : source_(source) {
  MakeFolders(folder);
  path_ = folder + L"\\" + file_name;
  const std::string named = Utf8(source);
  // A file that is already in its place is loaded as it is, since it cannot be copied onto itself.
  const bool in_place = _wcsicmp(source.c_str(), path_.c_str()) == 0;
  const DWORD attributes = GetFileAttributesW(source.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    throw ToolFailure(kStatusLibrary, "cannot load the library " + named + ": " + SystemErrorText(GetLastError()));
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    throw ToolFailure(kStatusLibrary, "cannot load the library " + named + ": it is a folder, not a library file");
  }
  if (!in_place && !CopyFileW(source.c_str(), path_.c_str(), FALSE)) {
    // Taken before the message is put together, as the conversions in it make system calls that
    // could change the last error.
    const DWORD error = GetLastError();
    throw ToolFailure(kStatusLibrary, "cannot load the library " + named + ": no private copy could be made in " +
                                          Utf8(folder) + " (" + SystemErrorText(error) + ")");
  }
  module_ = LoadLibraryW(path_.c_str());
  if (module_ == nullptr) {
    const DWORD error = GetLastError();
    std::string why = error == ERROR_BAD_EXE_FORMAT ? "it is not a 32-bit Windows library"
                      : error == ERROR_MOD_NOT_FOUND ? "a library it needs is missing"
                                                     : SystemErrorText(error);
    throw ToolFailure(kStatusLibrary, "cannot load the library " + named + ": " + why + " (error " +
                                          std::to_string(error) + ")");
  }
  // A Tidewire library has the host's entry points; a DLL without them is someone else's.
  if (GetProcAddress(module_, "GetInfos") == nullptr || GetProcAddress(module_, "Initialize") == nullptr) {
    // The destructor does not run for an object whose constructor throws, so the module must be
    // released here.
    FreeLibrary(module_);
    module_ = nullptr;
    throw ToolFailure(kStatusLibrary, "cannot use the library " + named +
                                          ": it is not a Tidewire library (it exports no GetInfos and Initialize)");
  }
  CaptureMessagesOf(module_);
  Heap& heap = LibraryHeap();
  // Starts the counts afresh and forgets the blocks of a library loaded before. The base must be
  // set before HookHeap, since Track subtracts it from the first call on.
  heap = Heap();
  heap.module_base = reinterpret_cast<uintptr_t>(module_);
  heap.module_path = path_;
  HookHeap(module_);
  Faults() = FileFaults();
  HookFiles(module_);
}

void CaptureMessagesOf(HMODULE module) {
  PatchImport(module, "user32.dll", "MessageBoxW", reinterpret_cast<void*>(&CaptureMessageBoxW));
  PatchImport(module, "user32.dll", "MessageBoxA", reinterpret_cast<void*>(&CaptureMessageBoxA));
  PatchImport(module, "kernel32.dll", "OutputDebugStringW", reinterpret_cast<void*>(&CaptureDebugW));
  PatchImport(module, "kernel32.dll", "OutputDebugStringA", reinterpret_cast<void*>(&CaptureDebugA));
}

Library::~Library() { Unload(); }

void Library::Unload() {
  // Faults are switched off first, so that the library's own unload code runs with a working heap
  // and files. The table of live blocks is kept, so leaks can be counted after the unload. A
  // second call finds no module and does nothing more.
  LibraryHeap().allocations_left = -1;
  LibraryHeap().fail_for_good = false;
  Faults().fault = FileFault::kNone;
  if (module_ != nullptr) {
    // The statically linked thread library takes a thread-local-storage index when
    // the library is loaded and never gives it back, not even at unload. A process
    // has about a thousand: the stand-in gives it back after the unload, so that a
    // test can load the library a thousand times.
    const uintptr_t tls_variable = FunctionsOfLibrary().Variable("__pthread_tls");
    DWORD index = TLS_OUT_OF_INDEXES;
    // Read while the module is still mapped, because the variable lies in its memory. If the
    // symbol is not found the index keeps its marker value and no slot is given back.
    if (tls_variable != 0) std::memcpy(&index, reinterpret_cast<const char*>(module_) + tls_variable, sizeof index);
    FreeLibrary(module_);
    if (index != TLS_OUT_OF_INDEXES) TlsFree(index);
  }
  module_ = nullptr;
}

void Library::FailAllocationsAfter(int successes) {
  FailAllocationAfter(successes);
  // Set after the call above, which clears it. A negative number turns the injection off and
  // leaves this false.
  LibraryHeap().fail_for_good = successes >= 0;
}

// 0 refuses the very next request, 3 lets three pass first, and a negative number refuses none.
// Blocks already live stay in the table.
void Library::FailAllocationAfter(int successes) {
  Heap& heap = LibraryHeap();
  heap.fail_for_good = false;
  heap.failed = false;
  heap.requests = 0;
  heap.allocations_left = successes;
}

// Files tracked under an earlier fault stay tracked and follow the new one. A file opened while no
// fault was set is not tracked, so set the fault before the library opens it.
void Library::InjectFileFault(const std::wstring& name_suffix, FileFault fault) {
  Faults().suffix = name_suffix;
  Faults().fault = fault;
  Faults().name_taken = false;
}

long LibraryAllocationRequests() { return LibraryHeap().requests; }
bool AllocationFailureInjected() { return LibraryHeap().failed; }


bool LibrarySymbolsKnown() { return !FunctionsOfLibrary().Empty(); }

std::string RefusedAllocationSite() {
  return AllocationFailureInjected() ? FunctionsOfLibrary().At(LibraryHeap().failed_caller) : std::string();
}

size_t LibraryLiveAllocations() {
  size_t n = 0;
  for (const auto& [address, block] : LibraryHeap().live) {
    // The block is judged by the function that allocated it, so the runtime's lasting state does
    // not count as a leak.
    if (!RuntimeState(FunctionsOfLibrary().At(block.caller))) ++n;
  }
  return n;
}

// Lists the blocks that LibraryLiveAllocations counts, separated by commas, in the form "24 bytes
// from Name (0x1234)". The order is that of a hash table and may differ between runs.
std::string LibraryLiveAllocationSizes() {
  std::string text;
  for (const auto& [address, block] : LibraryHeap().live) {
    const std::string function = FunctionsOfLibrary().At(block.caller);
    if (RuntimeState(function)) continue;
    char offset[16];
    std::snprintf(offset, sizeof offset, "0x%x", static_cast<unsigned>(block.caller));
    text += (text.empty() ? "" : ", ") + std::to_string(block.size) + " bytes from " + function + " (" +
            offset + ")";
  }
  return text;
}

FARPROC Library::Require(const char* name) const {
  // After Unload there is no module, and the request ends in the same exception as a missing
  // export.
  FARPROC proc = module_ != nullptr ? GetProcAddress(module_, name) : nullptr;
  if (proc == nullptr) {
    throw ToolFailure(kStatusLibrary, "cannot use the library " + Utf8(source_) + ": it does not export " + name);
  }
  return proc;
}

// ---- Files ----------------------------------------------------------------------------

TempFolder::TempFolder() {
  wchar_t base[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathW(MAX_PATH + 1, base);
  // When the buffer is too small the call answers the length it needs, so a larger value means
  // that base holds no path.
  if (length == 0 || length > MAX_PATH) {
    throw ToolFailure(kStatusUsage, "cannot find the temporary folder: TEMP and TMP name none that can be used");
  }
  std::wstring folder(base, length);
  while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  // Another process may hold a name (a folder left by an earlier run): only that is
  // worth another name, and only so many times.
  constexpr int kNamesTried = 100;
  // Goes on counting across objects, so folders of one process get different names; the process id
  // keeps those of other running processes apart.
  static unsigned counter = 0;
  // The root of a drive, such as C:\, keeps its separator above, so none is added there.
  const wchar_t* joiner = folder.back() == L'\\' || folder.back() == L'/' ? L"" : L"\\";
  DWORD error = ERROR_ALREADY_EXISTS;
  for (int attempt = 0; attempt < kNamesTried && error == ERROR_ALREADY_EXISTS; ++attempt) {
    wchar_t name[MAX_PATH * 2];
    swprintf(name, MAX_PATH * 2, L"%ls%lstw-%lu-%u", folder.c_str(), joiner, GetCurrentProcessId(), ++counter);
    if (CreateDirectoryW(name, nullptr)) {
      path_ = name;
      return;
    }
    error = GetLastError();
  }
  const std::string why = error == ERROR_ALREADY_EXISTS
                              ? std::to_string(kNamesTried) + " names were taken already"
                              : SystemErrorText(error);
  throw ToolFailure(kStatusUsage, "cannot make a private folder in the temporary folder " + Utf8(folder) + " (" +
                                      why + "); set TEMP and TMP to a folder that exists and can be written");
}

// Runs only when the constructor succeeded, so the path names a folder made here and is never
// empty.
TempFolder::~TempFolder() { RemoveTree(path_); }

bool WriteBytes(const std::wstring& path, const std::string& bytes) {
  MakeFolders(FolderOf(path));
  FILE* f = _wfopen(path.c_str(), L"wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The close comes first in the condition, so it happens even after a failed write; it also
  // reports data that could not be stored when the buffer was emptied.
  return std::fclose(f) == 0 && ok;
}

std::string SystemErrorText(unsigned long error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return "the file does not exist";
    case ERROR_PATH_NOT_FOUND:
      return "the folder does not exist";
    case ERROR_ACCESS_DENIED:
      return "access denied";
    case ERROR_WRITE_PROTECT:
      return "the disk is write-protected";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return "the disk is full";
    case ERROR_SHARING_VIOLATION:
      return "another program has the file open";
    case ERROR_INVALID_NAME:
      return "the name is not valid";
    default:
      return "system error " + std::to_string(error);
  }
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
    // Cleared before closing, so the destructor does not close the same handle again, even when
    // this close fails.
    h = INVALID_HANDLE_VALUE;
    return CloseHandle(open) != 0;
  }
};

// Writes every byte of `bytes` to `h`; on failure `why` says how far it came.
bool WriteAll(HANDLE h, const std::string& bytes, std::string* why) {
  // Counts the bytes really taken, so a short write simply goes on from there. 2.5 MiB go out as
  // pieces of 1, 1 and 0.5 MiB; with no bytes at all it succeeds without writing.
  size_t done = 0;
  while (done < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
    DWORD written = 0;
    // A write that succeeds but takes nothing counts as a failure; otherwise the loop would never
    // end.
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
  // A bare file name has no folder part and means the current folder, which is taken to exist.
  const DWORD attributes = folder.empty() ? FILE_ATTRIBUTE_DIRECTORY : GetFileAttributesW(folder.c_str());
  if (error == ERROR_PATH_NOT_FOUND || attributes == INVALID_FILE_ATTRIBUTES) {
    return "cannot write " + Utf8(path) + ": the folder " + f + " does not exist";
  }
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return "cannot write " + Utf8(path) + ": " + f + " is a file, not a folder";
  }
  if (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT) {
    return "cannot write " + Utf8(path) + ": the folder " + f + " cannot be written (" + SystemErrorText(error) + ")";
  }
  return "cannot write " + Utf8(path) + ": " + SystemErrorText(error);
}
}  // namespace

bool SaveFileChecked(const std::wstring& path, const std::string& bytes, std::string* error) {
  // The text doubles as the result: each step below that fails fills it, and an empty one at the
  // end means success.
  error->clear();
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    *error = "cannot write " + Utf8(path) + ": it is a folder";
    return false;
  }
  // What is there already: a device is written in place, a file is replaced. (A
  // device may have no attributes to show, so it is opened whatever they say.)
  bool device = false;
  {
    // Opened for reading: a handle without any access may not reach the device itself.
    Handle probe{CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, 0, nullptr)};
    // Some devices can be written but not read, so a refused read is followed by a try for
    // writing.
    if (probe.h == INVALID_HANDLE_VALUE) {
      probe.h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
    }
    // A path that leads to nothing yet cannot be opened and is treated as a file to be made. The
    // probe is closed at the end of this block, before the real work starts.
    device = probe.h != INVALID_HANDLE_VALUE && GetFileType(probe.h) != FILE_TYPE_DISK;
  }
  if (device) {
    Handle out{CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           0, nullptr)};
    std::string why;
    if (out.h == INVALID_HANDLE_VALUE) {
      *error = "cannot write " + Utf8(path) + ": " + SystemErrorText(GetLastError());
    } else if (!WriteAll(out.h, bytes, &why)) {
      *error = "cannot write " + Utf8(path) + ": " + why;
    } else if (!out.Close()) {
      *error = "cannot write " + Utf8(path) + ": closing it failed (" + SystemErrorText(GetLastError()) + ")";
    }
    return error->empty();
  }

  // A new file beside the old one, under a name no other file has (it is made new,
  // never opened if it exists), which replaces the old one only when it is whole.
  std::wstring part;
  Handle out;
  DWORD made_error = ERROR_ALREADY_EXISTS;
  for (unsigned k = 0; k < 100 && made_error == ERROR_ALREADY_EXISTS; ++k) {
    part = path + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(k) + L".part";
    // Made in the same folder as the target, so that the move at the end stays on one disk. No
    // sharing is allowed, so no other program can open it half written.
    out.h = CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    made_error = out.h == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
  }
  if (out.h == INVALID_HANDLE_VALUE) {
    *error = CannotMake(path, made_error);
    return false;
  }
  std::string why;
  // Each step runs only if the one before it succeeded. The handle must be closed before the move,
  // since it shares the file with nobody, not even for renaming.
  if (!WriteAll(out.h, bytes, &why)) {
    *error = "cannot write " + Utf8(path) + ": " + why;
  } else if (!FlushFileBuffers(out.h)) {
    *error = "cannot write " + Utf8(path) + ": its data could not be flushed to the disk (" +
             SystemErrorText(GetLastError()) + ")";
  } else if (!out.Close()) {
    *error = "cannot write " + Utf8(path) + ": closing it failed (" + SystemErrorText(GetLastError()) + ")";
  } else {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    const bool measured = GetFileAttributesExW(part.c_str(), GetFileExInfoStandard, &data) != 0;
    // Widened before the shift, which would otherwise lose the high half: high 1 and low 5 make
    // 4294967301.
    const ULONGLONG size = (ULONGLONG{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    if (!measured || size != bytes.size()) {
      *error = "cannot write " + Utf8(path) + ": " + std::to_string(bytes.size()) + " bytes were written, but " +
               (measured ? "the file holds " + std::to_string(size) : std::string("its size cannot be read"));
    } else if (!MoveFileExW(part.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      *error = "cannot write " + Utf8(path) + ": the new file could not take its place (" +
               SystemErrorText(GetLastError()) + ")";
    }
  }
  if (!error->empty()) {
    // Still open if writing or flushing failed, and an open handle without sharing would keep the
    // file from being deleted. After a failed Close the handle is already cleared.
    if (out.h != INVALID_HANDLE_VALUE) out.Close();
    DeleteFileW(part.c_str());
  }
  return error->empty();
}

bool ReadBytes(const std::wstring& path, std::string* bytes) {
  FILE* f = _wfopen(path.c_str(), L"rb");
  if (f == nullptr) return false;
  // Emptied only once the file is open, so a file that cannot be opened leaves the caller's string
  // as it was.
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
  // Works upwards until a folder exists, then creates downwards: with only C:\a there, C:\a\b\c
  // makes b and then c. A parent that could not be made shows in the result of the last call.
  if (!parent.empty() && parent != path) MakeFolders(parent);
  return CreateDirectoryW(path.c_str(), nullptr) != 0;
}

void RemoveTree(const std::wstring& path) {
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = entry.cFileName;
      // These two entries stand for the folder itself and its parent; following them would never
      // end or would delete outside the tree.
      if (name == L"." || name == L"..") continue;
      const std::wstring child = path + L"\\" + name;
      // A file marked read-only cannot be deleted until the mark is gone.
      SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
      // A folder that is a link or mount point is removed as an entry of its own, never entered,
      // so what it points to stays.
      if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
          !(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        RemoveTree(child);
      } else if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveDirectoryW(child.c_str());
      } else {
        DeleteFileW(child.c_str());
      }
    } while (FindNextFileW(find, &entry));
    // Closed before the folder is removed, as an open search keeps the folder in use.
    FindClose(find);
  }
  RemoveDirectoryW(path.c_str());
}

std::wstring FolderOf(const std::wstring& path) {
  const size_t sep = path.find_last_of(L"\\/");
  return sep == std::wstring::npos ? std::wstring() : path.substr(0, sep);
}

std::string Utf8(const std::wstring& text) {
  // The first call only measures, the second fills. The length is passed in, so no closing zero is
  // counted and zeros inside the text survive. Empty text measures 0 and skips the second call.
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
  // Measures and fills like Utf8, in the other direction; n counts wide characters here, so the
  // two bytes of an accented letter such as é become one.
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) {
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  }
  return out;
}

}  // namespace standin
