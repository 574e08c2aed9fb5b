// Pieces the fuzz targets share besides the fake host (fake_host.h): a scope that
// leaves nothing recorded behind an input, and the extension's own description
// document.
#pragma once

#include <string>
#include <vector>

#include "fake_host.h"
#include "fake_platform.h"
#include "source_file.h"

namespace tw::fuzz {

// Starts each input with nothing recorded and ends it with the recordings released,
// so that an input frees all it allocated: libFuzzer then has no cause to look for
// leaks after it (and a real leak still stands out).
class InputScope {
 public:
  InputScope() { fake::Reset(); }
  ~InputScope() {
    fake::Reset();
    std::vector<fake::Message>().swap(fake::Messages());
    std::vector<std::string>().swap(fake::DebugLines());
  }
  InputScope(const InputScope&) = delete;
  InputScope& operator=(const InputScope&) = delete;
};

// The extension's own description document, as the library embeds it.
inline const std::string& OwnDocumentText() {
  static const std::string kText = test::SourceFile("resources/Tidewire.json");
  return kText;
}

}  // namespace tw::fuzz
