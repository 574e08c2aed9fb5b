// The host stand-in: plays the part of the host application for Tidewire.mfx.
//
// It loads a copy of the library with LoadLibraryW, offers it a services block with
// the fields at the host's offsets, a general-purpose function that records every
// call and really resizes edit data, and sees every message box and debugger-output
// line of the library (its imports of those calls are replaced, so nothing is shown).
// Both the tests and the tidewire-host program use it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace standin {

// ---- Failures that end a program -------------------------------------------------------

// The exit statuses of the programs built on the stand-in, beside 0 (clean) and 1
// (warnings, or a command that could not do its work), 3 (structure differs).
inline constexpr int kStatusUsage = 2;    // a wrong command line, or nothing to work in
inline constexpr int kStatusLibrary = 4;  // the library cannot be loaded or is not ours

// A failure after which a program cannot go on: its message names what failed (the
// user's file or folder) and `Status()` is the program's exit status. The programs
// catch it in their main function, after every object on the way has been destroyed,
// so that private folders and copies are removed on that path too.
class ToolFailure : public std::runtime_error {
 public:
  ToolFailure(int status, const std::string& message) : std::runtime_error(message), status_(status) {}
  int Status() const { return status_; }

 private:
  int status_;
};

// A few words for a system error code: "the file does not exist", "access denied"...
std::string SystemErrorText(unsigned long error);

// ---- What the library shows -------------------------------------------------------

struct Message {
  std::wstring text;
  std::wstring caption;
  UINT style;
};

std::vector<Message>& Messages();
// Captures the message boxes and debugger output of `module` (any module of this
// process that imports them), as Library does for the loaded Tidewire.mfx.
void CaptureMessagesOf(HMODULE module);
std::vector<std::string>& DebugOutput();  // each debugger-output call, as UTF-8
void ClearCaptures();

// ---- The host's services block --------------------------------------------------

struct GeneralCall {
  void* edit_data;
  int32_t code;
  uintptr_t a, b, c;
};

// Byte offsets of the services block's fields, as the host lays them out.
enum HostOffset : size_t {
  kOffApplication = 4,
  kOffEditorWindow = 12,
  kOffImageFilter = 40,
  kOffVersionQuery = 336,
  kOffGeneralFunction = 340,
  kHostBlockSize = 512,
};

class HostServicesBlock {
 public:
  HostServicesBlock();
  ~HostServicesBlock();
  HostServicesBlock(const HostServicesBlock&) = delete;
  HostServicesBlock& operator=(const HostServicesBlock&) = delete;

  void* Get() { return bytes_; }

  // The word the version query answers: build in bits 0-11, version in 16-31.
  static constexpr uint32_t kCompatibleVersion = 0x02000000u | 294u;
  void SetVersionWord(uint32_t word);
  void RemoveVersionQuery();
  void SetApplication(void* application);
  void SetEditorWindow(HWND window);
  void SetImageFilter(uintptr_t filter);

  // Every call of the general-purpose function, in order.
  std::vector<GeneralCall> calls;
  // When true, function code 5 (resize the edit data) answers null.
  bool refuse_resize = false;
  // The block that the last granted resize answered, as the host itself knows it.
  void* resized = nullptr;

 private:
  alignas(8) unsigned char bytes_[kHostBlockSize];
};

// ---- Edit data the host owns ------------------------------------------------------

// A zero-filled edit-data block of `size` bytes (the first 20 are the host's header).
void* NewEditData(size_t size);
// The size of a block made by NewEditData or by a resize through the general function.
size_t EditDataSize(const void* block);
void FreeEditData(void* block);

// ---- The library ------------------------------------------------------------------

// The freshly built Tidewire.mfx: beside the running program.
std::wstring BuiltLibraryPath();

// ---- The library's heap and files -------------------------------------------------

// Every Library replaces its module's imports of malloc, calloc, realloc, _strdup and
// free, so the stand-in sees the library's own heap from its load on.

