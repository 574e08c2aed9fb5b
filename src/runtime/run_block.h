// The host's per-instance run block and run header, read at fixed byte offsets.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/abi.h"
#include "host/at.h"

namespace tw {

class RunObject;

// Run block: 184 bytes of the host's, then the address of the instance's RunObject.
enum RunBlockOffset : size_t {
  kRbRunHeader = 8,    // address of the host's run header
  kRbAceNumber = 60,   // number of the action, condition or expression being called
  kRbFlags = 124,      // 16-bit object flags word
  kRbRunObject = 184,  // the instance's RunObject (ours)
  kRunBlockSize = 188,
};

// The host's runtime functions start at this offset of the run header, one address
// per entry; each is called with (run block, selector, value).
inline constexpr size_t kRunHeaderFunctions = 860;
using RuntimeFunction = uint32_t(TW_STDCALL*)(void* run_block, uint32_t selector, uint32_t value);

enum RuntimeFunctionIndex : size_t {
  kRfStringSpace = 3,  // host string space of a size in bytes
  kRfFirstExpressionParameter = 4,
  kRfNextExpressionParameter = 5,
  kRfNextParameter = 17,  // next action or condition parameter
};

inline RunObject* RunObjectOf(const void* run_block) {
  return At<RunObject*>(run_block, kRbRunObject);
}

// Calls runtime function `index` of the run block's run header; 0 when the host
// offers none.
inline uint32_t CallRuntime(void* run_block, size_t index, uint32_t selector, uint32_t value) {
  void* header = At<void*>(run_block, kRbRunHeader);
  if (header == nullptr) return 0;
  auto fn = At<RuntimeFunction>(header, kRunHeaderFunctions + sizeof(void*) * index);
  return fn != nullptr ? fn(run_block, selector, value) : 0;
}

}  // namespace tw
