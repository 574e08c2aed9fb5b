// Reading what the library laid out in memory: records, blocks and tables the host
// reads by byte offset, whatever the alignment of the address. Shared by the
// stand-in, the Windows tests and the memory check.
#pragma once

#include <cstddef>
#include <cstring>

namespace standin {

// The value of type T at `offset` bytes from `base`.
template <typename T>
T At(const void* base, size_t offset) {
  T value;
  std::memcpy(&value, static_cast<const unsigned char*>(base) + offset, sizeof value);
  return value;
}

}  // namespace standin
