// The host's surface services, bound from its surface library.
//
// The services live in the host's surface library. The library binds them at run time
// from that module, when the host has it loaded, so that it still loads (with an empty
// icon) in a process that has no surface library or one without these services.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/abi.h"

namespace tw {

// A host surface is built in caller-owned bytes of this size.
inline constexpr size_t kSurfaceBytes = 16;
// The PNG filter's identifier: the character codes of "PNG " with P in the highest byte.
inline constexpr uint32_t kPngFilterId = 0x504E4720u;
// Magenta as a Win32 colour value (0x00BBGGRR).
inline constexpr uint32_t kMagenta = 0x00FF00FFu;
// Drawing mode that honours the picture's transparency.
inline constexpr int32_t kDrawTransparent = 1;

// Operations on a surface or a file take the object as their hidden first argument
// (thiscall); the others are plain functions.
struct SurfaceServices {
  void(TW_THISCALL* construct)(void* surface);
  void(TW_THISCALL* destroy)(void* surface);
  int32_t(TW_THISCALL* width)(void* surface);
  int32_t(TW_THISCALL* height)(void* surface);
  int32_t(TW_THISCALL* has_alpha)(void* surface);
  void(TW_THISCALL* set_transparent_colour)(void* surface, uint32_t colour);
  void(TW_THISCALL* empty)(void* surface);
  int32_t(TW_THISCALL* copy)(void* surface, void* source, int32_t width, int32_t height);
  int32_t(TW_THISCALL* draw)(void* surface, void* destination, int32_t x, int32_t y, int32_t mode,
                             int32_t operation, int32_t parameter, int32_t flags);
  void* (*create_memory_file)();
  int32_t(TW_THISCALL* open_memory_file)(void* file, const void* data, uint32_t size);
  int32_t (*import_image)(uintptr_t filter, void* file, void* surface, const uint32_t* filter_id,
                          int32_t flags);
  void* (*window_surface)(void* window, int32_t reserved);
};

// Binds every service from the host's surface library when the host has it loaded. The
// library's reference count is left as it is: it stays the host's to load and free.
// Null, with nothing kept, when the library or any of its services is missing. Binding
// again returns the same table.
const SurfaceServices* BindSurfaceLibrary();
// The services bound by BindSurfaceLibrary, or null (also when the host has let that
// library go since).
const SurfaceServices* BoundSurfaceLibrary();
// Forgets the bound services. Loads and frees nothing, so it may run at unload.
void UnbindSurfaceLibrary();

// Releases a host memory input file through its second virtual operation.
void ReleaseMemoryFile(void* file);

}  // namespace tw
