// Fault injection for the tests: the library's heap and files seen through its imports.
//
// Linked into a program (the tests, the stand-in program, the checks of bench/), it
// replaces every loaded library's imports of malloc, calloc, realloc, _strdup and free,
// so that the stand-in sees the library's own heap from its load on, and its imports of
// the file calls, so that Library::InjectFileFault can make them fail. Which imports are
// replaced is one table (FaultHooks). The shipped checker does not link it.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "library.h"

namespace standin {

// One import the fault injection replaces in every library loaded: `function` of
// `dll` (case-insensitive) is sent to `replacement`.
struct ImportHook {
  const char* dll;
  const char* function;
  void* replacement;
};
// All of them: the heap calls and the file calls that the faults below can fail.
std::span<const ImportHook> FaultHooks();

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

// What the library's file operations meet (see Library::InjectFileFault).
enum class FileFault {
  kNone,
  kCannotOpen,  // opening fails with "access denied"; the file stays as it is
  kVanishes,    // the file is deleted just before it is opened
  kShrinks,     // the file loses its second half just after its length is measured
  kReadsShort,  // a read delivers half of what was asked
  kWriteFails,  // a write (fwrite or WriteFile) stores half of what was given and reports failure
                // (disk full)
  kGrows,       // another program appends kAppendedLine just after the length is measured
  // Faults of a file written through Win32 handles (WriteFile and what follows it):
  kWriteShort,      // the first write stores half and says so; later ones store nothing and succeed
  kFlushFails,      // FlushFileBuffers fails (disk full)
  kCloseFails,      // CloseHandle closes the handle but reports failure (disk full)
  kRenameFails,     // MoveFileExW to or from the file fails (access denied) and moves nothing
  kSizeDiffers,     // GetFileSizeEx tells one byte less than the file holds
  kNameTaken,       // just before the first file is made (any disposition but OPEN_EXISTING),
                    // another program makes a real file of that name holding kTakenNameBytes
  kAttributesFail,  // GetFileAttributesW and SetFileAttributesW of the file fail (access denied)
  kDeleteFails,     // DeleteFileW of the file fails (access denied) and deletes nothing
  kSecurityFails,   // GetFileSecurityW and SetFileSecurityW fail (access denied)
  kOwnerRefused,    // SetFileSecurityW refuses to give an owner (as for a user without the
                    // right to make a file another's); the access list alone is taken
};

// A file call of the library, as the stand-in saw it through its imports: each call
// that failed, with the cause the library met (it tells nobody), and, with error 0, each
// new file it made (CREATE_NEW) and each rename that succeeded: what it wrote itself.
struct LibraryFileCall {
  std::string call;     // the function, "CreateFileW" for instance; SetFileSecurityW
                        // with what it was to give: "(owner, group, access list)" or
                        // "(access list)"
  std::wstring path;    // the file it named (a rename: its new name); for a handle's
                        // calls, the path the handle was opened with
  unsigned long error;  // what GetLastError gave after it; 0 for a new file or a rename
};
// The library's file calls as above since its load or the last ForgetLibraryFileCalls,
// in order (injected faults included).
std::vector<LibraryFileCall> LibraryFileCalls();
void ForgetLibraryFileCalls();

// What FileFault::kGrows appends.
inline constexpr char kAppendedLine[] = "\n// appended by another program\n";
// What the file of FileFault::kNameTaken holds.
inline constexpr char kTakenNameBytes[] = "another program's file\n";

}  // namespace standin
