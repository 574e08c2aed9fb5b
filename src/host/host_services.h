// The host's services block, the first argument of most exports, and the host
// compatibility test.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/abi.h"

namespace tw {

using VersionQuery = uint32_t(TW_STDCALL*)();
// General-purpose function: edit data (or 0), function code, three values.
using GeneralFunction = uintptr_t(TW_STDCALL*)(void* edit_data, int32_t code, uintptr_t a,
                                               uintptr_t b, uintptr_t c);

// The host's version word, which the version query answers: its build in bits 0-11,
// its version in bits 16-31. The library works with hosts from build kMinimumHostBuild
// and version field kMinimumHostVersion up.
inline constexpr uint32_t kHostBuildBits = 0x0FFFu;
inline constexpr uint32_t kHostVersionBits = 0xFFFF0000u;
inline constexpr uint32_t kMinimumHostBuild = 254;
inline constexpr uint32_t kMinimumHostVersion = 0x02000000u;

// Function codes of the general-purpose function.
enum GeneralCode : int32_t {
  kGpSetProperties = 1,   // hand over the property definitions
  kGpResizeEditData = 5,  // resize the edit data; returns the new block or null
  kGpRefreshObject = 18,  // refresh the object
};

// Only the fields the library uses are named; the rest belongs to the host.
struct HostServices {
  uint32_t reserved0;                // 0
  void* application;                 // 4: current application, or null
  uint32_t reserved8;                // 8
  void* editor_window;               // 12: the editor's frame window
  uint8_t reserved16[24];            // 16
  uintptr_t image_filter;            // 40: image-filter handle; 0 = no icon
  uint8_t reserved44[292];           // 44
  VersionQuery version_query;        // 336
  GeneralFunction general_function;  // 340
};
#if defined(__i386__)
static_assert(offsetof(HostServices, application) == 4);
static_assert(offsetof(HostServices, editor_window) == 12);
static_assert(offsetof(HostServices, image_filter) == 40);
static_assert(offsetof(HostServices, version_query) == 336);
static_assert(offsetof(HostServices, general_function) == 340);
#endif

// True when the host's version word has a build of at least 254 and a version field
// of at least 0x02000000. False without a version query.
bool HostIsCompatible(const HostServices* host);

// Calls the host's general-purpose function; 0 when the host gives none.
uintptr_t CallGeneral(const HostServices* host, void* edit_data, int32_t code, uintptr_t a,
                      uintptr_t b, uintptr_t c);

}  // namespace tw
