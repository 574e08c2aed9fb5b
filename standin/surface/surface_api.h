// The host's side of mmfs2.dll, our stand-in for the host's surface library: loading it
// into the process (where an extension finds it), its services as the host calls them,
// and surfaces the host owns.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/abi.h"
#include "host/surface.h"

namespace standin::surface {

// The library, loaded from beside the running program for as long as this object
// lives. `Loaded()` is false when the file is not there.
class SurfaceLibrary {
 public:
  static constexpr const wchar_t* kFileName = L"mmfs2.dll";

  SurfaceLibrary();
  ~SurfaceLibrary();
  SurfaceLibrary(const SurfaceLibrary&) = delete;
  SurfaceLibrary& operator=(const SurfaceLibrary&) = delete;

  bool Loaded() const { return module_ != nullptr; }
  HMODULE Handle() const { return module_; }

  void(TW_THISCALL* construct)(void* surface) = nullptr;
  void(TW_THISCALL* destroy)(void* surface) = nullptr;
  int32_t(TW_THISCALL* width)(void* surface) = nullptr;
  int32_t(TW_THISCALL* height)(void* surface) = nullptr;
  int32_t(TW_THISCALL* has_alpha)(void* surface) = nullptr;
  void(TW_THISCALL* set_transparent_colour)(void* surface, COLORREF colour) = nullptr;
  COLORREF(TW_THISCALL* transparent_colour)(void* surface) = nullptr;
  int32_t(TW_THISCALL* copy)(void* surface, void* source, int32_t width, int32_t height) = nullptr;
  int32_t(TW_THISCALL* draw)(void* surface, void* destination, int32_t x, int32_t y, int32_t mode,
                             int32_t operation, int32_t parameter, int32_t flags) = nullptr;
  void(TW_THISCALL* fill)(void* surface, int32_t width, int32_t height, COLORREF colour) = nullptr;
  uint32_t(TW_THISCALL* read_pixels)(void* surface, uint32_t* out, uint32_t capacity) = nullptr;
  int32_t(TW_THISCALL* save_png)(void* surface, const wchar_t* path) = nullptr;
  int32_t (*import_image)(uintptr_t filter, void* file, void* surface, const uint32_t* filter_id,
                          int32_t flags) = nullptr;
  void* (*create_memory_file)() = nullptr;
  int32_t(TW_THISCALL* open_memory_file)(void* file, const void* data, uint32_t size) = nullptr;
  uintptr_t (*create_image_filter)() = nullptr;
  void (*destroy_image_filter)(uintptr_t filter) = nullptr;
  void* (*attach_window_surface)(HWND window, int32_t width, int32_t height,
                                 COLORREF background) = nullptr;
  void (*detach_window_surface)(HWND window) = nullptr;
  // Surfaces built in caller bytes and not yet destroyed.
  int32_t (*live_surfaces)() = nullptr;

 private:
  HMODULE module_ = nullptr;
};

// A surface built in tw::kSurfaceBytes bytes of the host's own.
class Surface {
 public:
  explicit Surface(const SurfaceLibrary& library);
  ~Surface();
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  void* Get() { return bytes_; }
  int32_t Width() { return lib_.width(bytes_); }
  int32_t Height() { return lib_.height(bytes_); }
  bool HasAlpha() { return lib_.has_alpha(bytes_) != 0; }
  COLORREF TransparentColour() { return lib_.transparent_colour(bytes_); }
  // The pixels as 0xAARRGGBB words, rows top down.
  std::vector<uint32_t> Pixels();

 private:
  const SurfaceLibrary& lib_;
  alignas(8) unsigned char bytes_[tw::kSurfaceBytes];
};

// The pixels of a picture, as 0xAARRGGBB words, rows top down.
struct Image {
  bool ok = false;
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Decodes PNG bytes with the Windows Imaging Component, apart from the surface library,
// so that what a surface holds can be checked against the file.
Image DecodePng(const std::string& bytes);

}  // namespace standin::surface
