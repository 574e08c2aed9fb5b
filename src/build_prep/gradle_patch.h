// Patching a generated Android project's app-module build script so that the build
// takes in the OneSignal Android SDK and the OneSignal Gradle plug-in. The text is
// handled as bytes: nothing is decoded and line ends are not converted.
#pragma once

#include <cstddef>
#include <string_view>

namespace tw::build {

// A build-script text: `size` bytes followed by one zero byte, in one heap block
// taken with calloc and grown with realloc (so that the host stand-in can
// make it fail). A default-made text holds nothing, which stands for "no text".
class ScriptText {
 public:
  ScriptText() = default;
  ~ScriptText();
  ScriptText(ScriptText&& other) noexcept;
  ScriptText& operator=(ScriptText&& other) noexcept;
  ScriptText(const ScriptText&) = delete;
  ScriptText& operator=(const ScriptText&) = delete;

  // A zero-filled text of `size` bytes, or no text when memory can't be had.
  static ScriptText Allocate(size_t size);

  // Makes room for a text of `capacity` bytes (and its terminating zero) by growing
  // the block, which may move; false, with the text as it was, when it can't grow.
  bool Reserve(size_t capacity);
  // Makes the text `size` bytes long (at most the room reserved) and puts the
  // terminating zero behind them.
  void Resize(size_t size);

  explicit operator bool() const { return bytes_ != nullptr; }
  char* Data() { return bytes_; }
  const char* Data() const { return bytes_; }
  size_t Size() const { return size_; }
  std::string_view View() const { return {bytes_, size_}; }

 private:
  char* bytes_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;  // bytes the block holds in front of its last byte
};

// One insertion into the build script: when `presence_test` occurs nowhere in the
// text, `text_template` with `argument` in its one "%s" slot goes directly in front
// of the first occurrence of `marker` that begins a comment of its own. An occurrence
// inside a comment that began before it (a "//" earlier on its line, a "/* */" still
// open) or inside a string literal is passed over: an insert there would land in that
// comment or string (gradle_patch_scan.h says how comments and strings are told).
struct GradlePatch {
  std::string_view presence_test;
  std::string_view text_template;
  std::string_view argument;
  std::string_view marker;
};

// The three insertions, in the order they are applied: the SDK dependency, the
// "buildscript" block that makes the Gradle plug-in available, and the line that
// applies the plug-in.
inline constexpr size_t kGradlePatchCount = 3;
extern const GradlePatch kGradlePatches[kGradlePatchCount];

// Every formatted insert, terminator included, fits in a buffer of this size.
inline constexpr size_t kLineBufferSize = 1024;

// The offset of the first occurrence of `needle` in `text` (0 for an empty needle), or
// npos. Reads no byte outside `text`.
size_t FindFirst(std::string_view text, std::string_view needle);

// Writes `patch.text_template` with `patch.argument` in its "%s" slot, zero-terminated,
// into `line` (kLineBufferSize bytes) and returns its length.
size_t FormatInsert(const GradlePatch& patch, char (&line)[kLineBufferSize]);

// Takes over `text` and gives back the text to use from then on: the same text,
// unchanged, when `marker` does not occur in it or its block can't grow; otherwise the
// text with `insert` directly in front of the marker's first occurrence that begins a
// comment of its own (see GradlePatch), its block
// grown (Reserve: a block that moves releases the old one).
ScriptText InsertBeforeMarker(ScriptText text, std::string_view marker, std::string_view insert);

// Applies every patch whose presence test is missing from `text`, in table order, each
// patch searching the result of the ones before. Returns whether any presence test was
// missing, which is when the script must be written back, even where a marker was
// missing too. A text holding a zero byte is not an 8-bit script (it is UTF-16, say):
// it is left as it is and reported unchanged, so that no byte of the file is lost.
bool ApplyGradlePatches(ScriptText& text);

// Fills `path` (kPathCapacity wide characters) with the project's build-script path:
// the folder, a backslash unless the folder already ends with one, and
// "app\build.gradle". Only "\" counts as a final separator. Returns false with `path`
// empty when the folder is empty (or null) or when the path would not fit; a path is
// never cut short.
bool GetBuildGradlePath(const char16_t* project_folder, char16_t* path);

}  // namespace tw::build
