// Loading Tidewire.mfx as the host does: a private copy loaded with LoadLibraryW, its
// message boxes and debugger output captured, its exports found by name.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "tool_failure.h"

namespace standin {

// The freshly built Tidewire.mfx: beside the running program.
std::wstring BuiltLibraryPath();

// What the library's file operations meet; defined with the fault injection (faults.h).
enum class FileFault;

class Library {
 public:
  // Copies `source` (default: the built library) into `folder` under `file_name` and
  // loads that copy (or loads `source` in place when it is that file), with its
  // message boxes and debugger output captured. Throws ToolFailure (kStatusLibrary),
  // naming `source`, when the file cannot be copied or loaded (missing, not a 32-bit
  // DLL) or is not a Tidewire library (it has none of the library's exports), and
  // ToolFailure (kStatusUsage), naming `folder` and the cause, when the private copy
  // cannot be written there (a full disk).
  explicit Library(const std::wstring& folder, const std::wstring& file_name = L"Tidewire.mfx",
                   const std::wstring& source = BuiltLibraryPath());
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  HMODULE Handle() const { return module_; }
  const std::wstring& Path() const { return path_; }

  // The fault injection below is defined in faults.cpp, which only the programs that
  // test the library link (the shipped checker does not).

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

// What else is done to every library the stand-in loads: `loaded` runs just after a
// library is loaded and its messages captured, `unloading` just before a library is
// unloaded (and whenever a Library goes away). The fault injection and heap hooks
// register here when they are linked into a program; a program without them loads
// the library with its messages captured and nothing more.
struct LibraryWatcher {
  void (*loaded)(HMODULE module);
  void (*unloading)();
};
void WatchLibraries(const LibraryWatcher& watcher);

// Whether the library file last loaded carries the symbol table that tells its
// functions (and the runtime's) apart.
bool LibrarySymbolsKnown();
// The function of the library file last loaded that holds `offset` (from its image
// base), "?" before the first one, or "outside the library" for an offset that is not
// in its image at all.
std::string LibraryFunctionAt(uintptr_t offset);

}  // namespace standin
