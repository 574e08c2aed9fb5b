// LoadDescription: the host's language, the document's lookup, parsing and the
// one-time construction of the SDK object.
#include <windows.h>

#include <cwchar>
#include <new>

#include "document/parse.h"
#include "exports/sdk.h"
#include "exports/construction.h"
#include "exports/loader.h"
#include "host/files.h"
#include "host/host_languages.h"
#include "host/messages.h"
#include "host/module.h"
#include "host/platform.h"

namespace tw {

namespace {
// Guards the one-time construction. A slim lock needs no allocation to start, so
// it still works when memory has run out.
SRWLOCK g_construction_guard = SRWLOCK_INIT;

struct ConstructionLock {
  ConstructionLock() { AcquireSRWLockExclusive(&g_construction_guard); }
  ~ConstructionLock() { ReleaseSRWLockExclusive(&g_construction_guard); }
  ConstructionLock(const ConstructionLock&) = delete;
  ConstructionLock& operator=(const ConstructionLock&) = delete;
};

// The host program's language, from its string resource 720, read without running
// anything in the executable.
const char16_t* HostProgramLanguageCode() {
  wchar_t path[kPathCapacity] = {};
  const DWORD n = GetModuleFileNameW(nullptr, path, kPathCapacity);
  if (n == 0 || n >= kPathCapacity) return u"EN";
  HMODULE exe = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (exe == nullptr) return u"EN";
  wchar_t text[20] = {};
  const int length = LoadStringW(exe, kHostLanguageString, text, 20);
  FreeLibrary(exe);
  if (length <= 0) return u"EN";
  return HostLanguageCode(std::wcstol(text, nullptr, 10));
}
}  // namespace

int LoadDescription(const HostServices* host) {
  Module().language_code = HostProgramLanguageCode();

  FileOrResource document = ReadFileOrResource(u"json", 102);
  if (document.source == ReadSource::kNothing) {
    Show(messages::kDocumentNotFound);
    return -1;
  }
  Module().loaded_from_file = document.source == ReadSource::kFile;
  Module().loaded_language_file = Module().loaded_from_file && document.localized;

  std::string error;
  json_value* root =
      ParseDescription(reinterpret_cast<const char*>(document.data), document.size, &error);
  document.file_bytes = {};
  if (root == nullptr) {
    Show(messages::kDocumentDoesNotParse, error.c_str());
    return -1;
  }

  ConstructionLock lock;
  if (g_sdk == nullptr) {
    ConstructSdk(root, host, LibraryParts());
  } else {
    FreeDescription(root);  // the SDK object keeps the tree it was built from
  }
  return 0;
}

}  // namespace tw
