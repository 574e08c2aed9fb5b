// mmfs2.dll, our stand-in for the host's surface library.
//
// It offers the surface services an extension uses at edit time, and really does the
// work: surfaces hold 32-bit pixels, the image import decodes PNG with the Windows
// Imaging Component, and drawing onto a window's surface draws into that window.
//
// Calling conventions, as the host's library uses them: an operation on a surface or on
// a file is a member call (thiscall, the object in ECX); every other service is a plain
// cdecl function. A surface lives in 16 bytes that its owner provides.
//
// Besides the services extensions call, the library has a few for the host itself:
// making image filters, filling and reading surfaces, saving them as PNG and giving a
// window a drawing surface. Misuse (an operation on bytes that hold no surface) is a
// fault of the caller: it is reported on stderr and the program stops, so that a test
// sees it at once.
#include <windows.h>
#include <wincodec.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <vector>

#include "host/surface.h"

#define TW_SURFACE_THISCALL __attribute__((thiscall))
#define TW_SURFACE_API extern "C" __attribute__((used))

namespace {

constexpr uint32_t kSurfaceMagic = 0x46525553;  // "SURF"
constexpr uint32_t kDeadMagic = 0x44414544;     // "DEAD"
constexpr uint32_t kFilterMagic = 0x544C4946;   // "FILT"

// What a surface holds. Pixels are 0xAARRGGBB words, rows top down; a surface without
// alpha channel keeps 0xFF in every alpha byte.
struct Picture {
  int32_t width = 0;
  int32_t height = 0;
  bool alpha = false;
  COLORREF transparent = 0;  // 0x00BBGGRR, black until set
  std::vector<uint32_t> pixels;
  HWND window = nullptr;  // set for the drawing surface of a window
};

// The bytes a surface is built in.
struct SurfaceBytes {
  uint32_t magic;
  Picture* picture;
  uint32_t reserved[2];
};
static_assert(sizeof(SurfaceBytes) == tw::kSurfaceBytes);

[[noreturn]] void Misuse(const char* what, const void* object) {
  std::fprintf(stderr, "surface library: %s (object %p)\n", what, object);
  std::fflush(stderr);
  std::abort();
}

Picture& PictureOf(const void* surface, const char* operation) {
  const auto* s = static_cast<const SurfaceBytes*>(surface);
  if (s == nullptr) Misuse(operation, surface);
  if (s->magic != kSurfaceMagic || s->picture == nullptr) {
    Misuse(s->magic == kDeadMagic ? "operation on a destroyed surface"
                                  : "operation on bytes that hold no surface",
           surface);
  }
  return *s->picture;
}

// Surfaces built in caller bytes and not yet destroyed, so that the host can see
// whether an extension destroys what it builds.
int32_t g_live_surfaces = 0;

uint32_t Rgb(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

// ---- Windows ------------------------------------------------------------------------

std::map<HWND, SurfaceBytes*>& WindowSurfaces() {
  static std::map<HWND, SurfaceBytes*> surfaces;
  return surfaces;
}

// Shows a window surface's pixels in its window, when the window is a real one.
void Present(const Picture& p) {
  if (p.window == nullptr || !IsWindow(p.window) || p.width == 0 || p.height == 0) return;
  HDC dc = GetDC(p.window);
  if (dc == nullptr) return;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = p.width;
  info.bmiHeader.biHeight = -p.height;  // top down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  SetDIBitsToDevice(dc, 0, 0, p.width, p.height, 0, 0, 0, p.height, p.pixels.data(), &info,
                    DIB_RGB_COLORS);
  ReleaseDC(p.window, dc);
}

SurfaceBytes* NewSurface() {
  auto* s = new SurfaceBytes{kSurfaceMagic, new Picture(), {0, 0}};
  return s;
}

void Fill(Picture& p, int32_t width, int32_t height, COLORREF colour) {
  p.width = std::max(width, 0);
  p.height = std::max(height, 0);
  p.alpha = false;
  p.pixels.assign(static_cast<size_t>(p.width) * p.height, 0xFF000000u | Rgb(colour));
}

// ---- Files --------------------------------------------------------------------------

// An input file over bytes that stay with their owner. Its operations are called
// through its table: 0 reads, 1 releases the file, 2 gives the size in bytes.
struct MemoryFile;
struct FileTable {
  uint32_t(TW_SURFACE_THISCALL* read)(MemoryFile* self, void* buffer, uint32_t count);
  void(TW_SURFACE_THISCALL* release)(MemoryFile* self);
  uint32_t(TW_SURFACE_THISCALL* size)(MemoryFile* self);
};

struct MemoryFile {
  const FileTable* table;
  const uint8_t* data;
  uint32_t size;
  uint32_t position;
  bool open;
};

uint32_t TW_SURFACE_THISCALL FileRead(MemoryFile* self, void* buffer, uint32_t count) {
  if (!self->open) return 0;
  const uint32_t n = std::min(count, self->size - self->position);
  std::memcpy(buffer, self->data + self->position, n);
  self->position += n;
  return n;
}
void TW_SURFACE_THISCALL FileRelease(MemoryFile* self) { delete self; }
uint32_t TW_SURFACE_THISCALL FileSize(MemoryFile* self) { return self->open ? self->size : 0; }

const FileTable kFileTable = {FileRead, FileRelease, FileSize};

// ---- Image filters ------------------------------------------------------------------

struct ImageFilter {
  uint32_t magic;
};

// COM for the calling thread for as long as the object lives.
class ComScope {
 public:
  ComScope() : hr_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ~ComScope() {
    if (SUCCEEDED(hr_)) CoUninitialize();
  }

