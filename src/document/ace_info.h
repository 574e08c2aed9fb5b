// The per-ACE record the host reads straight from memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "document/document.h"
#include "host/at.h"

namespace tw {

enum class AceKind { kAction, kCondition, kExpression };

#pragma pack(push, 1)
struct ACEInfo {
  uint16_t FloatFlags;  // bit i: parameter i is a floating-point number (not seen by the host)
  int16_t Code;         // the host's view starts here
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
  return reinterpret_cast<const uint16_t*>(reinterpret_cast<const unsigned char*>(info) +
                                           sizeof(ACEInfo));
}

inline constexpr size_t AceInfoSize(int param_count) {
  return 8 + 4 * static_cast<size_t>(param_count);
}

// The host reads a record from its Code on: GetActionInfos and the others give the
// record's address plus this many bytes.
inline constexpr size_t kHostViewOffset = offsetof(ACEInfo, Code);

// The parameter count of a record, read through the host's view of it.
inline int16_t ParamCountOfHostView(const void* host_view) {
  return At<int16_t>(host_view, offsetof(ACEInfo, ParamCount) - kHostViewOffset);
}

// Why an element of "Actions", "Conditions" or "Expressions" gets no record: it is not
// an object, or its "Parameters" hold more than kMaxAceParameters. The first such
// element ends its list.
enum class AceEntryFault { kNone, kNotObject, kTooManyParameters };

inline AceEntryFault FaultOfAceEntry(const doc::Value& entry) {
  if (!doc::IsObject(entry)) return AceEntryFault::kNotObject;
  if (doc::Count(doc::Member(entry, "Parameters")) > static_cast<uint32_t>(kMaxAceParameters)) {
    return AceEntryFault::kTooManyParameters;
  }
  return AceEntryFault::kNone;
}

}  // namespace tw
