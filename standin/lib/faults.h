// Fault injection for the tests: the library's heap and files seen through its imports.
//
// Linked into a program (the tests, the stand-in program, the checks of bench/), it
// replaces every loaded library's imports of malloc, calloc, realloc, _strdup and free,
// so that the stand-in sees the library's own heap from its load on, and its imports of
// the file calls, so that Library::InjectFileFault can make them fail. The shipped
// checker does not link it.
#pragma once

#include <cstddef>
#include <string>

#include "library.h"

namespace standin {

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
  kWriteShort,   // the first write stores half and says so; later ones store nothing and succeed
  kFlushFails,   // FlushFileBuffers fails (disk full)
  kCloseFails,   // CloseHandle closes the handle but reports failure (disk full)
  kRenameFails,  // MoveFileExW to or from the file fails (access denied) and moves nothing
  kSizeDiffers,  // GetFileSizeEx tells one byte less than the file holds
  kNameTaken,    // just before the first file is made (any disposition but OPEN_EXISTING),
                 // another program makes a real file of that name holding kTakenNameBytes
};

// What FileFault::kGrows appends.
inline constexpr char kAppendedLine[] = "\n// appended by another program\n";
// What the file of FileFault::kNameTaken holds.
inline constexpr char kTakenNameBytes[] = "another program's file\n";

}  // namespace standin
