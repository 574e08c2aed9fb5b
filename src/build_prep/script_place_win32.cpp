// Where an Android build script really is, and whether a build may replace it there.
#include <windows.h>

#include "build_prep/script_place.h"
#include "host/wide.h"

namespace tw::build {

ScriptPlace FindScriptPlace(const char16_t* path, char16_t (&where)[kLongestScriptPlace],
                            size_t* length, uint32_t* attributes) {
  // Opened for its attributes only: nothing here reads or writes the script.
  HANDLE script = CreateFileW(AsWide(path), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (script == INVALID_HANDLE_VALUE) return ScriptPlace::kNotOpened;
  ScriptPlace place = ScriptPlace::kReplaceable;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(script, &info) == 0) {
    place = ScriptPlace::kPlaceUnknown;
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    place = ScriptPlace::kNotOpened;
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
    place = ScriptPlace::kReadOnly;
  } else if (info.nNumberOfLinks != 1) {
    place = ScriptPlace::kOtherNames;
  } else {
    // The handle is the file the links lead to: its name is the script's real place.
    constexpr DWORD kFlags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
    constexpr DWORD kRoom =
        kLongestScriptPlace - kFreshSuffixLength;  // the fresh name must fit too
    const DWORD got = GetFinalPathNameByHandleW(script, AsWide(where), kRoom, kFlags);
    if (got == 0 || got >= kRoom) {
      place = ScriptPlace::kPlaceUnknown;
    } else {
      *length = got;
      *attributes = info.dwFileAttributes;
    }
  }
  CloseHandle(script);
  return place;
}

}  // namespace tw::build
