// Edit-time object exports: creating, editing, sizing and drawing an object instance,
// its icon, and the answers of an object without setup dialog, text settings, file
// creation or parameters of its own.
#include <cstdint>

#include "description/icon.h"
#include "exports/sdk.h"
#include "host/abi.h"
#include "host/guard.h"
#include "host/host_services.h"
#include "host/surface.h"

using namespace tw;

namespace {
// The host's rectangle: left, top, right, bottom.
struct Rect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};
static_assert(sizeof(Rect) == 16);

void* IconSurface() { return g_sdk != nullptr ? g_sdk->IconSurface : nullptr; }
}  // namespace

// ---- The object -------------------------------------------------------------------------

TW_EXPORT int32_t TW_STDCALL CreateObject(HostServices* host, void* /*level_object*/,
                                          void* edit_data) {
  if (!HostIsCompatible(host)) return -1;
  Guard([&] { CallGeneral(host, edit_data, kGpRefreshObject, 0, 0, 0); });
  return 0;
}

// The object has no setup dialog: nothing is shown and nothing changes.
TW_EXPORT int32_t TW_STDCALL EditObject(HostServices* host, void*, void*, void*) {
  return HostIsCompatible(host) ? 1 : 0;
}

TW_EXPORT void TW_STDCALL PutObject(HostServices*, void*, void*, uint32_t) {}
TW_EXPORT void TW_STDCALL RemoveObject(HostServices*, void*, void*, uint32_t) {}
TW_EXPORT void TW_STDCALL DuplicateObject(HostServices*, void*, void*) {}
TW_EXPORT void TW_STDCALL PrepareToWriteObject(HostServices*, void*, void*) {}
TW_EXPORT int32_t TW_STDCALL UsesFile(HostServices*, const wchar_t*) { return 0; }
TW_EXPORT void TW_STDCALL CreateFromFile(HostServices*, const wchar_t*, void*) {}
TW_EXPORT int32_t TW_STDCALL GetFilters(HostServices*, void*, uint32_t, void*) { return 0; }
TW_EXPORT int32_t TW_STDCALL IsTransparent(HostServices*, void*, void*, int32_t, int32_t) {
  return 0;
}

// ---- Icon, size and drawing ---------------------------------------------------------------

namespace {
void CopyIcon(void* icon_surface) {
  const SurfaceServices* s = BoundSurfaceLibrary();
  if (s == nullptr || icon_surface == nullptr) return;
  s->empty(icon_surface);
  if (void* icon = IconSurface()) s->copy(icon_surface, icon, -1, -1);
  s->set_transparent_colour(icon_surface, kMagenta);
}
}  // namespace

// Fills the host's icon surface with a copy of the icon, magenta as transparent colour.
TW_EXPORT int32_t TW_STDCALL MakeIconEx(HostServices*, void* icon_surface, void*, void*, void*) {
  Guard([&] { CopyIcon(icon_surface); });
  return 0;
}

// The object is as large as its icon; its top-left corner stays where the host put it.
TW_EXPORT void TW_STDCALL GetObjectRect(HostServices* host, Rect* rect, void*, void* edit_data) {
  if (host == nullptr || rect == nullptr || edit_data == nullptr) return;
  Guard([&] {
    rect->right = rect->left + IconWidth(IconSurface());
    rect->bottom = rect->top + IconHeight(IconSurface());
  });
}

namespace {
void DrawIcon(HostServices* host, Rect* rect) {
  const SurfaceServices* s = BoundSurfaceLibrary();
  if (s == nullptr || host == nullptr || rect == nullptr) return;
  void* window = s->window_surface(host->editor_window, 0);
  if (window == nullptr) return;
  if (void* icon = IconSurface()) {
    s->draw(icon, window, rect->left, rect->top, kDrawTransparent, 0, 0, 0);
  }
}
}  // namespace

// Draws the icon, at its own size, at the rectangle's top-left corner in the editor window.
TW_EXPORT void TW_STDCALL EditorDisplay(HostServices* host, void*, void*, void*, Rect* rect) {
  Guard([&] { DrawIcon(host, rect); });
}

// ---- Parameters and text settings: none --------------------------------------------------

TW_EXPORT void TW_STDCALL InitParameter(HostServices*, int32_t, void*) {}
TW_EXPORT void TW_STDCALL EditParameter(HostServices*, int32_t, void*) {}
TW_EXPORT void TW_STDCALL GetParameterString(HostServices*, int32_t, void*, wchar_t*, int32_t) {}

TW_EXPORT uint32_t TW_STDCALL GetTextCaps(HostServices*, void*) { return 0; }
TW_EXPORT int32_t TW_STDCALL GetTextFont(HostServices*, void*, void*, wchar_t*, int32_t) {
  return 1;
}
TW_EXPORT int32_t TW_STDCALL SetTextFont(HostServices*, void*, void*, const wchar_t*) { return 1; }
TW_EXPORT uint32_t TW_STDCALL GetTextClr(HostServices*, void*) { return 0; }
TW_EXPORT void TW_STDCALL SetTextClr(HostServices*, void*, uint32_t) {}
TW_EXPORT uint32_t TW_STDCALL GetTextAlignment(HostServices*, void*) { return 0; }
TW_EXPORT void TW_STDCALL SetTextAlignment(HostServices*, void*, uint32_t) {}
