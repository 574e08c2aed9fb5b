// Placeholder definitions while the dispatch is being written: every action does
// nothing, every condition is false, every expression is 0.
#include "runtime/entry_points.h"

namespace tw {

uint32_t TW_STDCALL Action(void*, uint32_t, uint32_t) { return 0; }
uint32_t TW_STDCALL Condition(void*, uint32_t, uint32_t) { return 0; }
uint32_t TW_STDCALL Expression(void*, uint32_t) { return 0; }

}  // namespace tw
