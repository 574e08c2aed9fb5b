#include "host/module.h"

namespace tw {

namespace {
// A plain global, built when the library is loaded: reaching it later needs no
// lazy initialisation (nor the allocation that would take).
ModuleState g_module_state;
}  // namespace

ModuleState& Module() { return g_module_state; }

}  // namespace tw
