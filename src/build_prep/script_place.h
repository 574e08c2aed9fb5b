// Where an Android build script really is, and whether a build may replace it there:
// the rule the build's write follows, which the package's Android pre-flight reads too.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tw::build {

// The longest real place of a script that is written, in characters, the terminator
// included. The paths live on the stack, so that a build short of memory still writes
// what it patched; a script whose real place is longer is left as it is.
inline constexpr size_t kLongestScriptPlace = 2048;
// The fresh file's name beside the script: the script's name, ".tw", eight hex digits
// and ".tmp". Its place must fit in kLongestScriptPlace too.
inline constexpr size_t kFreshSuffixLength = 3 + 8 + 4;

enum class ScriptPlace {
  kReplaceable,   // `where` names the file the script really is (where its links lead)
  kNotOpened,     // it cannot be opened (missing, no access) or is a folder
  kReadOnly,      // marked read-only: it may not be opened for writing
  kOtherNames,    // more than one name (a hard link): a new file would part it from them
  kPlaceUnknown,  // its real place cannot be told, or is longer than the build takes
};

// Finds the file the script at `path` really is: its place in `where` (`length`
// characters) and its attributes, or why a build leaves it as it is.
ScriptPlace FindScriptPlace(const char16_t* path, char16_t (&where)[kLongestScriptPlace],
                            size_t* length, uint32_t* attributes);

}  // namespace tw::build