 private:
  HRESULT hr_;
};

template <typename T>
struct Com {
  T* p = nullptr;
  ~Com() {
    if (p) p->Release();
  }
  T** out() { return &p; }
  T* operator->() const { return p; }
};

bool FormatHasAlpha(const WICPixelFormatGUID& f, IWICBitmapFrameDecode* frame,
                    IWICImagingFactory* factory) {
  const GUID* alpha_formats[] = {
      &GUID_WICPixelFormat32bppBGRA,  &GUID_WICPixelFormat32bppRGBA,
      &GUID_WICPixelFormat32bppPBGRA, &GUID_WICPixelFormat32bppPRGBA,
      &GUID_WICPixelFormat64bppRGBA,  &GUID_WICPixelFormat64bppBGRA,
      &GUID_WICPixelFormat64bppPRGBA, &GUID_WICPixelFormat64bppPBGRA,
  };
  for (const GUID* g : alpha_formats) {
    if (IsEqualGUID(f, *g)) return true;
  }
  // A palette picture has an alpha channel when its palette has transparent entries.
  const GUID* indexed[] = {&GUID_WICPixelFormat1bppIndexed, &GUID_WICPixelFormat2bppIndexed,
                           &GUID_WICPixelFormat4bppIndexed, &GUID_WICPixelFormat8bppIndexed};
  for (const GUID* g : indexed) {
    if (!IsEqualGUID(f, *g)) continue;
    Com<IWICPalette> palette;
    BOOL has_alpha = FALSE;
    if (SUCCEEDED(factory->CreatePalette(palette.out())) &&
        SUCCEEDED(frame->CopyPalette(palette.p)) && SUCCEEDED(palette->HasAlpha(&has_alpha))) {
      return has_alpha != FALSE;
    }
  }
  return false;
}

// Decodes a PNG into `out`. False when the bytes are not a PNG picture.
bool DecodePng(const std::vector<uint8_t>& bytes, Picture* out) {
  if (bytes.empty() || bytes.size() > 0x7FFFFFFF) return false;
  ComScope com;
  Com<IWICImagingFactory> factory;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IWICImagingFactory, reinterpret_cast<void**>(factory.out())))) {
    return false;
  }
  Com<IWICStream> stream;
  Com<IWICBitmapDecoder> decoder;
  Com<IWICBitmapFrameDecode> frame;
  if (FAILED(factory->CreateStream(stream.out())) ||
      FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(bytes.data()),
                                          static_cast<DWORD>(bytes.size()))) ||
      FAILED(factory->CreateDecoder(GUID_ContainerFormatPng, nullptr, decoder.out())) ||
      FAILED(decoder->Initialize(stream.p, WICDecodeMetadataCacheOnDemand)) ||
      FAILED(decoder->GetFrame(0, frame.out()))) {
    return false;
  }
  UINT width = 0, height = 0;
  WICPixelFormatGUID format;
  if (FAILED(frame->GetSize(&width, &height)) || FAILED(frame->GetPixelFormat(&format)) ||
      width > 0x4000 || height > 0x4000) {
    return false;
  }
  Com<IWICBitmapSource> converted;
  if (FAILED(WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, frame.p, converted.out()))) {
    return false;
  }
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  if (!pixels.empty() &&
      FAILED(converted->CopyPixels(nullptr, width * 4, static_cast<UINT>(pixels.size() * 4),
                                   reinterpret_cast<BYTE*>(pixels.data())))) {
    return false;
  }
  out->alpha = FormatHasAlpha(format, frame.p, factory.p);
  if (!out->alpha) {
    for (uint32_t& px : pixels) px |= 0xFF000000u;
  }
  out->width = static_cast<int32_t>(width);
  out->height = static_cast<int32_t>(height);
  out->pixels = std::move(pixels);
  return true;
}

