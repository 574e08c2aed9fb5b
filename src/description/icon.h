// The extension's icon, held in one of the host's surfaces (host/surface.h) that the
// SDK object owns.
#pragma once

#include <cstdint>

namespace tw {

struct SDK;
struct HostServices;

// Builds `sdk.IconSurface` and loads the icon into it: a "png" file beside the library
// (or the host program) or else the library's own PNG resource, imported through the
// host's image filter. The icon stays an empty surface when the host gives no image
// filter or there are no icon bytes, and IconSurface stays null when the host has no
// surface services.
void LoadIconSurface(SDK& sdk, const HostServices* host);
// Destroys the icon surface and forgets the host's surface services.
void DeleteIconSurface(SDK& sdk);

// The icon's size in pixels; 0 for an empty icon or none.
int32_t IconWidth();
int32_t IconHeight();

}  // namespace tw
