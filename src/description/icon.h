// The extension's icon, held in one of the host's surfaces (host/surface.h) that the
// SDK object owns (its IconSurface, handed in here).
#pragma once

#include <cstdint>

namespace tw {

struct HostServices;

// Builds the icon surface into `*icon_surface` and loads the icon into it: a "png"
// file beside the library (or the host program) or else the library's own PNG
// resource, imported through the host's image filter. The icon stays an empty
// surface when the host gives no image filter or there are no icon bytes, and
// `*icon_surface` stays null when the host has no surface services.
void LoadIconSurface(void** icon_surface, const HostServices* host);
// Destroys the icon surface (null afterwards) and forgets the host's surface services.
void DeleteIconSurface(void** icon_surface);

// The size in pixels of the icon in `icon_surface`; 0 for an empty icon or none (null).
int32_t IconWidth(void* icon_surface);
int32_t IconHeight(void* icon_surface);

}  // namespace tw
