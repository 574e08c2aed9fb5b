/*
 * Both conversions measure first, then convert. The source length of -1 means zero-terminated, so
 * counts include the terminator: "abc" needs 4.
 */
#include "text/utf8_for_host.h"

#include <cstdlib>
#include <cstring>

#include "host/platform.h"

namespace tw {

char16_t* WriteUtf8AsWide(char16_t* dst, const char* src, int capacity) {
  if (dst == nullptr || capacity < 1) return dst;
  if (src == nullptr) src = "";
  const int needed = Sys().multibyte_to_wide(kCodePageUtf8, src, -1, nullptr, 0);
  if (needed > 0 && needed <= capacity) {
    Sys().multibyte_to_wide(kCodePageUtf8, src, -1, dst, capacity);
    return dst;
  }
  if (needed <= 0) {
    dst[0] = 0;
    return dst;
  }
  // Too long for the host's buffer: convert in full elsewhere, hand over a prefix.
  // Without memory for the whole text the host gets the empty text.
  auto* whole = static_cast<char16_t*>(std::calloc(static_cast<size_t>(needed), sizeof(char16_t)));
  if (whole == nullptr) {
    dst[0] = 0;
    return dst;
  }
  Sys().multibyte_to_wide(kCodePageUtf8, src, -1, whole, needed);
  int keep = capacity - 1;
  // A high surrogate at the cut would lose its partner. With capacity 3, "a", D83D, DE00 is first
  // cut to 2 units, then to 1, leaving "a".
  if (keep > 0 && whole[keep - 1] >= 0xD800 && whole[keep - 1] <= 0xDBFF) --keep;
  std::memcpy(dst, whole, static_cast<size_t>(keep) * sizeof(char16_t));
  dst[keep] = 0;
  std::free(whole);
  return dst;
}

char16_t* NewWideFromUtf8(const char* src) {
  if (src == nullptr) src = "";
  int count = Sys().multibyte_to_wide(kCodePageUtf8, src, -1, nullptr, 0);
  // A failed measurement still gets one zeroed unit, the empty text.
  if (count <= 0) count = 1;
  auto* block = static_cast<char16_t*>(std::calloc(static_cast<size_t>(count), sizeof(char16_t)));
  if (block == nullptr) return nullptr;
  Sys().multibyte_to_wide(kCodePageUtf8, src, -1, block, count);
  // Keeps the block terminated whatever the conversion wrote.
  block[count - 1] = 0;
  return block;
}

// Pairs with the calloc above, so the block is released by the same C runtime heap that supplied
// it.
void FreeWideText(char16_t* text) { std::free(text); }

}  // namespace tw
