// The host's run-info record, which GetRunObjectInfos fills: where each field lies.
// The library writes it; the stand-in, its checker and the memory check read it.
#pragma once

#include <cstddef>

namespace tw {

// Byte offsets of the run-info record's fields (little-endian; the record is the
// host's, so no field need be aligned).
enum RunInfoOffset : size_t {
  kRiConditions = 0,        // address of the condition entry table
  kRiActions = 4,           // address of the action entry table
  kRiExpressions = 8,       // address of the expression entry table
  kRiConditionCount = 12,   // 16-bit number of conditions
  kRiActionCount = 14,      // 16-bit number of actions
  kRiExpressionCount = 16,  // 16-bit number of expressions
  kRiEditDataSize = 18,     // 16-bit size of the object's edit data
  kRiObjectFlags = 20,      // 32-bit object flags
  kRiPriority = 24,         // 8-bit window-procedure priority
  kRiPreferences = 26,      // 16-bit preference flags
  kRiIdentifier = 28,       // four identifier bytes, no terminator
  kRiVersion = 32,          // 16-bit version
};

}  // namespace tw
