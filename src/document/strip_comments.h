// Comment removal for the description document, before json-parser sees it.
#pragma once

#include <cstddef>
#include <string>

namespace tw {

// Removes // and /* */ comments outside quoted strings from `text` (of `length`
// bytes). A line comment becomes one CR LF pair; line feeds inside block comments are
// kept so that json-parser's line numbers still match the file. On failure `error`
// receives a message of at most 127 characters and `out` is left unspecified.
bool StripComments(const char* text, size_t length, std::string* out, std::string* error);

// The same into `out`, which holds at least `length` bytes: returns the number of
// bytes written, or kStripFailed with the message in `error`.
inline constexpr size_t kStripFailed = static_cast<size_t>(-1);
size_t StripCommentsInto(const char* text, size_t length, char* out, std::string* error);

}  // namespace tw
