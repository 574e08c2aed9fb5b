// The icon and the object as the editor draws it, through the real Tidewire.mfx with
// the stand-in of the host's surface library loaded into the process.
#include <windows.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "icon_pictures.h"
#include "surface_library_test.h"
#include "exports/export_signatures.h"

namespace exports = tw::exports;

namespace twtest {
namespace {

namespace sf = standin::surface;

constexpr COLORREF kMagenta = RGB(255, 0, 255);
constexpr uint32_t kMagentaPixel = 0xFFFF00FFu;
const HWND kWindow = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x5A5A0));

uint32_t Pixel(COLORREF c) {
  return 0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

class IconTest : public SurfaceLibraryTest {
 protected:
  void ReleaseTestSurfaces() override { surfaces_->detach_window_surface(kWindow); }

  // The object's rectangle for a host rectangle at (10, 20).
  std::vector<int32_t> Rect() {
    char edit_data[32] = {};
    int32_t rect[4] = {10, 20, -1, -1};
    Export<exports::GetObjectRectFn>("GetObjectRect")(host_.Get(), rect, nullptr, edit_data);
    return {rect[0], rect[1], rect[2], rect[3]};
  }

  // Runs MakeIconEx into a host surface that starts with a picture and a transparent
  // colour of its own, which MakeIconEx must both replace.
  void MakeIcon(sf::Surface& icon) {
    surfaces_->fill(icon.Get(), 5, 7, RGB(1, 2, 3));
    surfaces_->set_transparent_colour(icon.Get(), RGB(0, 255, 0));
    EXPECT_EQ(
        Export<exports::MakeIconExFn>("MakeIconEx")(nullptr, icon.Get(), nullptr, nullptr, nullptr),
        0);
  }

  // Draws the object at (x, y) into an editor window of w x h filled with `background`;
  // returns the window's pixels.
  std::vector<uint32_t> Display(int32_t x, int32_t y, int32_t w, int32_t h, COLORREF background) {
    void* window = surfaces_->attach_window_surface(kWindow, w, h, background);
    host_.SetEditorWindow(kWindow);
    char edit_data[32] = {};
    int32_t rect[4] = {x, y, x + 1, y + 1};  // right and bottom play no part
    Export<exports::EditorDisplayFn>("EditorDisplay")(host_.Get(), nullptr, nullptr, edit_data,
                                                      rect);
    std::vector<uint32_t> pixels(surfaces_->read_pixels(window, nullptr, 0));
    surfaces_->read_pixels(window, pixels.data(), static_cast<uint32_t>(pixels.size()));
    return pixels;
  }

  // PNG bytes of a w x h picture without alpha channel: `base` everywhere, magenta in
  // the top-left square of `square` pixels.
  std::string RgbPng(int32_t w, int32_t h, COLORREF base, int32_t square) {
    sf::Surface picture(*surfaces_), corner(*surfaces_);
    surfaces_->fill(picture.Get(), w, h, base);
    surfaces_->fill(corner.Get(), square, square, kMagenta);
    surfaces_->draw(corner.Get(), picture.Get(), 0, 0, 0, 0, 0, 0);
    const std::wstring path = folder_ / L"picture.tmp";
    EXPECT_TRUE(surfaces_->save_png(picture.Get(), path.c_str()));
    std::string bytes;
    standin::ReadBytes(path, &bytes);
    DeleteFileW(path.c_str());
    return bytes;
  }
};

// ---- The icon the library carries ----------------------------------------------------

TEST_F(IconTest, EmbeddedIconIsA32By32RgbaPng) {
  Load();
  HRSRC rc = FindResourceExW(lib_->Handle(), L"QUIRE", MAKEINTRESOURCEW(101),
                             MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
  ASSERT_NE(rc, nullptr);
  const std::string embedded(
      static_cast<const char*>(LockResource(LoadResource(lib_->Handle(), rc))),
      SizeofResource(lib_->Handle(), rc));
  EXPECT_EQ(embedded, SourceFile("resources/icon.png"));
  ASSERT_GT(embedded.size(), 29u);
  EXPECT_EQ(embedded.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(embedded.substr(12, 4), "IHDR");
  // Width 32, height 32, depth 8, colour type 6 (RGBA), compression 0, filter 0, not interlaced.
  EXPECT_EQ(embedded.substr(16, 13), std::string("\0\0\0\x20\0\0\0\x20\x08\x06\0\0\0", 13));
}

TEST_F(IconTest, BuiltInIconSizesCopiesAndDrawsTheObject) {
  Load();
  ASSERT_EQ(Initialize(), 0);
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(Rect(), (std::vector<int32_t>{10, 20, 42, 52}));

  const sf::Image expected = sf::DecodePng(SourceFile("resources/icon.png"));
  ASSERT_TRUE(expected.ok);
  sf::Surface icon(*surfaces_);
  MakeIcon(icon);
  EXPECT_EQ(icon.Width(), 32);
  EXPECT_EQ(icon.Height(), 32);
  EXPECT_TRUE(icon.HasAlpha());
  EXPECT_EQ(icon.TransparentColour(), kMagenta);
  EXPECT_EQ(icon.Pixels(), expected.pixels);

  // Drawn at its own size at the rectangle's corner: opaque icon pixels replace the
  // window's, fully transparent ones leave it as it was.
  const COLORREF background = RGB(0x10, 0x80, 0x20);
  const std::vector<uint32_t> window = Display(5, 3, 48, 40, background);
  int opaque = 0, clear = 0;
  for (int32_t y = 0; y < 40; ++y) {
    for (int32_t x = 0; x < 48; ++x) {
      const uint32_t seen = window[static_cast<size_t>(y) * 48 + x];
      const bool inside = x >= 5 && x < 37 && y >= 3 && y < 35;
      const uint32_t icon_pixel = inside ? expected.At(x - 5, y - 3) : 0;
      if (!inside || (icon_pixel >> 24) == 0) {
        EXPECT_EQ(seen, Pixel(background)) << "at " << x << "," << y;
        clear += inside;
      } else if ((icon_pixel >> 24) == 0xFF) {
        EXPECT_EQ(seen, icon_pixel) << "at " << x << "," << y;
        ++opaque;
      }
    }
  }
  EXPECT_GT(opaque, 500);  // the icon is mostly opaque, with clear rounded corners
  EXPECT_GT(clear, 4);
}

TEST_F(IconTest, HostStandInSavesWhatTheEditorShows) {
  Load();
  ASSERT_EQ(Initialize(), 0);
  const sf::IconPictures p = sf::SaveIconPictures(*lib_, host_, *surfaces_, folder_ / L"pictures");
  ASSERT_EQ(p.error, "");
  EXPECT_EQ(std::vector<int32_t>(p.rect, p.rect + 4),
            (std::vector<int32_t>{sf::kObjectLeft, sf::kObjectTop, sf::kObjectLeft + 32,
                                  sf::kObjectTop + 32}));

  // The saved icon is the embedded one, pixel for pixel.
  std::string saved;
  ASSERT_TRUE(standin::ReadBytes(p.icon_png, &saved));
  const sf::Image icon = sf::DecodePng(saved);
  const sf::Image expected = sf::DecodePng(SourceFile("resources/icon.png"));
  ASSERT_TRUE(icon.ok);
  ASSERT_TRUE(expected.ok);
  EXPECT_EQ(icon.width, 32);
  EXPECT_EQ(icon.height, 32);
  EXPECT_EQ(icon.pixels, expected.pixels);

  // The saved editor window shows the opaque part of the icon at the object's place.
  ASSERT_TRUE(standin::ReadBytes(p.display_png, &saved));
  const sf::Image window = sf::DecodePng(saved);
  ASSERT_TRUE(window.ok);
  ASSERT_EQ(window.width, sf::kEditorWidth);
  ASSERT_EQ(window.height, sf::kEditorHeight);
  ASSERT_EQ(expected.At(16, 16) >> 24, 0xFFu);
  ASSERT_EQ(expected.At(0, 0) >> 24, 0u);
  EXPECT_EQ(window.At(sf::kObjectLeft + 16, sf::kObjectTop + 16), expected.At(16, 16));
  EXPECT_EQ(window.At(sf::kObjectLeft, sf::kObjectTop), Pixel(sf::kEditorBackground));
  EXPECT_EQ(window.At(sf::kObjectLeft + 32, sf::kObjectTop + 16), Pixel(sf::kEditorBackground));
  EXPECT_EQ(window.At(0, 0), Pixel(sf::kEditorBackground));
}

// ---- An icon file beside the library ---------------------------------------------------

TEST_F(IconTest, IconFileBesideTheLibraryReplacesTheResource) {
  const COLORREF blue = RGB(0x20, 0x40, 0xC0);
  const std::string png = RgbPng(48, 48, blue, 16);
  Beside(L"Tidewire.png", png);
  Load();
  ASSERT_EQ(Initialize(), 0);
  EXPECT_EQ(Rect(), (std::vector<int32_t>{10, 20, 58, 68}));

  sf::Surface icon(*surfaces_);
  MakeIcon(icon);
  EXPECT_EQ(icon.Width(), 48);
  EXPECT_FALSE(icon.HasAlpha());
  EXPECT_EQ(icon.TransparentColour(), kMagenta);
  EXPECT_EQ(icon.Pixels(), sf::DecodePng(png).pixels);

  // The picture has no alpha channel, so its magenta is transparent when drawn.
  const COLORREF green = RGB(0, 0x90, 0);
  const std::vector<uint32_t> window = Display(4, 4, 64, 64, green);
  auto at = [&](int x, int y) { return window[static_cast<size_t>(y) * 64 + x]; };
  EXPECT_EQ(at(4, 4), Pixel(green));  // magenta corner of the picture
  EXPECT_EQ(at(19, 19), Pixel(green));
  EXPECT_EQ(at(20, 20), Pixel(blue));   // first pixel past the corner
  EXPECT_EQ(at(51, 51), Pixel(blue));   // last pixel of the picture
  EXPECT_EQ(at(52, 52), Pixel(green));  // drawn at its own size only
  EXPECT_EQ(at(3, 30), Pixel(green));
}

// ---- No icon: every edit-time export still works --------------------------------------

enum class NoIcon { kNoImageFilter, kFileCannotBeOpened, kFileIsNotAPicture, kResourceMissing };

class NoIconTest : public IconTest, public ::testing::WithParamInterface<NoIcon> {};

TEST_P(NoIconTest, GivesAnEmptyIcon) {
  HANDLE lock = INVALID_HANDLE_VALUE;
  switch (GetParam()) {
    case NoIcon::kNoImageFilter:
      host_.SetImageFilter(0);
      Load();
      break;
    case NoIcon::kFileCannotBeOpened:
      Beside(L"Tidewire.png", SourceFile("resources/icon.png"));
      lock = CreateFileW((folder_ / L"Tidewire.png").c_str(), GENERIC_READ, 0, nullptr,
                         OPEN_EXISTING, 0, nullptr);
      ASSERT_NE(lock, INVALID_HANDLE_VALUE);
      Load();
      break;
    case NoIcon::kFileIsNotAPicture:
      Beside(L"Tidewire.png", "GIF89a, or something else entirely");
      Load();
      break;
    case NoIcon::kResourceMissing: {
      // A copy of the library whose only resource is the description document.
      const std::wstring stripped = folder_ / L"stripped.mfx";
      ASSERT_TRUE(CopyFileW(standin::BuiltLibraryPath().c_str(), stripped.c_str(), FALSE));
      std::string document = SourceFile("resources/Tidewire.json");
      HANDLE update = BeginUpdateResourceW(stripped.c_str(), TRUE);
      ASSERT_NE(update, nullptr);
      ASSERT_TRUE(UpdateResourceW(update, L"QUIRE", MAKEINTRESOURCEW(102),
                                  MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), document.data(),
                                  static_cast<DWORD>(document.size())));
      ASSERT_TRUE(EndUpdateResourceW(update, FALSE));
      lib_ = std::make_unique<standin::Library>(folder_.Path(), L"Tidewire.mfx", stripped);
      break;
    }
  }
  EXPECT_EQ(Initialize(), 0);
  if (lock != INVALID_HANDLE_VALUE) CloseHandle(lock);
  if (GetParam() == NoIcon::kResourceMissing) {
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].text, L"Missing a resource! Type png, number 101.");
    EXPECT_EQ(Messages()[0].caption, L"Tidewire - Error");
    EXPECT_EQ(Messages()[0].style, static_cast<UINT>(MB_ICONERROR));
  } else {
    EXPECT_TRUE(Messages().empty());
  }

  EXPECT_EQ(Rect(), (std::vector<int32_t>{10, 20, 10, 20}));
  sf::Surface icon(*surfaces_);
  MakeIcon(icon);
  EXPECT_EQ(icon.Width(), 0);
  EXPECT_EQ(icon.Height(), 0);
  EXPECT_EQ(icon.TransparentColour(), kMagenta);
  const COLORREF grey = RGB(0x80, 0x80, 0x80);
  EXPECT_EQ(Display(0, 0, 8, 8, grey), std::vector<uint32_t>(64, Pixel(grey)));
}

