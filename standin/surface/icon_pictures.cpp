#include "icon_pictures.h"

#include "exports/export_signatures.h"
#include "files.h"

namespace exports = tw::exports;

namespace standin::surface {

namespace {
// More than a PNG of the editor's window takes.
constexpr unsigned long long kRoomForPicture = 64u << 10;

// Has the surface library encode `surface` as PNG into the private folder `scratch`,
// then saves those bytes as `path` with every write checked. Empty when saved. The
// surface library gives no reason when its file cannot be written: a private folder
// without room is measured and named, so that a full temporary folder is not taken for
// an encoder's fault. `no_room` is set when either file found no room on its disk.
std::string SavePicture(const SurfaceLibrary& surfaces, void* surface, const TempFolder& scratch,
                        const std::wstring& path, const char* what, bool* no_room) {
  const std::wstring encoded = scratch / L"picture.png";
  std::string bytes;
  if (!surfaces.save_png(surface, encoded.c_str()) || !ReadBytes(encoded, &bytes) ||
      bytes.empty()) {
    DeleteFileW(encoded.c_str());
    unsigned long long free = 0;
    if (FreeBytes(scratch.Path(), &free) && free < kRoomForPicture) {
      *no_room = true;
      return std::string("cannot encode ") + what + " as PNG in the private folder " +
             Utf8(scratch.Path()) + ": the disk is full (" + std::to_string(free) +
             " bytes free); make room there, or set TEMP and TMP to a folder with room";
    }
    return std::string("the surface library could not encode ") + what + " as PNG";
  }
  DeleteFileW(encoded.c_str());
  std::string error;
  if (SaveFileChecked(path, bytes, &error)) return std::string();
  unsigned long long free = 0;
  if (FreeBytes(FolderOf(path), &free) && free < kRoomForPicture) *no_room = true;
  return error;
}
}  // namespace

IconPictures SaveIconPictures(Library& library, HostServicesBlock& host,
                              const SurfaceLibrary& surfaces, const std::wstring& folder) {
  IconPictures out;
  out.icon_png = folder + L"\\MakeIconEx.png";
  out.display_png = folder + L"\\EditorDisplay.png";
  // Without its folder nothing is saved, but the pictures are still made and measured.
  if (!MakeFolders(folder)) {
    const DWORD error = GetLastError();
    out.error = "cannot make the folder " + Utf8(folder) + " (" + SystemErrorText(error) + ")";
  }
  TempFolder scratch;

  // The icon of the object lists.
  Surface icon(surfaces);
  library.Get<exports::MakeIconExFn>("MakeIconEx")(host.Get(), icon.Get(), nullptr, nullptr,
                                                   nullptr);
  out.icon_transparent = icon.TransparentColour();
  out.icon_alpha = icon.HasAlpha();
  out.icon_width = icon.Width();
  out.icon_height = icon.Height();
  if (out.error.empty() && (out.icon_width <= 0 || out.icon_height <= 0)) {
    out.error = "MakeIconEx gave an empty icon; nothing to save";
  }
  if (out.error.empty())
    out.error = SavePicture(surfaces, icon.Get(), scratch, out.icon_png, "the icon", &out.no_room);

  // The object in the frame editor.
  // The object's edit data: the library needs one to be there and reads none of it.
  char edit_data[64] = {};
  out.rect[0] = kObjectLeft;
  out.rect[1] = kObjectTop;
  library.Get<exports::GetObjectRectFn>("GetObjectRect")(host.Get(), out.rect, nullptr, edit_data);
  void* window =
      surfaces.attach_window_surface(kEditorWindow, kEditorWidth, kEditorHeight, kEditorBackground);
  host.SetEditorWindow(kEditorWindow);
  int32_t where[4] = {kObjectLeft, kObjectTop, out.rect[2], out.rect[3]};
  library.Get<exports::EditorDisplayFn>("EditorDisplay")(host.Get(), nullptr, nullptr, edit_data,
                                                         where);
  if (out.error.empty())
    out.error =
        SavePicture(surfaces, window, scratch, out.display_png, "the editor window", &out.no_room);
  surfaces.detach_window_surface(kEditorWindow);
  host.SetEditorWindow(nullptr);
  return out;
}

}  // namespace standin::surface
