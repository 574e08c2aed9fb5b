// The run-time entry points placed in every slot of the entry tables. The host calls
// them with the instance's run block and its parameter words.
#pragma once

#include <cstdint>

#include "host/abi.h"

namespace tw {

uint32_t TW_STDCALL Action(void* run_block, uint32_t param1, uint32_t param2);
uint32_t TW_STDCALL Condition(void* run_block, uint32_t param1, uint32_t param2);
uint32_t TW_STDCALL Expression(void* run_block, uint32_t param);

}  // namespace tw
