// A library test with the stand-in of the host's surface library loaded into the
// process and an image filter handed to the host, as the editor has them when it asks
// for icons and pictures.
#pragma once

#include <memory>

#include "library_test.h"
#include "surface_api.h"

namespace twtest {

class SurfaceLibraryTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    surfaces_ = std::make_unique<standin::surface::SurfaceLibrary>();
    ASSERT_TRUE(surfaces_->Loaded()) << "mmfs2.dll must be beside the test program";
    filter_ = surfaces_->create_image_filter();
    host_.SetImageFilter(filter_);
    baseline_surfaces_ = surfaces_->live_surfaces();
  }
  void TearDown() override {
    LibraryTest::TearDown();  // the extension goes first: it holds surfaces of the library
    if (surfaces_ && surfaces_->Loaded()) {
      ReleaseTestSurfaces();
      surfaces_->destroy_image_filter(filter_);
    }
    surfaces_.reset();
  }
  // What a test made of the surface library beyond the image filter, released before it.
  virtual void ReleaseTestSurfaces() {}

  std::unique_ptr<standin::surface::SurfaceLibrary> surfaces_;
  uintptr_t filter_ = 0;
  int32_t baseline_surfaces_ = 0;
};

}  // namespace twtest
