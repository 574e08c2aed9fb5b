// The extension's icon: loaded once into a host surface when the SDK object is built,
// and all the extension ever draws at edit time.
#include <cstdlib>
#include <new>

#include "description/icon.h"
#include "host/files.h"
#include "host/host_services.h"
#include "host/messages.h"
#include "host/platform.h"
#include "host/surface.h"

namespace tw {

namespace {
constexpr int kIconResource = 101;

// The editor then shows the object without its icon until the library is loaded again.
void ReportIconOutOfMemory() { Show(messages::kIconOutOfMemory); }

// Imports the icon bytes into the constructed icon surface.
void ImportIcon(const SurfaceServices& s, void* icon, uintptr_t filter) {
  // A "png" file beside the library (or the host program) wins over the resource.
  FileOrResource bytes = ReadFileOrResource(u"png", kIconResource);
  if (bytes.source == ReadSource::kNothing) return;

  void* file = s.create_memory_file();
  if (file == nullptr) return;
  s.open_memory_file(file, bytes.data, static_cast<uint32_t>(bytes.size));
  const uint32_t filter_id = kPngFilterId;
  s.import_image(filter, file, icon, &filter_id, 0);
  ReleaseMemoryFile(file);

  // A picture without alpha channel shows magenta as transparent.
  if (s.has_alpha(icon) == 0) s.set_transparent_colour(icon, kMagenta);
  // File bytes are released when `bytes` goes; resource bytes stay in the module.
}
}  // namespace

void LoadIconSurface(void** icon_surface, const HostServices* host) {
  const SurfaceServices* s = BindSurfaceLibrary();
  if (s == nullptr) return;  // no surface services: no icon surface at all
  void* icon = std::calloc(1, kSurfaceBytes);
  if (icon == nullptr) {
    ReportIconOutOfMemory();
    UnbindSurfaceLibrary();
    return;
  }
  s->construct(icon);
  *icon_surface = icon;

  if (host == nullptr || host->image_filter == 0) return;  // the icon stays empty
  try {
    ImportIcon(*s, icon, host->image_filter);
  } catch (const std::bad_alloc&) {
    // No memory for the icon file's name or bytes: the icon stays empty.
    ReportIconOutOfMemory();
  }
}

void DeleteIconSurface(void** icon_surface) {
  if (*icon_surface != nullptr) {
    if (const SurfaceServices* s = BoundSurfaceLibrary()) s->destroy(*icon_surface);
    std::free(*icon_surface);
    *icon_surface = nullptr;
  }
  UnbindSurfaceLibrary();
}

int32_t IconWidth(void* icon_surface) {
  const SurfaceServices* s = BoundSurfaceLibrary();
  if (s == nullptr || icon_surface == nullptr) return 0;
  return s->width(icon_surface);
}

int32_t IconHeight(void* icon_surface) {
  const SurfaceServices* s = BoundSurfaceLibrary();
  if (s == nullptr || icon_surface == nullptr) return 0;
  return s->height(icon_surface);
}

}  // namespace tw
