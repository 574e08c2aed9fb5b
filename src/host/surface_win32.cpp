// Binding the host's surface services from its surface library at run time.
//
// The library is the host's: it is never loaded, nor freed, from here. When the host has
// it in the process, every service is looked up by name. No reference to it is counted:
// giving one back would take a FreeLibrary at unload, under the loader's lock, where
// the platform forbids it. The host keeps its surface library for as long as it runs;
// every use checks that the module bound is still the one in the process, so that a
// library the host let go is never called.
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
  if (g_library != nullptr) return BoundSurfaceLibrary();
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, kSurfaceLibraryName,
                          &module)) {
    return nullptr;
  }
  SurfaceServices s = {};
  const bool complete =
      Resolve(module, "SurfaceConstruct", &s.construct) &&
      Resolve(module, "SurfaceDestroy", &s.destroy) && Resolve(module, "SurfaceWidth", &s.width) &&
      Resolve(module, "SurfaceHeight", &s.height) &&
      Resolve(module, "SurfaceHasAlpha", &s.has_alpha) &&
      Resolve(module, "SurfaceSetTransparentColor", &s.set_transparent_colour) &&
      Resolve(module, "SurfaceEmpty", &s.empty) && Resolve(module, "SurfaceCopy", &s.copy) &&
      Resolve(module, "SurfaceDraw", &s.draw) &&
      Resolve(module, "CreateMemoryInputFile", &s.create_memory_file) &&
      Resolve(module, "MemoryInputFileOpen", &s.open_memory_file) &&
      Resolve(module, "ImportImage", &s.import_image) &&
      Resolve(module, "WindowSurface", &s.window_surface);
  if (!complete) return nullptr;
  g_library = module;
  g_services = s;
  return &g_services;
}

const SurfaceServices* BoundSurfaceLibrary() {
  if (g_library == nullptr) return nullptr;
  // The module that holds the services' code must still be the one bound.
  HMODULE holder = nullptr;
  const bool present =
      GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(g_services.destroy)), &holder) &&
      holder == g_library;
  return present ? &g_services : nullptr;
}

void UnbindSurfaceLibrary() {
  g_services = {};
  g_library = nullptr;
}

void ReleaseMemoryFile(void* file) {
  if (file == nullptr) return;
  using Release = void(TW_THISCALL*)(void*);
  void* const* table = *static_cast<void* const* const*>(file);
  reinterpret_cast<Release>(table[1])(file);
}

}  // namespace tw