bool EncodePng(const Picture& p, const wchar_t* path) {
  if (p.width <= 0 || p.height <= 0) return false;
  ComScope com;
  Com<IWICImagingFactory> factory;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IWICImagingFactory, reinterpret_cast<void**>(factory.out())))) {
    return false;
  }
  Com<IWICStream> stream;
  Com<IWICBitmapEncoder> encoder;
  Com<IWICBitmapFrameEncode> frame;
  if (FAILED(factory->CreateStream(stream.out())) ||
      FAILED(stream->InitializeFromFilename(path, GENERIC_WRITE)) ||
      FAILED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.out())) ||
      FAILED(encoder->Initialize(stream.p, WICBitmapEncoderNoCache)) ||
      FAILED(encoder->CreateNewFrame(frame.out(), nullptr)) || FAILED(frame->Initialize(nullptr)) ||
      FAILED(frame->SetSize(p.width, p.height))) {
    return false;
  }
  // Pictures without alpha channel are written as RGB, the others as RGBA.
  std::vector<uint8_t> rows;
  WICPixelFormatGUID format = p.alpha ? GUID_WICPixelFormat32bppBGRA : GUID_WICPixelFormat24bppBGR;
  if (FAILED(frame->SetPixelFormat(&format))) return false;
  const bool as_rgba = IsEqualGUID(format, GUID_WICPixelFormat32bppBGRA);
  const UINT stride = as_rgba ? p.width * 4 : (p.width * 3 + 3) & ~3u;
  rows.assign(static_cast<size_t>(stride) * p.height, 0);
  for (int32_t y = 0; y < p.height; ++y) {
    uint8_t* row = rows.data() + static_cast<size_t>(y) * stride;
    for (int32_t x = 0; x < p.width; ++x) {
      const uint32_t px = p.pixels[static_cast<size_t>(y) * p.width + x];
      if (as_rgba) {
        std::memcpy(row + x * 4, &px, 4);
      } else {
        row[x * 3] = px & 0xFF;
        row[x * 3 + 1] = (px >> 8) & 0xFF;
        row[x * 3 + 2] = (px >> 16) & 0xFF;
      }
    }
  }
  return SUCCEEDED(
             frame->WritePixels(p.height, stride, static_cast<UINT>(rows.size()), rows.data())) &&
         SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
}

