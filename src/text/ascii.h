// ASCII letter case: names in the description document, Mosskit.ini and the library's
// path are compared ignoring the case of the letters A to Z only, whatever the code
// page; every other byte or character is compared as it is.
#pragma once

#include <string_view>

namespace tw {

// `c` with A to Z turned into a to z.
template <typename Char>
constexpr Char FoldAscii(Char c) {
  return c >= Char('A') && c <= Char('Z') ? static_cast<Char>(c - Char('A') + Char('a')) : c;
}

// `c` with a to z turned into A to Z.
template <typename Char>
constexpr Char RaiseAscii(Char c) {
  return c >= Char('a') && c <= Char('z') ? static_cast<Char>(c - Char('a') + Char('A')) : c;
}

// Whether `a` and `b` are the same text when A to Z count as a to z.
template <typename Char>
constexpr bool SameIgnoringAsciiCase(std::basic_string_view<Char> a,
                                     std::basic_string_view<Char> b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

}  // namespace tw
