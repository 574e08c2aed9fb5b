// The library's life in the process: the Win32 parts of the SDK object, and the
// entry point whose detach releases everything the library made, in one order.
#include <windows.h>

#include "description/icon.h"
#include "description/menus.h"
#include "exports/construction.h"
#include "exports/loader.h"
#include "exports/sdk.h"
#include "host/module.h"

namespace tw {

namespace {
class Win32Parts final : public PlatformParts {
 public:
  void LoadIcon(SDK& sdk, const HostServices* host) override {
    LoadIconSurface(&sdk.IconSurface, host);
  }
  // The menus are the document's own arrays (description/menus.h).
  void KeepMenus(SDK& sdk, const doc::Value& language) override {
    sdk.ActionMenu = &doc::Member(language, "ActionMenu");
    sdk.ConditionMenu = &doc::Member(language, "ConditionMenu");
    sdk.ExpressionMenu = &doc::Member(language, "ExpressionMenu");
  }
  void ReleaseIcon(SDK& sdk) override { DeleteIconSurface(&sdk.IconSurface); }
};

Win32Parts g_win32_parts;
}  // namespace

PlatformParts& LibraryParts() { return g_win32_parts; }

namespace {
// Everything the library made while loaded, released in one order: the SDK object
// keeps all of it. No global of the library has a destructor of its own, so nothing
// else runs at detach.
void ReleaseLibrary() { DestroySdk(g_win32_parts); }
}  // namespace

}  // namespace tw

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) tw::RecordModuleInstance(instance);
  // Unloaded by FreeLibrary (reserved is null), the library gives back what it made:
  // the process goes on. When the process ends (reserved is not null) nothing is
  // released: the system reclaims the memory, and other libraries may already be gone.
  // This runs under the loader's lock: nothing here loads or frees a library, nor
  // calls the window manager (user32), which the platform's rules for DLL entry points
  // forbid there. The library therefore keeps no Win32 menu: the menus are made afresh
  // from the document at each request and belong to the host
  // (description/menus_win32.cpp). The unload frees memory and makes one call out of
  // the library: the destructor of the icon surface (description/icon_win32.cpp), in
  // the host's surface library, which the library found already loaded and neither
  // loads nor frees, and calls only while that same module is still in the process.
  if (reason == DLL_PROCESS_DETACH && reserved == nullptr) tw::ReleaseLibrary();
  return TRUE;
}