uint8_t Blend(uint32_t src, uint32_t dst, uint32_t alpha, int shift) {
  const uint32_t s = (src >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
  return static_cast<uint8_t>((s * alpha + d * (255 - alpha) + 127) / 255);
}

}  // namespace

// ---- Surfaces -------------------------------------------------------------------------

TW_SURFACE_API void TW_SURFACE_THISCALL SurfaceConstruct(void* self) {
  if (self == nullptr) Misuse("construct in null bytes", self);
  auto* s = static_cast<SurfaceBytes*>(self);
  s->magic = kSurfaceMagic;
  s->picture = new Picture();
  s->reserved[0] = s->reserved[1] = 0;
  ++g_live_surfaces;
}

TW_SURFACE_API void TW_SURFACE_THISCALL SurfaceDestroy(void* self) {
  Picture& p = PictureOf(self, "destroy");
  delete &p;
  auto* s = static_cast<SurfaceBytes*>(self);
  s->picture = nullptr;
  s->magic = kDeadMagic;
  --g_live_surfaces;
}

TW_SURFACE_API int32_t TW_SURFACE_THISCALL SurfaceWidth(void* self) {
  return PictureOf(self, "width").width;
}
TW_SURFACE_API int32_t TW_SURFACE_THISCALL SurfaceHeight(void* self) {
  return PictureOf(self, "height").height;
}
TW_SURFACE_API int32_t TW_SURFACE_THISCALL SurfaceHasAlpha(void* self) {
  return PictureOf(self, "has alpha").alpha ? 1 : 0;
}

TW_SURFACE_API void TW_SURFACE_THISCALL SurfaceSetTransparentColor(void* self, COLORREF colour) {
  PictureOf(self, "set transparent colour").transparent = colour & 0x00FFFFFF;
}

TW_SURFACE_API COLORREF TW_SURFACE_THISCALL SurfaceTransparentColor(void* self) {
  return PictureOf(self, "transparent colour").transparent;
}

// Drops the picture: no pixels, no alpha channel. The transparent colour stays.
TW_SURFACE_API void TW_SURFACE_THISCALL SurfaceEmpty(void* self) {
  Picture& p = PictureOf(self, "empty");
  p.width = p.height = 0;
  p.alpha = false;
  p.pixels.clear();
}

// Becomes a copy of `source` (pixels, alpha channel, transparent colour) at the given
// size; -1 takes the source's width or height. Other sizes scale to the nearest pixel.
TW_SURFACE_API int32_t TW_SURFACE_THISCALL SurfaceCopy(void* self, void* source, int32_t width,
                                                       int32_t height) {
  Picture& dst = PictureOf(self, "copy (destination)");
  const Picture& src = PictureOf(source, "copy (source)");
  if (&dst == &src) return 1;
  const int32_t w = width == -1 ? src.width : width;
  const int32_t h = height == -1 ? src.height : height;
  if (w < 0 || h < 0) return 0;
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
  for (int32_t y = 0; y < h && src.height > 0 && src.width > 0; ++y) {
    const int32_t sy = static_cast<int32_t>(static_cast<int64_t>(y) * src.height / h);
    for (int32_t x = 0; x < w; ++x) {
      const int32_t sx = static_cast<int32_t>(static_cast<int64_t>(x) * src.width / w);
      pixels[static_cast<size_t>(y) * w + x] = src.pixels[static_cast<size_t>(sy) * src.width + sx];
    }
  }
  if (src.width == 0 || src.height == 0) pixels.assign(pixels.size(), 0xFF000000u);
  dst.width = w;
  dst.height = h;
  dst.alpha = src.alpha;
  dst.transparent = src.transparent;
  dst.pixels = std::move(pixels);
  Present(dst);
  return 1;
}

// The drawing mode that copies every pixel and the one operation known (copy): the
// host's own numbers, which the library never passes. Its transparent mode is
// tw::kDrawTransparent.
constexpr int32_t kDrawCopy = 0;
constexpr int32_t kOperationCopy = 0;

