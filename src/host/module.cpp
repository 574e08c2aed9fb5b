#include "host/module.h"

namespace tw {

ModuleState& Module() {
  static ModuleState state;
  return state;
}

}  // namespace tw
