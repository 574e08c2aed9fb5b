// The value objects in which property values travel between the host and the
// library. The host calls them through their table of operations with thiscall,
// slot k being the k-th 4-byte entry, so the table is laid out by hand here rather
// than left to the compiler's virtual layout:
//   0 destructor (one flags word; bit 0 also frees the object's memory)
//   1 Dispose  2 Duplicate  3 SameValue(other)  4 ClassTag  5 CopyValueTo(destination)
// Objects are made with the library's own allocator (malloc) and released by Dispose.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/abi.h"

namespace tw {

struct Prop;

// Class tags: four characters, the first in the most significant byte.
constexpr uint32_t ClassTagOf(const char (&chars)[5]) {
  return uint32_t(uint8_t(chars[0])) << 24 | uint32_t(uint8_t(chars[1])) << 16 |
         uint32_t(uint8_t(chars[2])) << 8 | uint32_t(uint8_t(chars[3]));
}
inline constexpr uint32_t kTagSTRW = ClassTagOf("STRW");
inline constexpr uint32_t kTagSTRA = ClassTagOf("STRA");
inline constexpr uint32_t kTagDATA = ClassTagOf("DATA");
inline constexpr uint32_t kTagINT = ClassTagOf("INT ");
inline constexpr uint32_t kTagDWRD = ClassTagOf("DWRD");
inline constexpr uint32_t kTagFLOT = ClassTagOf("FLOT");
inline constexpr uint32_t kTagINT2 = ClassTagOf("INT2");
inline constexpr uint32_t kTagDBLE = ClassTagOf("DBLE");
inline constexpr uint32_t kTagSIZE = ClassTagOf("SIZE");

struct PropOperations {
  void*(TW_THISCALL* Destroy)(Prop* self, uint32_t flags);
  void(TW_THISCALL* Dispose)(Prop* self);
  Prop*(TW_THISCALL* Duplicate)(Prop* self);
  int32_t(TW_THISCALL* SameValue)(Prop* self, Prop* other);
  uint32_t(TW_THISCALL* ClassTag)(Prop* self);
  int32_t(TW_THISCALL* CopyValueTo)(Prop* self, Prop* destination);
};

// The base: every value object, the host's included, starts with its table.
struct Prop {
  const PropOperations* operations;
};

struct Prop_UInt {
  const PropOperations* operations;
  uint32_t Value;
};

struct Prop_WStr {
  const PropOperations* operations;
  uint32_t Word;   // 0 in the objects made here and never read; CopyValueTo copies nothing
  char16_t* Text;  // zero-terminated, owned by the object; may be null
};

#if defined(__i386__)
static_assert(offsetof(PropOperations, Destroy) == 0);
static_assert(offsetof(PropOperations, Dispose) == 4);
static_assert(offsetof(PropOperations, Duplicate) == 8);
static_assert(offsetof(PropOperations, SameValue) == 12);
static_assert(offsetof(PropOperations, ClassTag) == 16);
static_assert(offsetof(PropOperations, CopyValueTo) == 20);
static_assert(offsetof(Prop_UInt, Value) == 4 && sizeof(Prop_UInt) == 8);
static_assert(offsetof(Prop_WStr, Word) == 4 && offsetof(Prop_WStr, Text) == 8);
static_assert(sizeof(Prop_WStr) == 12);
#endif

// New objects, or null when memory runs out. A null text counts as the empty text.
Prop_UInt* NewPropUInt(uint32_t value);
Prop_WStr* NewPropWStr(const char16_t* text);
Prop_WStr* NewPropWStr(const std::u16string& text);

// The tag of any value object, the host's included, asked through slot 4.
uint32_t ClassTagOfObject(const void* object);

}  // namespace tw
