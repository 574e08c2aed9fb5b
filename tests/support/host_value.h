// Value objects as the host sees them: the library's objects called through their
// table slots with thiscall, and the host's own objects as hand-built tables.
#pragma once

#include <cstdint>
#include <cstring>

#include "host/abi.h"
#include "host/at.h"

namespace twtest {

// The value objects' table, slot by slot, as the host calls it.
using DestroySlot = void*(TW_THISCALL*)(void*, uint32_t);
using DisposeSlot = void(TW_THISCALL*)(void*);
using DuplicateSlot = void*(TW_THISCALL*)(void*);
using SameValueSlot = int32_t(TW_THISCALL*)(void*, void*);
using ClassTagSlot = uint32_t(TW_THISCALL*)(void*);
using CopyValueToSlot = int32_t(TW_THISCALL*)(void*, void*);

template <typename Fn>
Fn Slot(void* object, int k) {
  void* const* table = tw::At<void* const*>(object, 0);
  return reinterpret_cast<Fn>(table[k]);
}

constexpr uint32_t kSTRW = 0x53545257, kSTRA = 0x53545241, kDATA = 0x44415441, kINT = 0x494E5420,
                   kDWRD = 0x44575244, kFLOT = 0x464C4F54, kINT2 = 0x494E5432, kDBLE = 0x44424C45,
                   kSIZE = 0x53495A45;

// A value object of the host's: a raw table whose slot 4 answers the class tag, and
// 16 bytes of object whose first four hold the table's address.
template <uint32_t Tag>
uint32_t TW_THISCALL TagOf(void*) {
  return Tag;
}

class HostValue {
 public:
  template <uint32_t Tag>
  static HostValue* Make() {
    auto* v = new HostValue();
    v->table_[4] = reinterpret_cast<void*>(&TagOf<Tag>);
    return v;
  }
  template <typename T>
  HostValue* Put(size_t offset, T value) {
    std::memcpy(bytes_ + offset, &value, sizeof value);
    return this;
  }
  void* Get() { return bytes_; }

 private:
  HostValue() {
    void* table = table_;
    std::memcpy(bytes_, &table, sizeof table);
  }
  void* table_[6] = {};
  alignas(4) unsigned char bytes_[16] = {};
};

}  // namespace twtest
