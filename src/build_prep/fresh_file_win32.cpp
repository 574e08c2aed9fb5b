// Writing a file whole or not at all.
#include "build_prep/fresh_file_win32.h"

#include <cstring>

#include "host/wide.h"

namespace tw::build {

namespace {

// How many fresh names are tried when the one made is taken already.
constexpr int kNameAttempts = 8;
// The most one WriteFile call is given; the loop goes on until every byte is written.
constexpr DWORD kMostPerWrite = 1u << 20;

}  // namespace

bool CreateFreshFile(const char16_t* where, size_t length, char16_t* name, Handle* file,
                     uint32_t salt) {
  std::memcpy(name, where, length * sizeof(char16_t));
  const DWORD seed = (GetCurrentProcessId() * 2654435761u ^ GetTickCount()) + salt * 0x01000193u;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    char16_t* c = name + length;
    *c++ = u'.';
    *c++ = u't';
    *c++ = u'w';
    DWORD value = seed + static_cast<DWORD>(attempt) * 0x9E3779B9u;
    for (int digit = 7; digit >= 0; --digit, value >>= 4)
      c[digit] = u"0123456789abcdef"[value & 0xF];
    c += 8;
    std::memcpy(c, u".tmp", sizeof u".tmp");  // with its terminator
    file->Reset(CreateFileW(AsWide(name), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file->Open()) return true;
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}

bool WriteAll(HANDLE file, const void* data, size_t size) {
  const char* at = static_cast<const char*>(data);
  size_t left = size;
  while (left > 0) {
    const DWORD asked = left < kMostPerWrite ? static_cast<DWORD>(left) : kMostPerWrite;
    DWORD written = 0;
    // A write that stores nothing and calls it success would loop for ever: it fails.
    if (WriteFile(file, at, asked, &written, nullptr) == 0 || written == 0 || written > asked)
      return false;
    at += written;
    left -= written;
  }
  return true;
}

bool FlushAndCheckSize(HANDLE file, uint64_t size) {
  if (FlushFileBuffers(file) == 0) return false;
  LARGE_INTEGER held;
  return GetFileSizeEx(file, &held) != 0 && static_cast<uint64_t>(held.QuadPart) == size;
}

bool WriteWhole(HANDLE file, const void* data, size_t size) {
  return WriteAll(file, data, size) && FlushAndCheckSize(file, size);
}

}  // namespace tw::build
