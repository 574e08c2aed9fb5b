/*
 * Has the extension draw two pictures through its exports and saves each as a PNG file. The icon
 * goes into a surface the host owns; the object goes onto a surface attached to the editor
 * window's handle. GetObjectRect must run before EditorDisplay, because the last two values of its
 * answer complete the rectangle passed on. A failed save is noted in the result and the work
 * continues.
 */
#include "icon_pictures.h"
#include "exports/export_signatures.h"

namespace exports = tw::exports;

namespace standin::surface {

namespace {
}  // namespace

IconPictures SaveIconPictures(Library& library, HostServicesBlock& host,
                              const SurfaceLibrary& surfaces, const std::wstring& folder) {
  IconPictures out;
  out.icon_png = folder + L"\\MakeIconEx.png";
  out.display_png = folder + L"\\EditorDisplay.png";
  MakeFolders(folder);

  // The icon of the object lists.
  Surface icon(surfaces);
  library.Get<exports::MakeIconExFn>("MakeIconEx")(host.Get(), icon.Get(), nullptr, nullptr, nullptr);
  out.icon_transparent = icon.TransparentColour();
  out.icon_alpha = icon.HasAlpha();
  out.icon_width = icon.Width();
  out.icon_height = icon.Height();
  if (!surfaces.save_png(icon.Get(), out.icon_png.c_str())) {
    out.error = "MakeIconEx gave an empty icon; nothing to save";
  }

  // The object in the frame editor.
  char edit_data[64] = {};
  out.rect[0] = kObjectLeft;
  out.rect[1] = kObjectTop;
  library.Get<exports::GetObjectRectFn>("GetObjectRect")(host.Get(), out.rect, nullptr, edit_data);
  // Attached before EditorDisplay, so that the library's WindowSurface finds this surface under
  // the handle.
  void* window = surfaces.attach_window_surface(kEditorWindow, kEditorWidth, kEditorHeight,
                                                kEditorBackground);
  host.SetEditorWindow(kEditorWindow);
  int32_t where[4] = {kObjectLeft, kObjectTop, out.rect[2], out.rect[3]};
  library.Get<exports::EditorDisplayFn>("EditorDisplay")(host.Get(), nullptr, nullptr, edit_data, where);
  // An earlier icon error is kept rather than overwritten.
  if (!surfaces.save_png(window, out.display_png.c_str()) && out.error.empty()) {
    out.error = "the editor window's surface could not be saved";
  }
  // Detaching frees the surface behind `window`, so it comes after the save.
  surfaces.detach_window_surface(kEditorWindow);
  host.SetEditorWindow(nullptr);
  return out;
}

}  // namespace standin::surface
