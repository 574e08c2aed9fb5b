// The host's property-definition record. The host reads an array of these straight
// from memory (the last record all zero), so the layout is fixed: six 32-bit fields,
// 24 bytes, nothing between them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tw {

inline constexpr int32_t FirstPropertyID = 0x80000;
inline constexpr int32_t kFolderEndID = 0x7FFFF;
inline constexpr int32_t kFolderEndTypeCode = 3;
inline constexpr int32_t kTypeCodeBase = 1000;      // type code = 1000 + type number
inline constexpr int32_t kCustomTypeCodeBase = 27;  // custom: 27 + position

// The position in "Properties" that a property sheet item's ID names:
// (ID - FirstPropertyID) mod 1000 in unsigned 32-bit arithmetic.
inline constexpr uint32_t PositionFromPropertyID(int32_t id) {
  return (static_cast<uint32_t>(id) - static_cast<uint32_t>(FirstPropertyID)) % 1000u;
}

// Option bits.
enum PropOption : uint32_t {
  kPropCheckbox = 0x1,
  kPropBold = 0x2,
  kPropHasCreateParam = 0x4,
  kPropRemovable = 0x8,
  kPropRenameable = 0x10,
  kPropMoveable = 0x20,
  kPropList = 0x40,
  kPropSingleSelect = 0x80,
  kPropPassword = 0x10000,
  kPropLowerCase = 0x20000,
  kPropUpperCase = 0x40000,
};

// Every field is 32 bits wide on the 32-bit target, so natural alignment already
// leaves no gaps; the assertions below hold the layout.
struct PropData {
  int32_t ID;
  const char16_t* Title;  // zero-terminated wide text, or null
  const char16_t* Info;   // zero-terminated wide text, or null
  int32_t TypeCode;
  uint32_t Options;
  uintptr_t CreateParam;  // a value or the address of a block, per type
};

#if defined(__i386__)
static_assert(sizeof(PropData) == 24);
static_assert(offsetof(PropData, ID) == 0);
static_assert(offsetof(PropData, Title) == 4);
static_assert(offsetof(PropData, Info) == 8);
static_assert(offsetof(PropData, TypeCode) == 12);
static_assert(offsetof(PropData, Options) == 16);
static_assert(offsetof(PropData, CreateParam) == 20);
#endif

}  // namespace tw
