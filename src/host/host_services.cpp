/*
 * Reaches the host only through its services block, where a missing block or function pointer
 * gives false or 0 instead of a call.
 */
#include "host/host_services.h"

namespace tw {

bool HostIsCompatible(const HostServices* host) {
  if (host == nullptr || host->version_query == nullptr) return false;
  const uint32_t word = host->version_query();
  // The word 0x020000FE just passes: build 254, version 0x02000000.
  return (word & kHostBuildBits) >= kMinimumHostBuild &&
         (word & kHostVersionBits) >= kMinimumHostVersion;
}

uintptr_t CallGeneral(const HostServices* host, void* edit_data, int32_t code, uintptr_t a,
                      uintptr_t b, uintptr_t c) {
  if (host == nullptr || host->general_function == nullptr) return 0;
  return host->general_function(edit_data, code, a, b, c);
}

}  // namespace tw
