/*
 * Binds the surface library's exports to function pointers at run time, wraps one surface in a
 * scoped object, and decodes PNG bytes by a separate route through the Windows Imaging Component.
 * A SurfaceLibrary has to be loaded before a Surface is built and has to outlive it, since
 * construction, destruction and pixel reads all call through its pointers. DecodePng needs neither
 * of them. Both pixel routes return 32-bit words that can be compared directly.
 */
#include "surface_api.h"

#include <wincodec.h>

#include <cstdio>
#include <cstdlib>

#include "files.h"

namespace standin::surface {

namespace {
// Fn is deduced from the member that receives the address, so the signature declared there is the
// only one used; nothing checks it against the export. A missing name ends the process here
// instead of leaving a null pointer to be called later.
template <typename Fn>
void Resolve(HMODULE module, const char* name, Fn* out) {
  FARPROC proc = GetProcAddress(module, name);
  if (proc == nullptr) {
    std::fprintf(stderr, "host stand-in: the surface library does not export %s\n", name);
    std::abort();
  }
  *out = reinterpret_cast<Fn>(reinterpret_cast<void*>(proc));
}
}  // namespace

SurfaceLibrary::SurfaceLibrary() {
  wchar_t exe[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  module_ = LoadLibraryW((FolderOf(exe) + L"\\" + kFileName).c_str());
  // Without the file the pointers all stay null, so callers must ask Loaded() before using any of
  // them.
  if (module_ == nullptr) return;
  Resolve(module_, "SurfaceConstruct", &construct);
  Resolve(module_, "SurfaceDestroy", &destroy);
  Resolve(module_, "SurfaceWidth", &width);
  Resolve(module_, "SurfaceHeight", &height);
  Resolve(module_, "SurfaceHasAlpha", &has_alpha);
  Resolve(module_, "SurfaceSetTransparentColor", &set_transparent_colour);
  Resolve(module_, "SurfaceTransparentColor", &transparent_colour);
  Resolve(module_, "SurfaceCopy", &copy);
  Resolve(module_, "SurfaceDraw", &draw);
  Resolve(module_, "SurfaceFill", &fill);
  Resolve(module_, "SurfaceReadPixels", &read_pixels);
  Resolve(module_, "SurfaceSavePng", &save_png);
  Resolve(module_, "ImportImage", &import_image);
  Resolve(module_, "CreateMemoryInputFile", &create_memory_file);
  Resolve(module_, "MemoryInputFileOpen", &open_memory_file);
  Resolve(module_, "CreateImageFilter", &create_image_filter);
  Resolve(module_, "DestroyImageFilter", &destroy_image_filter);
  Resolve(module_, "AttachWindowSurface", &attach_window_surface);
  Resolve(module_, "DetachWindowSurface", &detach_window_surface);
  Resolve(module_, "LiveSurfaces", &live_surfaces);
}

SurfaceLibrary::~SurfaceLibrary() {
  if (module_ != nullptr) FreeLibrary(module_);
}

Surface::Surface(const SurfaceLibrary& library) : lib_(library) { lib_.construct(bytes_); }

Surface::~Surface() { lib_.destroy(bytes_); }

std::vector<uint32_t> Surface::Pixels() {
  // The first call passes no buffer and its result sizes the vector; the second fills it.
  std::vector<uint32_t> pixels(lib_.read_pixels(bytes_, nullptr, 0));
  lib_.read_pixels(bytes_, pixels.data(), static_cast<uint32_t>(pixels.size()));
  return pixels;
}

Image DecodePng(const std::string& bytes) {
  Image image;
  // Fails with RPC_E_CHANGED_MODE on a thread already in a single-threaded apartment. COM is
  // usable there all the same, so decoding goes on and only the closing CoUninitialize is skipped.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  IWICImagingFactory* factory = nullptr;
  IWICStream* stream = nullptr;
  IWICBitmapDecoder* decoder = nullptr;
  IWICBitmapFrameDecode* frame = nullptr;
  IWICBitmapSource* rgba = nullptr;
  UINT w = 0, h = 0;
  // Read as RGBA (not the BGRA the surface library uses), so that a swap of colour
  // channels anywhere shows.
  if (SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                 IID_IWICImagingFactory, reinterpret_cast<void**>(&factory))) &&
      SUCCEEDED(factory->CreateStream(&stream)) &&
      SUCCEEDED(
          stream->InitializeFromMemory(reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())),
                                       static_cast<DWORD>(bytes.size()))) &&
      SUCCEEDED(factory->CreateDecoderFromStream(stream, nullptr, WICDecodeMetadataCacheOnDemand,
                                                 &decoder)) &&
      SUCCEEDED(decoder->GetFrame(0, &frame)) && SUCCEEDED(frame->GetSize(&w, &h)) &&
      SUCCEEDED(WICConvertBitmapSource(GUID_WICPixelFormat32bppRGBA, frame, &rgba))) {
    // Four bytes a pixel, rows unpadded: a 96 by 80 picture has a stride of 384 and takes 30720
    // bytes.
    std::vector<uint8_t> raw(static_cast<size_t>(w) * h * 4);
    if (SUCCEEDED(rgba->CopyPixels(nullptr, w * 4, static_cast<UINT>(raw.size()), raw.data()))) {
      image.ok = true;
      image.width = static_cast<int32_t>(w);
      image.height = static_cast<int32_t>(h);
      image.pixels.resize(static_cast<size_t>(w) * h);
      for (size_t i = 0; i < image.pixels.size(); ++i) {
        const uint8_t* p = &raw[i * 4];
        // Bytes 11 22 33 FF in hex (R, G, B, A) become 0xFF112233.
        image.pixels[i] =
            (uint32_t{p[3]} << 24) | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
      }
    }
  }
  // Pointers past a failed step are still null. All interfaces must go before CoUninitialize.
  if (rgba) rgba->Release();
  if (frame) frame->Release();
  if (decoder) decoder->Release();
  if (stream) stream->Release();
  if (factory) factory->Release();
  if (SUCCEEDED(com)) CoUninitialize();
  return image;
}

}  // namespace standin::surface
