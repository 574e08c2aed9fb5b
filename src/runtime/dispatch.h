// Dispatch of actions, conditions and expressions to linked routines.
#pragma once

#include <cstdint>

#include "runtime/ace_table.h"

namespace tw {

// Fetches the parameters of the current action or condition from the host and calls
// `routine` on the run object, reading the ACE's record in the run object's ACE lists;
// 0 when the call is abandoned.
uintptr_t ActionOrCondition(LinkedRoutine routine, uint32_t number, void* run_block,
                            uint32_t param1, uint32_t param2);

}  // namespace tw
