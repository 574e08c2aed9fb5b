// Module-wide state shared by every subsystem. It lives as long as the library is
// loaded; the host never frees any of it.
#pragma once

#include <string>

namespace tw {

struct ModuleState {
  std::u16string language_code = u"EN";  // "EN", "FR" or "JP"
  bool loaded_from_file = false;         // the document came from a file on disk
};

ModuleState& Module();

// This library's file name without folder and without its last four characters
// ("Tidewire" for Tidewire.mfx), as 8-bit text. Used for message captions.
std::string ModuleTitle();

}  // namespace tw
