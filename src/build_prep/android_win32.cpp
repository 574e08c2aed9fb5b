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

// Room for the largest security descriptor a file can have: its header, an owner and a
// group SID and an access list, which is at most 64 KB.
constexpr DWORD kMostSecurity = 20 + 2 * SECURITY_MAX_SID_SIZE + 65536;

// Gives the fresh file the security of the script it replaces (its owner, group and
// access list): a new file otherwise takes its folder's defaults, and a script only its
// owner may read (it often holds signing passwords) would become readable by others.
// Where the owner may not be given (a user without the right to make a file another's),
// the group and access list are given alone. Either way the fresh file must end with the
// script's owner: a script of another owner would otherwise become this user's, and its
// owner could lose the right to read it (under Wine the access list is read against the
// file's Unix owner). A file system that keeps no security has none to lose;
// any other failure leaves the script as it is.
bool KeepSecurity(const char16_t* script, const char16_t* fresh) {
  constexpr SECURITY_INFORMATION kWhole =
      OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  // On the stack, like the paths: nothing here allocates.
  alignas(8) BYTE descriptor[kMostSecurity];
  DWORD needed = 0;
  if (GetFileSecurityW(AsWide(script), kWhole, descriptor, sizeof descriptor, &needed) == 0) {
    const DWORD error = GetLastError();
    return error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION;
  }
  if (SetFileSecurityW(AsWide(fresh), kWhole, descriptor) == 0 &&
      SetFileSecurityW(AsWide(fresh), GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                       descriptor) == 0) {
    return false;
  }
  // What the fresh file holds now, read back: its owner must be the script's. (Wine
  // takes an owner it cannot give without a word and makes the file this user's.)
  PSID owner = nullptr;
  PSID fresh_owner = nullptr;
  BOOL defaulted = FALSE;
  alignas(8) BYTE fresh_descriptor[20 + SECURITY_MAX_SID_SIZE];
  return GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) != 0 && owner != nullptr &&
         GetFileSecurityW(AsWide(fresh), OWNER_SECURITY_INFORMATION, fresh_descriptor,
                          sizeof fresh_descriptor, &needed) != 0 &&
         GetSecurityDescriptorOwner(fresh_descriptor, &fresh_owner, &defaulted) != 0 &&
         fresh_owner != nullptr && EqualSid(owner, fresh_owner) != 0;
}

// Gives the fresh file, through its handle, the creation time of the script it
// replaces, as Windows keeps it for a file replaced in place. Only a time stamp: where
// it cannot be read or given (Wine keeps no creation time of its own), the text is
// still written.
void KeepCreationTime(const char16_t* script, HANDLE fresh) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (GetFileAttributesExW(AsWide(script), GetFileExInfoStandard, &data) != 0)
    SetFileTime(fresh, &data.ftCreationTime, nullptr, nullptr);
}

// How often the rename over the script is tried while another program has the script
// open (another build reading it, a virus scanner, an indexer), and the pause between
// tries: a file that is open cannot be replaced, and such handles are held for moments.
constexpr int kRenameAttempts = 20;
constexpr DWORD kRenamePause = 25;  // milliseconds: half a second in all

// Puts the fresh file in the script's place in one rename, over the script.
bool RenameOverScript(const char16_t* where, const char16_t* fresh) {
  for (int attempt = 1;; ++attempt) {
    if (MoveFileExW(AsWide(fresh), AsWide(where),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) {
      return true;
    }
    const DWORD error = GetLastError();
    if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) ||
        attempt == kRenameAttempts) {
      return false;
    }
    Sleep(kRenamePause);
  }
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
  // The new text goes to a fresh file beside the script's real place, which takes the
  // script's creation time, attributes and security and then its place in one rename:
  // until then the old script is untouched, and on any failure the fresh file is removed.
  char16_t fresh[kLongestScriptPlace];
  Handle file;
  if (!CreateFreshFile(where, length, fresh, &file)) return false;
  bool ok = WriteWhole(file.Get(), text);
  if (ok) KeepCreationTime(where, file.Get());
  ok = file.Close() && ok;
  if (ok) {
    const DWORD kept = attributes & kKeptAttributes;
    const DWORD has = GetFileAttributesW(AsWide(fresh));
    ok = has != INVALID_FILE_ATTRIBUTES &&
         ((has & kKeptAttributes) == kept ||
          SetFileAttributesW(AsWide(fresh), kept == 0 ? FILE_ATTRIBUTE_NORMAL : kept) != 0);
  }
  // One rename over the script: a build or an editor reading the script at the same
  // time finds the old text or the new one, never no script (a replace that renames
  // the old file away first, as ReplaceFileW does under Wine, leaves a moment with no
  // script and, when that file is held open, a leftover beside it).
  ok = ok && KeepSecurity(where, fresh) && RenameOverScript(where, fresh);
  if (!ok) DeleteFileW(AsWide(fresh));
  return ok;
}

}  // namespace tw::build
