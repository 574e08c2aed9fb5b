// The one boundary between the library and the host. Every export that runs the
// library's code runs it through Guard, so that no exception reaches the host: what
// escapes (running out of memory or of another system resource) becomes the export's
// documented fallback, after the catalogue's message where the export reports it.
// Showing that message cannot throw past the guard either.
#pragma once

#include <cstdint>
#include <type_traits>

#include "host/messages.h"

namespace tw {

namespace guard_detail {
inline void ShowQuietly(const Message* message) noexcept {
  if (message == nullptr) return;
  try {
    Show(*message);
  } catch (...) {
  }
}
}  // namespace guard_detail

// Runs `body`; anything escaping gives `fallback` (for a void body, nothing).
template <typename Result, typename Body>
Result Guard(Result fallback, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return fallback;
  }
}

template <typename Body>
void Guard(Body&& body) noexcept {
  try {
    body();
  } catch (...) {
  }
}

// The same, showing `shown` before the fallback is given.
template <typename Result, typename Body>
Result Guard(const Message& shown, Result fallback, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    guard_detail::ShowQuietly(&shown);
    return fallback;
  }
}

template <typename Body>
void GuardShowing(const Message& shown, Body&& body) noexcept {
  try {
    body();
  } catch (...) {
    guard_detail::ShowQuietly(&shown);
  }
}

// For an export that writes a text into the host's buffer: anything escaping leaves
// the host the empty text.
template <typename Char, typename Body>
void GuardText(Char* buffer, int32_t capacity, Body&& body) noexcept {
  try {
    body();
  } catch (...) {
    if (buffer != nullptr && capacity > 0) buffer[0] = 0;
  }
}

}  // namespace tw