std::string NoIconName(const ::testing::TestParamInfo<NoIcon>& info) {
  const char* names[] = {"NoImageFilter", "FileCannotBeOpened", "FileIsNotAPicture",
                         "ResourceMissing"};
  return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Cases, NoIconTest,
                         ::testing::Values(NoIcon::kNoImageFilter, NoIcon::kFileCannotBeOpened,
                                           NoIcon::kFileIsNotAPicture, NoIcon::kResourceMissing),
                         NoIconName);

TEST_F(IconTest, WithoutTheHostsSurfaceLibraryTheLibraryStillWorks) {
  surfaces_->destroy_image_filter(filter_);
  surfaces_.reset();  // the process has no surface library now
  ASSERT_EQ(GetModuleHandleW(sf::SurfaceLibrary::kFileName), nullptr);
  host_.SetImageFilter(0x1234);  // whatever the host says, there is nothing to import with
  Load();
  ASSERT_EQ(Initialize(), 0);
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(Rect(), (std::vector<int32_t>{10, 20, 10, 20}));

  // Without surface services the host's bytes are not touched.
  unsigned char bytes[16];
  std::memset(bytes, 0xCD, sizeof bytes);
  EXPECT_EQ(Export<exports::MakeIconExFn>("MakeIconEx")(nullptr, bytes, nullptr, nullptr, nullptr),
            0);
  EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + 16), std::vector<unsigned char>(16, 0xCD));
  host_.SetEditorWindow(kWindow);
  int32_t rect[4] = {0, 0, 0, 0};
  Export<exports::EditorDisplayFn>("EditorDisplay")(host_.Get(), nullptr, nullptr, nullptr, rect);
}

