// The Android build script: an arbitrary app\build.gradle through the patch the
// library applies at build time, held against the plain substring search and the
// plain patch written on it, and an arbitrary project folder through the path it
// builds from it.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "build_prep/gradle_patch.h"
#include "host/files.h"
#include "plain_scans.h"

using namespace tw;
using namespace tw::build;

namespace {

ScriptText TextOf(std::string_view bytes) {
  ScriptText text = ScriptText::Allocate(bytes.size());
  if (!text) std::abort();
  std::memcpy(text.Data(), bytes.data(), bytes.size());
  return text;
}

// The library's search finds what the plain one finds, in the script as the input
// gives it (nothing after its last byte): the presence tests and markers the patch
// looks for, pieces of the script from its start, middle and end, each also with its
// last byte changed (a near miss that shares the first byte), the whole script and
// the empty needle.
void CheckSearch(std::string_view script) {
  std::vector<std::string> needles = {std::string(), std::string(script)};
  for (const GradlePatch& p : kGradlePatches) {
    needles.emplace_back(p.presence_test);
    needles.emplace_back(p.marker);
  }
  if (!script.empty()) {
    const size_t length = 1 + static_cast<unsigned char>(script[0]) % 40;
    for (size_t from :
         {size_t{0}, script.size() / 2, script.size() - std::min(script.size(), length)}) {
      std::string piece(script.substr(from, length));
      needles.push_back(piece);
      piece.back() = static_cast<char>(piece.back() ^ 1);
      needles.push_back(piece);
    }
  }
  for (const std::string& needle : needles) {
    if (FindFirst(script, needle) != reference::Find(script, needle)) std::abort();
  }
}

void CheckPatch(std::string_view script) {
  ScriptText text = TextOf(script);
  const bool changed = ApplyGradlePatches(text);
  const std::string_view out = text.View();
  if (out.data()[out.size()] != '\0') std::abort();  // still zero-terminated

  // Exactly what the plain patch, insert after insert, makes of the script.
  std::string expected(script);
  if (reference::ApplyGradlePatches(&expected) != changed || out != expected) std::abort();

  // Nothing of the script is lost: it is the old script with whole inserts added, and
  // every patch whose presence test was missing has it now, unless its marker was
  // missing too.
  if (out.size() < script.size()) std::abort();
  if (!changed && out != script) std::abort();
  if (changed) {
    size_t k = 0;
    for (char c : out) {
      if (k < script.size() && c == script[k]) ++k;
    }
    if (k != script.size()) std::abort();
  }
  // A patched script needs nothing more: a second run changes no byte.
  ScriptText again = TextOf(out);
  ApplyGradlePatches(again);
  if (again.View() != out) std::abort();
}

void CheckPath(const uint8_t* data, size_t size) {
  std::u16string folder(std::min<size_t>(size / 2, 400), u'\0');
  std::memcpy(folder.data(), data, folder.size() * 2);
  folder.resize(std::char_traits<char16_t>::length(folder.c_str()));
  char16_t path[kPathCapacity];
  std::fill(std::begin(path), std::end(path), u'\xFFFF');
  if (!GetBuildGradlePath(folder.c_str(), path)) {
    if (path[0] != u'\0') std::abort();
    return;
  }
  const std::u16string_view made(path);
  if (made.size() >= kPathCapacity || made.substr(0, folder.size()) != folder ||
      !made.ends_with(u"\\app\\build.gradle")) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view script(reinterpret_cast<const char*>(data), size);
  CheckSearch(script);
  CheckPatch(script);
  CheckPath(data, size);
  return 0;
}
