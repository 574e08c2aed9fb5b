// Reading and writing plain values at a byte offset of a record, block or table that
// the host and the library share, whatever the alignment of the address: the host
// lays these out byte for byte, and a field need not fall on its type's alignment.
#pragma once

#include <cstddef>
#include <cstring>

namespace tw {

// The value of type T at `offset` bytes from `base`.
template <typename T>
T At(const void* base, size_t offset) {
  T value;
  std::memcpy(&value, static_cast<const unsigned char*>(base) + offset, sizeof value);
  return value;
}

// Writes `value` at `offset` bytes from `base`.
template <typename T>
void WriteAt(void* base, size_t offset, T value) {
  std::memcpy(static_cast<unsigned char*>(base) + offset, &value, sizeof value);
}

}  // namespace tw
