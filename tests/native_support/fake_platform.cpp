/*
 * Fills the system-call table with portable functions, so that code calling through Sys() runs in
 * native builds. Message boxes and debugger lines go into lists that live as long as the process,
 * and text conversion passes through UTF-16 code written here. The current language and the
 * readable regions are shared state too: tests set them first, and CurrentLanguage() and the
 * readable check consult them on later calls. Reset() clears the lists and the language but leaves
 * the regions, which have to be removed one at a time.
 */
#include "fake_platform.h"

#include <cstdint>
#include <map>

#include "description/language.h"
#include "host/module.h"
#include "host/platform.h"

namespace tw {

namespace fake {
namespace {
// Borrowed, not owned: whoever sets it must set null again before freeing the document it points
// into.
const doc::Value* g_language = nullptr;

// Start address to byte count. The ordering by address is what lets FakeReadable find the one
// candidate region with a single search.
std::map<const unsigned char*, size_t>& ReadableRegions() {
  static std::map<const unsigned char*, size_t> regions;
  return regions;
}
}  // namespace

void AddReadableRegion(const void* at, size_t count) {
  // Recording the same start address again replaces the earlier count.
  ReadableRegions()[static_cast<const unsigned char*>(at)] = count;
}

void RemoveReadableRegion(const void* at) {
  ReadableRegions().erase(static_cast<const unsigned char*>(at));
}

std::vector<Message>& Messages() {
  static std::vector<Message> messages;
  return messages;
}

std::vector<std::string>& DebugLines() {
  static std::vector<std::string> lines;
  return lines;
}

void Reset() {
  Messages().clear();
  DebugLines().clear();
  g_language = nullptr;
}

void SetCurrentLanguage(const doc::Value* language) { g_language = language; }

const doc::Value& Properties() {
  return doc::Member(g_language != nullptr ? *g_language : doc::Empty(), "Properties");
}
}  // namespace fake

namespace {
// Example: U+00FC takes the two-byte branch and gives C3 BC. Surrogates are not looked for here,
// since Encode has already replaced the unpaired ones and joined the pairs.
void AppendUtf8(std::string* out, char32_t c) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Decodes UTF-8 (malformed bytes become U+FFFD) or Latin-1 (the "ANSI" code page of
// native builds) into UTF-16.
std::u16string Decode(unsigned code_page, const unsigned char* s, size_t n) {
  std::u16string out;
  for (size_t i = 0; i < n;) {
    char32_t c = s[i];
    size_t len = 1;
    if (code_page == kCodePageUtf8 && c >= 0x80) {
      // Number of continuation bytes that must follow the lead byte. Stray continuation bytes and
      // 0xC0 or 0xC1, which could only start an overlong form, get 0 and so end as U+FFFD.
      size_t need = c >= 0xF0 && c <= 0xF4 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : 0;
      c = need == 3 ? (c & 0x07) : need == 2 ? (c & 0x0F) : (c & 0x1F);
      bool ok = need > 0;
      for (size_t k = 1; ok && k <= need; ++k) {
        // The bound is tested before the byte is read, so a sequence cut off by the end of the
        // input fails without reading past it.
        if (i + k >= n || (s[i + k] & 0xC0) != 0x80)
          ok = false;
        else
          c = (c << 6) | (s[i + k] & 0x3F);
      }
      // Well-formed bytes can still carry a forbidden value: an overlong form (E0 80 80 would give
      // 0), a surrogate, or a value above U+10FFFF.
      if (ok && ((need == 2 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) ||
                 (need == 3 && (c < 0x10000 || c > 0x10FFFF)))) {
        ok = false;
      }
      if (ok) {
        len = need + 1;
      } else {
        // The length stays 1, so decoding resumes at the very next byte: a lone E2 82 gives two
        // U+FFFD, not one.
        c = 0xFFFD;
      }
    }
    if (c >= 0x10000) {
      // Example: U+1F600 leaves 0xF600, which splits into D83D and DE00.
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
    i += len;
  }
  return out;
}

std::string Encode(unsigned code_page, const char16_t* s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    char32_t c = s[i];
    // A high surrogate is joined only with a low one inside the given length; an unpaired half
    // becomes U+FFFD below, or '?' in Latin-1.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (code_page == kCodePageUtf8) {
      AppendUtf8(&out, c);
    } else {
      out.push_back(c < 0x100 ? static_cast<char>(c) : '?');
    }
  }
  return out;
}

void FakeMessageBox(const char* text, const char* caption, unsigned style) {
  fake::Messages().push_back({text, caption, style});
}
void FakeDebugW(const char16_t* text) {
  size_t n = 0;
  while (text[n] != 0) ++n;
  // Stored as UTF-8, so that wide and narrow debugger output can be compared in one list.
  fake::DebugLines().push_back(Encode(kCodePageUtf8, text, n));
}
void FakeDebugA(const char* text) { fake::DebugLines().push_back(text); }

int FakeToWide(unsigned cp, const char* src, int src_len, char16_t* dst, int cap) {
  // A negative length means zero-terminated text, and the zero is converted and counted too: "a"
  // with -1 gives 2.
  const size_t n = src_len < 0 ? std::char_traits<char>::length(src) + 1 : size_t(src_len);
  const std::u16string w = Decode(cp, reinterpret_cast<const unsigned char*>(src), n);
  // A capacity of 0 only asks for the needed size; the destination is not touched and may be null.
  if (cap == 0) return static_cast<int>(w.size());
  // Too small a buffer gives 0 and writes nothing, not a cut text.
  if (w.size() > size_t(cap)) return 0;
  std::copy(w.begin(), w.end(), dst);
  return static_cast<int>(w.size());
}
int FakeToMulti(unsigned cp, const char16_t* src, int src_len, char* dst, int cap) {
  size_t n = 0;
  if (src_len < 0) {
    while (src[n] != 0) ++n;
    ++n;
  } else {
    n = size_t(src_len);
  }
  const std::string m = Encode(cp, src, n);
  // Sizes here are bytes, not characters: a zero-terminated U+00FC in UTF-8 needs 3.
  if (cap == 0) return static_cast<int>(m.size());
  if (m.size() > size_t(cap)) return 0;
  std::copy(m.begin(), m.end(), dst);
  return static_cast<int>(m.size());
}

bool FakeReadable(const void* at, size_t count) {
  const auto& regions = fake::ReadableRegions();
  if (regions.empty() || count == 0) return true;
  const auto* start = static_cast<const unsigned char*>(at);
  // Finds the first region starting after the address; the one before it is the last that starts
  // at or below it, the only one looked at.
  auto it = regions.upper_bound(start);
  if (it == regions.begin()) return false;
  --it;
  // Subtracted as integers, because the two pointers may belong to different blocks.
  const size_t offset = reinterpret_cast<uintptr_t>(start) - reinterpret_cast<uintptr_t>(it->first);
  // Compared by what is left, as offset + count could wrap around. In a 24-byte region at offset
  // 20, 4 bytes pass and 5 fail.
  return offset <= it->second && count <= it->second - offset;
}
}  // namespace

SystemCalls& Sys() {
  // The order must match the fields of SystemCalls. The table is returned by reference, so a
  // replaced entry stays replaced for later callers.
  static SystemCalls calls = {FakeMessageBox, FakeDebugW,  FakeDebugA,
                              FakeToWide,     FakeToMulti, FakeReadable};
  return calls;
}

std::string ModuleTitle() { return "Tidewire"; }

const doc::Value& CurrentLanguage(const doc::Value* document, const doc::Value**) {
  // A language that was set wins over the document passed in, which is then not looked at.
  if (fake::g_language != nullptr) return *fake::g_language;
  return DefaultLanguageIndex(document);
}

const doc::Value& DefaultLanguageIndex(const doc::Value* document) {
  if (document == nullptr) return doc::Empty();
  return DefaultLanguageOf(*document);
}

}  // namespace tw
