// The host's languages: the code that names a language's companion files
// (Tidewire.FR.json) and the Windows language identifier that a host running in that
// language holds, as decimal text, in its program's string resource 720.
#pragma once

#include <cstdint>

namespace tw {

inline constexpr unsigned kHostLanguageString = 720;  // the host program's string resource

struct HostLanguage {
  const char16_t* code;  // "EN", "FR" or "JP"
  uint16_t id;           // Windows language identifier
};

// The first is the language of a host that names no other.
inline constexpr HostLanguage kHostLanguages[] = {
    {u"EN", 1033},  // English (United States)
    {u"FR", 1036},  // French (France)
    {u"JP", 1041},  // Japanese
};

// The code of the language whose identifier is `id`; English for any other.
constexpr const char16_t* HostLanguageCode(long id) {
  for (const HostLanguage& language : kHostLanguages) {
    if (language.id == id) return language.code;
  }
  return kHostLanguages[0].code;
}

}  // namespace tw
