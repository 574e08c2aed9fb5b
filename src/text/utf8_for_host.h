// Light conversions from zero-terminated UTF-8 to wide (UTF-16) text, for every
// document text that goes to the host. They report nothing.
#pragma once

namespace tw {

// Converts `src` (terminator included) into `dst`, which holds `capacity` wide
// characters. A text that does not fit is cut to the longest prefix that does,
// never splitting a surrogate pair, and is always zero-terminated; nothing is
// written past `capacity`, and nothing at all when `capacity` is below 1. Cutting
// converts the whole text first; without memory for that, `dst` gets the empty text.
// Never throws. Returns `dst`.
char16_t* WriteUtf8AsWide(char16_t* dst, const char* src, int capacity);

// A new zero-terminated wide copy of `src` on the heap, or null when memory runs
// out. A source that cannot be converted gives the empty text. Release with
// FreeWideText.
char16_t* NewWideFromUtf8(const char* src);
void FreeWideText(char16_t* text);

}  // namespace tw
