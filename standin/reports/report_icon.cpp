// The object's icon as the editor shows it. The host's surface library (our stand-in,
// mmfs2.dll beside this program) is loaded into the process before anything else, as
// the host has it, and the services block gets an image filter from it.
//
//   tidewire-host show         prints the icon's size and the object's rectangle
//   tidewire-host icon FOLDER  saves MakeIconEx.png and EditorDisplay.png into FOLDER
#include <cstdio>

#include "commands.h"
#include "icon_pictures.h"
#include "surface_api.h"
#include "exports/export_signatures.h"

namespace exports = tw::exports;

namespace standin {
namespace {

// Loaded for the whole run, before the extension, and let go after it.
surface::SurfaceLibrary g_surfaces;

// The image filter the services block offers, made once from the surface library.
uintptr_t ImageFilter() {
  static uintptr_t filter = g_surfaces.Loaded() ? g_surfaces.create_image_filter() : 0;
  return filter;
}

void PrintSurfaceLibrary(Session& s) {
  if (!g_surfaces.Loaded()) {
    std::printf("%ls not found beside this program: no image filter, the icon stays empty\n",
                surface::SurfaceLibrary::kFileName);
    return;
  }
  s.host.SetImageFilter(ImageFilter());
  std::printf("%ls loaded; image filter 0x%08X\n", surface::SurfaceLibrary::kFileName,
              static_cast<unsigned>(ImageFilter()));
}

void JsonSurfaceLibrary(Session& s, JsonWriter& out) {
  if (g_surfaces.Loaded()) s.host.SetImageFilter(ImageFilter());
  out.Member("host_surface_library", g_surfaces.Loaded());
}

void PrintPictures(const surface::IconPictures& p) {
  std::printf("GetObjectRect at (%d, %d): right %d, bottom %d (%d x %d)\n", p.rect[0], p.rect[1],
              p.rect[2], p.rect[3], p.rect[2] - p.rect[0], p.rect[3] - p.rect[1]);
  std::printf("MakeIconEx: %s alpha channel, transparent colour 0x%06lX\n",
              p.icon_alpha ? "with" : "without", static_cast<unsigned long>(p.icon_transparent));
}

// show saves the pictures in a private temporary folder: one without room for them is
// the command's failure (the status of a temporary folder that cannot be written), not
// only a line of the report.
void NoteNoRoom(Session& s, const surface::IconPictures& p) {
  if (!p.no_room) return;
  s.status = kStatusUsage;
  s.failure = p.error;
}

void PrintIcon(Session& s) {
  if (!g_surfaces.Loaded()) {
    std::printf("no surface library\n");
    return;
  }
  TempFolder scratch;
  const surface::IconPictures p =
      surface::SaveIconPictures(s.library, s.host, g_surfaces, scratch.Path());
  PrintPictures(p);
  if (!p.error.empty()) std::printf("%s\n", p.error.c_str());
  std::printf("(tidewire-host icon FOLDER saves the pictures as PNG files)\n");
  NoteNoRoom(s, p);
}

void JsonIcon(Session& s, JsonWriter& out) {
  out.Key("icon");
  if (!g_surfaces.Loaded()) {
    out.Null();
    return;
  }
  TempFolder scratch;
  const surface::IconPictures p =
      surface::SaveIconPictures(s.library, s.host, g_surfaces, scratch.Path());
  out.BeginObject();
  out.Member("width", p.icon_width);
  out.Member("height", p.icon_height);
  out.Member("alpha_channel", p.icon_alpha);
  out.Member("transparent_colour", static_cast<unsigned>(p.icon_transparent));
  out.Key("object_rect").BeginArray();
  for (int32_t v : p.rect) out.Int(v);
  out.EndArray();
  out.Key("error");
  if (p.error.empty())
    out.Null();
  else
    out.String(p.error);
  out.EndObject();
  NoteNoRoom(s, p);
}

int SavePictures(const std::vector<std::wstring>& args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: tidewire-host icon FOLDER\n");
    return 2;
  }
  if (args[0].size() > 1 && args[0][0] == L'-') {
    std::fprintf(stderr, "tidewire-host: unknown option %s for icon\n", Utf8(args[0]).c_str());
    return 2;
  }
  if (!g_surfaces.Loaded()) {
    std::fprintf(stderr, "tidewire-host: %ls not found beside this program\n",
                 surface::SurfaceLibrary::kFileName);
    return 1;
  }
  const std::wstring library_path = BuiltLibraryPath();
  const std::wstring folder = FolderOf(library_path);
  const std::wstring name = library_path.substr(folder.empty() ? 0 : folder.size() + 1);
  Library library(folder.empty() ? std::wstring(L".") : folder, name, library_path);
  HostServicesBlock host;
  host.SetImageFilter(ImageFilter());
  const int32_t init = library.Get<exports::InitializeFn>("Initialize")(host.Get(), 0);
  std::printf("Initialize: %d\n", init);
  const surface::IconPictures p = surface::SaveIconPictures(library, host, g_surfaces, args[0]);
  PrintPictures(p);
  PrintCaptures(stdout);
  if (!p.error.empty()) {
    std::fprintf(stderr, "tidewire-host: %s\n", p.error.c_str());
    return 1;
  }
  std::printf("saved %s\n      %s\n", Utf8(p.icon_png).c_str(), Utf8(p.display_png).c_str());
  return 0;
}

RegisterSection g_surface_library_section({-10, "Host surface library", PrintSurfaceLibrary,
                                           JsonSurfaceLibrary});
RegisterSection g_icon_section({20, "Icon", PrintIcon, JsonIcon});
RegisterCommand g_icon_command({L"icon",
                                "icon FOLDER   (saves MakeIconEx.png and EditorDisplay.png)",
                                SavePictures});

}  // namespace
}  // namespace standin
