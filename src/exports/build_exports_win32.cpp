// Build preparation exports. The host hands over a freshly generated Android project,
// whose app-module build script receives what the OneSignal Android SDK needs, or a
// Flash build folder, which receives the extension's Flash folder tree. Every failure
// is silent and the host's build goes on.
#include <string>

#include "build_prep/android.h"
#include "build_prep/flash.h"
#include "build_prep/gradle_patch.h"
#include "host/abi.h"
#include "host/files.h"
#include "host/guard.h"
#include "host/wide.h"

using namespace tw;

TW_EXPORT void TW_STDCALL PrepareAndroidBuild(void*, void*, const wchar_t* project_folder) {
  Guard([&] {
    char16_t path[kPathCapacity];
    if (!build::GetBuildGradlePath(AsUtf16(project_folder), path)) {
      return;
    }
    build::ScriptText text = build::ReadTextFile(path);
    if (!text) return;
    // An unchanged script is not opened for writing at all, so that a second run over a
    // patched project leaves the file and its time stamp alone.
    if (build::ApplyGradlePatches(text)) build::WriteTextFile(path, text);
  });
}

TW_EXPORT void TW_STDCALL PrepareFlexBuild(void*, void*, const wchar_t* build_folder) {
  // Without a build folder the names would land in the current folder: nothing to do.
  if (build_folder == nullptr || build_folder[0] == L'\0') return;
  // Out of memory for a path, the build goes on without the rest of the copy.
  Guard([&] {
    const std::u16string flash = FindLocalizedFile(u"Flash");
    if (flash.empty()) return;
    build::CopyFolderTree(flash + u"\\", std::u16string(AsUtf16(build_folder)));
  });
}
