// Binding the host's surface services from its surface library at run time.
//
// The library is the host's: it is never loaded from here. When the host has it in the
// process, every service is looked up by name; one reference to the module is taken so
// that it stays loaded while the extension holds surfaces built by it.
#include <windows.h>

#include "host/surface.h"

namespace tw {

namespace {
constexpr wchar_t kSurfaceLibraryName[] = L"mmfs2.dll";

HMODULE g_library = nullptr;
SurfaceServices g_services = {};

template <typename Fn>
bool Resolve(HMODULE module, const char* name, Fn* out) {
  FARPROC proc = GetProcAddress(module, name);
  *out = reinterpret_cast<Fn>(reinterpret_cast<void*>(proc));
  return proc != nullptr;
}
}  // namespace

const SurfaceServices* BindSurfaceLibrary() {
  if (g_library != nullptr) return &g_services;
  HMODULE module = nullptr;
  // Flag 0: the module's reference count goes up, so it cannot go away under us.
  if (!GetModuleHandleExW(0, kSurfaceLibraryName, &module)) return nullptr;
  SurfaceServices s = {};
  const bool complete =
      Resolve(module, "SurfaceConstruct", &s.construct) &&
      Resolve(module, "SurfaceDestroy", &s.destroy) &&
      Resolve(module, "SurfaceWidth", &s.width) &&
      Resolve(module, "SurfaceHeight", &s.height) &&
      Resolve(module, "SurfaceHasAlpha", &s.has_alpha) &&
      Resolve(module, "SurfaceSetTransparentColor", &s.set_transparent_colour) &&
      Resolve(module, "SurfaceEmpty", &s.empty) &&
      Resolve(module, "SurfaceCopy", &s.copy) &&
      Resolve(module, "SurfaceDraw", &s.draw) &&
      Resolve(module, "CreateMemoryInputFile", &s.create_memory_file) &&
      Resolve(module, "MemoryInputFileOpen", &s.open_memory_file) &&
      Resolve(module, "ImportImage", &s.import_image) &&
      Resolve(module, "WindowSurface", &s.window_surface);
  if (!complete) {
    FreeLibrary(module);
    return nullptr;
  }
  g_library = module;
  g_services = s;
  return &g_services;
}

const SurfaceServices* BoundSurfaceLibrary() { return g_library != nullptr ? &g_services : nullptr; }

void UnbindSurfaceLibrary() {
  if (g_library == nullptr) return;
  g_services = {};
  // This runs when the extension is unloaded; the host still holds its own reference
  // to its surface library, so this only gives ours back.
  FreeLibrary(g_library);
  g_library = nullptr;
}

void ReleaseMemoryFile(void* file) {
  if (file == nullptr) return;
  using Release = void(TW_THISCALL*)(void*);
  void* const* table = *static_cast<void* const* const*>(file);
  reinterpret_cast<Release>(table[1])(file);
}

}  // namespace tw
