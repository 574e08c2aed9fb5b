// The system's wide characters and the library's UTF-16 texts are the same 16-bit
// code units under two C++ types. These casts hand a text from one to the other, for
// the Windows builds, where wchar_t is 16 bits wide.
#pragma once

#include <string>

static_assert(sizeof(wchar_t) == sizeof(char16_t), "wide characters are UTF-16 code units");

namespace tw {

inline const wchar_t* AsWide(const char16_t* text) {
  return reinterpret_cast<const wchar_t*>(text);
}
inline wchar_t* AsWide(char16_t* text) { return reinterpret_cast<wchar_t*>(text); }
inline const wchar_t* AsWide(const std::u16string& text) { return AsWide(text.c_str()); }

inline const char16_t* AsUtf16(const wchar_t* text) {
  return reinterpret_cast<const char16_t*>(text);
}
inline char16_t* AsUtf16(wchar_t* text) { return reinterpret_cast<char16_t*>(text); }

}  // namespace tw