// Draws this surface onto `destination` with its top-left corner at (x, y), clipped to
// the destination. kDrawCopy copies every pixel; tw::kDrawTransparent draws
// transparently: a picture with alpha channel is blended over the destination, one
// without leaves out the pixels of its transparent colour. Only kOperationCopy is known.
TW_SURFACE_API int32_t TW_SURFACE_THISCALL SurfaceDraw(void* self, void* destination, int32_t x,
                                                       int32_t y, int32_t mode, int32_t operation,
                                                       int32_t parameter, int32_t flags) {
  const Picture& src = PictureOf(self, "draw (source)");
  Picture& dst = PictureOf(destination, "draw (destination)");
  if ((mode != kDrawCopy && mode != tw::kDrawTransparent) || operation != kOperationCopy ||
      &src == &dst)
    return 0;
  (void)parameter;
  (void)flags;
  const uint32_t key = Rgb(src.transparent);
  for (int32_t sy = 0; sy < src.height; ++sy) {
    const int64_t dy = static_cast<int64_t>(y) + sy;
    if (dy < 0 || dy >= dst.height) continue;
    for (int32_t sx = 0; sx < src.width; ++sx) {
      const int64_t dx = static_cast<int64_t>(x) + sx;
      if (dx < 0 || dx >= dst.width) continue;
      const uint32_t s = src.pixels[static_cast<size_t>(sy) * src.width + sx];
      uint32_t& d = dst.pixels[static_cast<size_t>(dy) * dst.width + dx];
      if (mode == kDrawCopy) {
        d = dst.alpha ? s : (s | 0xFF000000u);
      } else if (src.alpha) {
        const uint32_t a = s >> 24;
        const uint32_t da = d >> 24;
        const uint32_t out_alpha = dst.alpha ? a + (da * (255 - a) + 127) / 255 : 0xFF;
        d = (out_alpha << 24) | (uint32_t{Blend(s, d, a, 16)} << 16) |
            (uint32_t{Blend(s, d, a, 8)} << 8) | Blend(s, d, a, 0);
      } else if ((s & 0x00FFFFFFu) != key) {
        d = s | 0xFF000000u;
      }
    }
  }
  Present(dst);
  return 1;
}

// ---- Files and image import -------------------------------------------------------------

TW_SURFACE_API MemoryFile* CreateMemoryInputFile() {
  return new (std::nothrow) MemoryFile{&kFileTable, nullptr, 0, 0, false};
}

TW_SURFACE_API int32_t TW_SURFACE_THISCALL MemoryInputFileOpen(MemoryFile* self, const void* data,
                                                               uint32_t size) {
  if (self == nullptr || self->table != &kFileTable)
    Misuse("open of something that is not a memory file", self);
  if (data == nullptr && size != 0) return 0;
  self->data = static_cast<const uint8_t*>(data);
  self->size = size;
  self->position = 0;
  self->open = true;
  return 1;
}

TW_SURFACE_API uintptr_t CreateImageFilter() {
  return reinterpret_cast<uintptr_t>(new ImageFilter{kFilterMagic});
}

TW_SURFACE_API void DestroyImageFilter(uintptr_t filter) {
  auto* f = reinterpret_cast<ImageFilter*>(filter);
  if (f == nullptr) return;
  if (f->magic != kFilterMagic) Misuse("destroy of something that is not an image filter", f);
  f->magic = 0;
  delete f;
}

