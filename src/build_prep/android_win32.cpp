// Reading and writing the Android build script, whole or not at all.
#include <windows.h>

#include "build_prep/android.h"
#include "build_prep/fresh_file_win32.h"
#include "build_prep/gradle_patch.h"
#include "build_prep/script_place.h"
#include "host/files.h"
#include "host/wide.h"

namespace tw::build {

ScriptText ReadTextFile(const char16_t* path) {
  const FileRoom room = [](size_t size, void* text) -> void* {
    auto* script = static_cast<ScriptText*>(text);
    *script = ScriptText::Allocate(size);
    return script->Data();
  };
  // The text must be the whole file: writing back a part of it would lose the rest.
  ScriptText text;
  if (!ReadWholeFile(path, OtherWriters::kAllowed, room, &text)) return ScriptText();
  return text;
}

namespace {

// The attributes the new text takes over from the script it replaces.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
// Every byte of the new text, flushed and its size read back.
bool WriteWhole(HANDLE file, const ScriptText& text) {
  return tw::build::WriteWhole(file, text.Data(), text.Size());
}

}  // namespace

bool WriteTextFile(const char16_t* path, const ScriptText& text) {
  // Nothing here allocates or throws: a build short of memory still writes its text,
  // and no exception can leave the fresh file behind.
  // A script marked read-only, with more than one name or whose real place cannot be
  // told is left as it is.
  char16_t where[kLongestScriptPlace];
  size_t length = 0;
  uint32_t attributes = 0;
  if (FindScriptPlace(path, where, &length, &attributes) != ScriptPlace::kReplaceable) return false;
  // The new text goes to a fresh file beside the script's real place, which then takes
  // the script's place in one rename: until then the old script is untouched, and on
  // any failure the fresh file is removed.
  char16_t fresh[kLongestScriptPlace];
  Handle file;
  if (!CreateFreshFile(where, length, fresh, &file)) return false;
  bool ok = WriteWhole(file.Get(), text);
  ok = file.Close() && ok;
  if (ok) {
    const DWORD kept = attributes & kKeptAttributes;
    const DWORD has = GetFileAttributesW(AsWide(fresh));
    ok = has != INVALID_FILE_ATTRIBUTES &&
         ((has & kKeptAttributes) == kept ||
          SetFileAttributesW(AsWide(fresh), kept == 0 ? FILE_ATTRIBUTE_NORMAL : kept) != 0);
  }
  ok = ok && MoveFileExW(AsWide(fresh), AsWide(where),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  if (!ok) DeleteFileW(AsWide(fresh));
  return ok;
}

}  // namespace tw::build
