// Reading and writing the Android build script, whole or not at all.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "build_prep/android.h"
#include "build_prep/gradle_patch.h"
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

bool WriteTextFile(const char16_t* path, const ScriptText& text) {
  // The text goes to a new file beside the script, which then takes the script's
  // place: a write that fails half-way (a full disk) leaves the old script whole. The
  // new file's name is shorter than the script's, so it fits wherever the path fits.
  static constexpr char16_t kNewName[] = u"build.~tw";
  char16_t fresh[kPathCapacity];
  const char16_t* sep = nullptr;
  for (const char16_t* c = path; *c != u'\0'; ++c) {
    if (*c == u'\\' || *c == u'/') sep = c;
  }
  const size_t folder = sep == nullptr ? 0 : static_cast<size_t>(sep - path) + 1;
  if (folder + std::size(kNewName) > kPathCapacity) return false;
  std::copy(path, path + folder, fresh);
  std::copy(std::begin(kNewName), std::end(kNewName), fresh + folder);

  FILE* file = _wfopen(AsWide(fresh), L"wb");
  if (file == nullptr) return false;
  bool ok = text.Size() == 0 || std::fwrite(text.Data(), 1, text.Size(), file) == text.Size();
  ok = std::fclose(file) == 0 && ok;
  ok = ok && MoveFileExW(AsWide(fresh), AsWide(path), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  if (!ok) DeleteFileW(AsWide(fresh));
  return ok;
}

}  // namespace tw::build