// Reads a picture from `file` into `surface`, through the filter `filter` names. Only
// the PNG filter is known. 1 when the surface holds the picture; 0 leaves it unchanged.
TW_SURFACE_API int32_t ImportImage(uintptr_t filter, MemoryFile* file, void* surface,
                                   const uint32_t* filter_id, int32_t flags) {
  (void)flags;
  const auto* f = reinterpret_cast<const ImageFilter*>(filter);
  if (f == nullptr || f->magic != kFilterMagic) return 0;
  Picture& target = PictureOf(surface, "import into");
  if (file == nullptr || file->table != &kFileTable)
    Misuse("import from something that is not a memory file", file);
  if (filter_id == nullptr || *filter_id != tw::kPngFilterId) return 0;
  std::vector<uint8_t> bytes(file->table->size(file));
  if (!bytes.empty() &&
      file->table->read(file, bytes.data(), static_cast<uint32_t>(bytes.size())) != bytes.size()) {
    return 0;
  }
  Picture decoded;
  if (!DecodePng(bytes, &decoded)) return 0;
  target.width = decoded.width;
  target.height = decoded.height;
  target.alpha = decoded.alpha;
  target.pixels = std::move(decoded.pixels);
  return 1;
}

// ---- Windows ------------------------------------------------------------------------------

// The drawing surface of `window`: the one given to it by AttachWindowSurface, else, for
// a real window, a new one of its client area's size, white. Null for anything else.
TW_SURFACE_API void* WindowSurface(HWND window, int32_t reserved) {
  (void)reserved;
  if (window == nullptr) return nullptr;
  auto& surfaces = WindowSurfaces();
  if (auto it = surfaces.find(window); it != surfaces.end()) return it->second;
  if (!IsWindow(window)) return nullptr;
  RECT client = {};
  GetClientRect(window, &client);
  SurfaceBytes* s = NewSurface();
  Fill(*s->picture, client.right - client.left, client.bottom - client.top, RGB(255, 255, 255));
  s->picture->window = window;
  surfaces[window] = s;
  return s;
}

// Gives `window` (any handle the host uses for a window) a drawing surface of the given
// size filled with `background`. Replaces an earlier one.
TW_SURFACE_API void* AttachWindowSurface(HWND window, int32_t width, int32_t height,
                                         COLORREF background) {
  if (window == nullptr) return nullptr;
  auto& surfaces = WindowSurfaces();
  SurfaceBytes*& slot = surfaces[window];
  if (slot == nullptr) slot = NewSurface();
  Fill(*slot->picture, width, height, background);
  slot->picture->window = window;
  Present(*slot->picture);
  return slot;
}

TW_SURFACE_API void DetachWindowSurface(HWND window) {
  auto& surfaces = WindowSurfaces();
  auto it = surfaces.find(window);
  if (it == surfaces.end()) return;
  delete it->second->picture;
  delete it->second;
  surfaces.erase(it);
}

TW_SURFACE_API int32_t LiveSurfaces() { return g_live_surfaces; }

// ---- For the host: filling, reading and saving surfaces ----------------------------------

TW_SURFACE_API void TW_SURFACE_THISCALL SurfaceFill(void* self, int32_t width, int32_t height,
                                                    COLORREF colour) {
  Fill(PictureOf(self, "fill"), width, height, colour);
}

// Copies up to `capacity` pixels, as 0xAARRGGBB words row by row, into `out`; returns
// the number of pixels of the surface.
TW_SURFACE_API uint32_t TW_SURFACE_THISCALL SurfaceReadPixels(void* self, uint32_t* out,
                                                              uint32_t capacity) {
  const Picture& p = PictureOf(self, "read pixels");
  const size_t n = std::min<size_t>(capacity, p.pixels.size());
  if (out != nullptr && n > 0) std::memcpy(out, p.pixels.data(), n * 4);
  return static_cast<uint32_t>(p.pixels.size());
}

// Writes the surface to a PNG file: RGBA when it has an alpha channel, else RGB.
TW_SURFACE_API int32_t TW_SURFACE_THISCALL SurfaceSavePng(void* self, const wchar_t* path) {
  const Picture& p = PictureOf(self, "save");
  return path != nullptr && EncodePng(p, path) ? 1 : 0;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  // Window surfaces go with the library when the host unloads it (not at process end,
  // when the heap may be gone already).
  if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
    for (auto& [window, surface] : WindowSurfaces()) {
      delete surface->picture;
      delete surface;
    }
    WindowSurfaces().clear();
  }
  return TRUE;
}
