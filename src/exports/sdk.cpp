#include "exports/sdk.h"

namespace tw {

SDK* g_sdk = nullptr;

}  // namespace tw
