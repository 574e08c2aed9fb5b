// The object as the editor shows it: the icon MakeIconEx makes for the object lists,
// and the frame editor's window after EditorDisplay, saved as PNG files a person can
// look at.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "library.h"
#include "services_block.h"
#include "surface_api.h"

namespace standin::surface {

// The frame editor's window: a handle of the host's own with a drawing surface of this
// size and colour, on which the object is drawn at (kObjectLeft, kObjectTop).
inline const HWND kEditorWindow = reinterpret_cast<HWND>(static_cast<uintptr_t>(0xED170));
inline constexpr int32_t kEditorWidth = 96;
inline constexpr int32_t kEditorHeight = 80;
inline constexpr COLORREF kEditorBackground = RGB(0x30, 0x60, 0x30);
inline constexpr int32_t kObjectLeft = 24;
inline constexpr int32_t kObjectTop = 16;

struct IconPictures {
  std::string error;              // empty when both pictures were saved
  bool no_room = false;           // a picture found no room on its disk (a full disk)
  int32_t rect[4] = {};           // GetObjectRect's answer at (kObjectLeft, kObjectTop)
  COLORREF icon_transparent = 0;  // the transparent colour MakeIconEx left
  bool icon_alpha = false;
  int32_t icon_width = 0;  // the icon MakeIconEx made
  int32_t icon_height = 0;
  std::wstring icon_png;     // folder\MakeIconEx.png
  std::wstring display_png;  // folder\EditorDisplay.png
};

// Asks the initialised library for its icon and its drawing and saves both into `folder`.
IconPictures SaveIconPictures(Library& library, HostServicesBlock& host,
                              const SurfaceLibrary& surfaces, const std::wstring& folder);

}  // namespace standin::surface
