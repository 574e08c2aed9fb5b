// The per-ACE record the host reads straight from memory.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tw {

#pragma pack(push, 1)
struct ACEInfo {
  uint16_t FloatFlags;   // bit i: parameter i is a floating-point number (not seen by the host)
  int16_t Code;          // the host's view starts here
  uint16_t Flags;
  int16_t ParamCount;
  // Followed by ParamCount type codes, then ParamCount reserved zero words.
};
#pragma pack(pop)
static_assert(offsetof(ACEInfo, FloatFlags) == 0);
static_assert(offsetof(ACEInfo, Code) == 2);
static_assert(offsetof(ACEInfo, Flags) == 4);
static_assert(offsetof(ACEInfo, ParamCount) == 6);
static_assert(sizeof(ACEInfo) == 8);

inline constexpr int kMaxAceParameters = 16;
// The type codes that follow the fixed part of the record.
inline uint16_t* ParamTypes(ACEInfo* info) {
  return reinterpret_cast<uint16_t*>(reinterpret_cast<unsigned char*>(info) + sizeof(ACEInfo));
}
inline const uint16_t* ParamTypes(const ACEInfo* info) {
  return reinterpret_cast<const uint16_t*>(reinterpret_cast<const unsigned char*>(info) + sizeof(ACEInfo));
}

inline constexpr size_t AceInfoSize(int param_count) { return 8 + 4 * static_cast<size_t>(param_count); }

}  // namespace tw