// Allocations the library asked for since the last FailAllocationAfter (or its load),
// failed ones included.
long LibraryAllocationRequests();
// Blocks the library allocated since its load and has not freed, leaving out the
// statically linked runtime's own thread and exception state (made at the first
// exception, kept until the process ends). Still counted after the library is
// unloaded, to see what the unload leaves behind.
size_t LibraryLiveAllocations();
// Their sizes and the library functions that allocated them, for messages.
std::string LibraryLiveAllocationSizes();
// Whether the failure armed by FailAllocationAfter has been injected, and the library
// function whose allocation was refused (for messages).
bool AllocationFailureInjected();
std::string RefusedAllocationSite();
// Whether the library file carries the symbol table that tells its functions (and the
// runtime's) apart.
bool LibrarySymbolsKnown();

// What the library's file operations meet (see Library::InjectFileFault).
enum class FileFault {
  kNone,
  kCannotOpen,  // opening fails with "access denied"; the file stays as it is
  kVanishes,    // the file is deleted just before it is opened
  kShrinks,     // the file loses its second half just after its length is measured
  kReadsShort,  // a read delivers half of what was asked
  kWriteFails,  // a write (fwrite or WriteFile) stores half of what was given and reports failure (disk full)
  kGrows,       // another program appends kAppendedLine just after the length is measured
  // Faults of a file written through Win32 handles (WriteFile and what follows it):
  kWriteShort,    // the first write stores half and says so; later ones store nothing and succeed
  kFlushFails,    // FlushFileBuffers fails (disk full)
  kCloseFails,    // CloseHandle closes the handle but reports failure (disk full)
  kRenameFails,   // MoveFileExW to or from the file fails (access denied) and moves nothing
  kSizeDiffers,   // GetFileSizeEx tells one byte less than the file holds
  kNameTaken,     // the first new file made with CREATE_NEW finds its name taken (file exists)
};

// What FileFault::kGrows appends.
inline constexpr char kAppendedLine[] = "\n// appended by another program\n";

class Library {
 public:
  // Copies `source` (default: the built library) into `folder` under `file_name` and
  // loads that copy (or loads `source` in place when it is that file), with its
  // message boxes and debugger output captured. Throws ToolFailure (kStatusLibrary),
  // naming `source`, when the file cannot be copied or loaded (missing, not a 32-bit
  // DLL) or is not a Tidewire library (it has none of the library's exports).
  explicit Library(const std::wstring& folder, const std::wstring& file_name = L"Tidewire.mfx",
                   const std::wstring& source = BuiltLibraryPath());
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  HMODULE Handle() const { return module_; }
  const std::wstring& Path() const { return path_; }

  // Of the library's allocations from now on (malloc, calloc, realloc, _strdup), the
  // one after `successes` successful ones fails; a negative count injects no failure.
  void FailAllocationAfter(int successes);
  // The same, but every allocation after the failed one fails too (memory has run
  // out for good). Code that throws on failure may then die inside the C++ runtime,
  // which itself needs memory to report the failure.
  void FailAllocationsAfter(int successes);

  // Makes the library's next file operations on files whose path ends with
  // `name_suffix` (case-insensitive) fail as `fault` says; FileFault::kNone ends it.
  void InjectFileFault(const std::wstring& name_suffix, FileFault fault);

  // Unloads the library now (the destructor then does nothing more), so that what
  // the unload leaves on the heap can be counted.
  void Unload();

  // An export by name; throws ToolFailure (kStatusLibrary) when it is missing.
  template <typename Fn>
  Fn Get(const char* name) const {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(Require(name)));
  }

 private:
  FARPROC Require(const char* name) const;
  HMODULE module_ = nullptr;
  std::wstring path_;
  std::wstring source_;  // the file the user named (path_ may be a private copy)
};

// ---- Files --------------------------------------------------------------------------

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
// device) is written in place. On failure `error` says what failed, naming the file, or
// its folder when that is missing or cannot be written.
bool SaveFileChecked(const std::wstring& path, const std::string& bytes, std::string* error);
bool ReadBytes(const std::wstring& path, std::string* bytes);
bool MakeFolders(const std::wstring& path);  // creates every missing folder on the path
void RemoveTree(const std::wstring& path);
std::wstring FolderOf(const std::wstring& path);

std::string Utf8(const std::wstring& text);
std::wstring Wide(const std::string& utf8);

}  // namespace standin
