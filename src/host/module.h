// Module-wide state shared by every subsystem. It lives as long as the library is
// loaded; the host never frees any of it. It owns nothing, so it needs no release.
#pragma once

#include <string>

namespace tw {

struct ModuleState {
  const char16_t* language_code = u"EN";  // "EN", "FR" or "JP", a constant text
  bool loaded_from_file = false;          // the document came from a file on disk
  bool loaded_language_file = false;      // ... whose name carries language_code
};

ModuleState& Module();

// Records the library's instance handle (at process attach).
void RecordModuleInstance(void* instance);

// This library's file name without folder and without its last four characters
// ("Tidewire" for Tidewire.mfx), as 8-bit text. Used for message captions.
std::string ModuleTitle();

}  // namespace tw
