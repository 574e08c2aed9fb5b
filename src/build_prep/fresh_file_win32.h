// Writing a file whole or not at all: a new file under a name no file had, every byte
// written and checked, which then takes the old file's place in one rename (Windows only).
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace tw::build {

// A handle closed once, by Close (whose result counts) or else when it goes away.
class Handle {
 public:
  explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
  ~Handle() { Close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE Get() const { return h_; }
  bool Open() const { return h_ != INVALID_HANDLE_VALUE; }
  void Reset(HANDLE h) {
    Close();
    h_ = h;
  }
  // Gives the handle up without closing it: whoever takes it closes it.
  HANDLE Release() {
    const HANDLE h = h_;
    h_ = INVALID_HANDLE_VALUE;
    return h;
  }
  bool Close() {
    if (!Open()) return true;
    const bool closed = CloseHandle(h_) != 0;
    h_ = INVALID_HANDLE_VALUE;
    return closed;
  }

 private:
  HANDLE h_;
};

// What CreateFreshFile appends to the place it is given: ".tw", eight hex digits and
// ".tmp".
inline constexpr size_t kFreshNameSuffix = 3 + 8 + 4;

// A new file at `where` (`length` characters) followed by a fresh suffix, its path in
// `name` (room for `length` + kFreshNameSuffix + 1 characters), opened for writing and
// shared with no one. CREATE_NEW never opens an existing file, so a user's own file is
// never taken; only a name that is taken already makes another name be tried. A caller
// that keeps several fresh files of one folder open at once gives each a different
// `salt`, so that their first names differ.
bool CreateFreshFile(const char16_t* where, size_t length, char16_t* name, Handle* file,
                     uint32_t salt = 0);

// Writes every byte of `data` to `file`: each WriteFile's result is checked, and one
// that stores nothing counts as a failure.
bool WriteAll(HANDLE file, const void* data, size_t size);

// Flushes `file` to the disk and checks that it holds `size` bytes.
bool FlushAndCheckSize(HANDLE file, uint64_t size);

// WriteAll, then FlushAndCheckSize: each step's failure is seen, none is taken on trust.
bool WriteWhole(HANDLE file, const void* data, size_t size);

}  // namespace tw::build