TEST_F(IconTest, UnloadDestroysTheIconAndLetsTheSurfaceLibraryGo) {
  Load();
  ASSERT_EQ(Initialize(), 0);
  EXPECT_EQ(surfaces_->live_surfaces(), baseline_surfaces_ + 1);  // the icon
  lib_.reset();
  EXPECT_EQ(surfaces_->live_surfaces(), baseline_surfaces_);
  // Only the test's own reference keeps the library loaded now.
  surfaces_->destroy_image_filter(filter_);
  surfaces_.reset();
  EXPECT_EQ(GetModuleHandleW(sf::SurfaceLibrary::kFileName), nullptr);
}

// ---- Arguments the host may leave out -------------------------------------------------------

TEST_F(IconTest, NullArgumentsChangeNothing) {
  Load();
  ASSERT_EQ(Initialize(), 0);
  auto get_rect = Export<exports::GetObjectRectFn>("GetObjectRect");
  char edit_data[32] = {};
  struct Case {
    const char* name;
    void* host;
    bool rect;
    void* fourth;
  } cases[] = {{"null fourth argument", host_.Get(), true, nullptr},
               {"null services block", nullptr, true, edit_data},
               {"null rectangle", host_.Get(), false, edit_data}};
  for (const Case& c : cases) {
    int32_t rect[4] = {10, 20, 99, 98};
    get_rect(c.host, c.rect ? rect : nullptr, nullptr, c.fourth);
    EXPECT_EQ(std::vector<int32_t>(rect, rect + 4), (std::vector<int32_t>{10, 20, 99, 98}))
        << c.name;
  }

  EXPECT_EQ(
      Export<exports::MakeIconExFn>("MakeIconEx")(nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  auto display = Export<exports::EditorDisplayFn>("EditorDisplay");
  int32_t rect[4] = {0, 0, 0, 0};
  host_.SetEditorWindow(nullptr);  // no editor window: no drawing surface
  display(host_.Get(), nullptr, nullptr, edit_data, rect);
  display(nullptr, nullptr, nullptr, edit_data, rect);
  host_.SetEditorWindow(kWindow);
  surfaces_->attach_window_surface(kWindow, 4, 4, RGB(9, 9, 9));
  display(host_.Get(), nullptr, nullptr, edit_data, nullptr);
  EXPECT_TRUE(Messages().empty());
  EXPECT_TRUE(host_.calls.empty());
}

}  // namespace
}  // namespace twtest
