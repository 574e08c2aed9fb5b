// The lexical regions of a Groovy build script: code, comments and string literals, as
// Groovy's lexer tells them apart. The Android patch needs it to tell a marker comment
// from the same characters inside another comment or inside a string; the pre-flight
// checker uses it to find the script's top-level blocks.
//
// The scanner reads bytes through an accessor, so that a text laid out in pieces can be
// scanned without being copied; it keeps no heap memory. What it knows of Groovy:
//   - "//" to the line end and "/* ... */" are comments, as is "#!" on the first line;
//   - '...', "..." (which end at the line end when not closed, as Groovy refuses them),
//     '''...''' and """...""", with backslash escapes;
//   - "${ ... }" inside double-quoted, slashy and dollar-slashy strings holds code, which
//     may hold strings of its own; the whole is one string region;
//   - /.../ (slashy, with \/ for a slash) begins only where Groovy takes "/" for the
//     start of a string: where the last significant token does not end an operand (a
//     name or keyword, a number, a closing bracket, a string) -- so "a / b" divides,
//     and a "/" that begins a line begins a string (Groovy refuses a "/" there that
//     would divide). So what follows a line end never depends on what went before it
//     on the line, and an insert put in front of a marker comment does not change how
//     the rest of the script reads;
//   - $/.../$ (dollar-slashy, with $$ and $/ as escapes) begins where a slashy would.
// A comment or string that is not closed runs to the end of the text.
#pragma once

#include <cstddef>
#include <string_view>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tw::build {

enum class GroovyRegionKind { kCode, kComment, kString };

struct GroovyRegion {
  size_t begin = 0;
  size_t end = 0;  // one past the last byte
  GroovyRegionKind kind = GroovyRegionKind::kCode;
};

// The offset of the first byte of data[i, n) that is one of `Cs`, or n; sixteen bytes at
// a time where the processor has SSE2.
template <char... Cs>
size_t FindAnyOf(const char* data, size_t i, size_t n) {
#if defined(__SSE2__)
  while (i + 16 <= n) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const __m128i hits = (_mm_cmpeq_epi8(block, _mm_set1_epi8(Cs)) | ...);
    const int mask = _mm_movemask_epi8(hits);
    if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    i += 16;
  }
#endif
  while (i < n && ((data[i] != Cs) && ...)) ++i;
  return i;
}

// The bytes of a text that is one block. A scanner over them passes over the code
// between the bytes that may begin a comment or a string at once, where one reading
// bytes through another accessor takes them one by one (and serves as its reference).
struct ContiguousBytes {
  const char* data;
  char operator()(size_t i) const { return data[i]; }
};

// Bytes: a callable giving the byte at an offset below `size`.
template <class Bytes>
class GroovyScanner {
 public:
  GroovyScanner(const Bytes& bytes, size_t size) : bytes_(bytes), size_(size) {}

  // The next region, in order, without gaps; false at the end of the text.
  bool Next(GroovyRegion* region) {
    if (at_ >= size_) return false;
    const size_t begin = at_;
    if (at_ == 0 && At(0) == '#' && At(1) == '!') {
      SkipLineComment();
      *region = {begin, at_, GroovyRegionKind::kComment};
      return true;
    }
    const char c = At(at_);
    if (c == '/' && At(at_ + 1) == '/') {
      SkipLineComment();
      *region = {begin, at_, GroovyRegionKind::kComment};
      return true;
    }
    if (c == '/' && At(at_ + 1) == '*') {
      at_ += 2;
      while (at_ < size_ && !(At(at_) == '*' && At(at_ + 1) == '/')) ++at_;
      at_ = at_ < size_ ? at_ + 2 : size_;
      *region = {begin, at_, GroovyRegionKind::kComment};
      return true;
    }
    if (StartsString()) {
      SkipString();
      operand_ = true;
      *region = {begin, at_, GroovyRegionKind::kString};
      return true;
    }
    // Code, up to where a comment or a string begins.
    while (at_ < size_) {
      if constexpr (kContiguous) {
        PassPlainCode();
        if (at_ >= size_) break;
      }
      const char d = At(at_);
      if (d == '/' && (At(at_ + 1) == '/' || At(at_ + 1) == '*')) break;
      if (StartsString()) break;
      Consume(d);
      ++at_;
    }
    *region = {begin, at_, GroovyRegionKind::kCode};
    return true;
  }

  // Whether the code so far ends in an operand (so that a "/" now divides).
  bool AfterOperand() const { return operand_; }

 private:
  enum Kind { kSingle, kDouble, kTripleSingle, kTripleDouble, kSlashy, kDollarSlashy };
  static constexpr bool kContiguous = std::is_same_v<Bytes, ContiguousBytes>;
  static constexpr size_t kDepth = 32;  // strings nested in "${ }" followed; deeper ones not

  char At(size_t i) const { return i < size_ ? bytes_(i) : '\0'; }

  static bool IsNameByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || static_cast<unsigned char>(c) >= 0x80;
  }

  // What a code byte says about the next "/": after a name, a number or a closing
  // bracket it divides; after an operator or an opening bracket it begins a string.
  void Consume(char c) {
    if (IsNameByte(c) || c == ')' || c == ']' || c == '}' || c == '.') {
      operand_ = c != '.' || operand_;
    } else if (c != ' ' && c != '\t' && c != '\f') {
      operand_ = false;  // an operator, an opening bracket or a line end
    }
  }

  // Moves at_ to the next byte that may begin a comment or a string ("/", a quote, "$"),
  // or to the end, with operand_ as Consume would leave it after the bytes passed: what
  // the last of them that is neither a blank nor a "." says, or as it was with none.
  void PassPlainCode() {
    const char* data = bytes_.data;
    const size_t i = FindAnyOf<'/', '\'', '"', '$'>(data, at_, size_);
    for (size_t k = i; k > at_; --k) {
      const char c = data[k - 1];
      if (c == ' ' || c == '\t' || c == '\f' || c == '.') continue;
      operand_ = IsNameByte(c) || c == ')' || c == ']' || c == '}';
      break;
    }
    at_ = i;
  }

  bool StartsString() const {
    const char c = At(at_);
    if (c == '\'' || c == '"') return true;
    if (operand_) return false;
    if (c == '/') return At(at_ + 1) != '/' && At(at_ + 1) != '*';
    return c == '$' && At(at_ + 1) == '/' && (at_ == 0 || !IsNameByte(At(at_ - 1)));
  }

  void SkipLineComment() {
    if constexpr (kContiguous) {
      at_ = FindAnyOf<'\n', '\r'>(bytes_.data, at_, size_);
    } else {
      while (at_ < size_ && At(at_) != '\n' && At(at_) != '\r') ++at_;
    }
  }

  // The kind of string that begins at at_, with at_ moved past its opening.
  Kind Open() {
    const char c = At(at_);
    if (c == '$') {
      at_ += 2;
      return kDollarSlashy;
    }
    if (c == '/') {
      at_ += 1;
      return kSlashy;
    }
    if (At(at_ + 1) == c && At(at_ + 2) == c) {
      at_ += 3;
      return c == '\'' ? kTripleSingle : kTripleDouble;
    }
    at_ += 1;
    return c == '\'' ? kSingle : kDouble;
  }

  // Moves at_ past the string that begins there, its "${ }" parts included: a stack of
  // the strings open, each with the braces open in the code of its "${ }".
  void SkipString() {
    Kind kinds[kDepth];
    size_t braces[kDepth] = {};
    size_t depth = 1;
    kinds[0] = Open();
    bool in_code = false;  // in the code of the innermost string's "${ }"
    while (at_ < size_) {
      const char c = At(at_);
      const Kind kind = kinds[depth - 1];
      if (in_code) {
        if (c == '/' && At(at_ + 1) == '/') {
          SkipLineComment();
        } else if (c == '/' && At(at_ + 1) == '*') {
          at_ += 2;
          while (at_ < size_ && !(At(at_) == '*' && At(at_ + 1) == '/')) ++at_;
          at_ = at_ < size_ ? at_ + 2 : size_;
        } else if (c == '}' && braces[depth - 1] == 0) {
          ++at_;
          in_code = false;
        } else if ((c == '\'' || c == '"') && depth < kDepth) {
          kinds[depth++] = Open();
          in_code = false;
        } else {
          if (c == '{') ++braces[depth - 1];
          if (c == '}') --braces[depth - 1];
          ++at_;
        }
        continue;
      }
      if constexpr (kContiguous) {
        // Bytes that neither escape, interpolate, end a line nor may close a string are
        // passed over at once.
        const size_t i = FindAnyOf<'\\', '$', '\n', '\r', '\'', '"', '/'>(bytes_.data, at_, size_);
        if (i != at_) {
          at_ = i;
          continue;
        }
      }
      if (c == '\\' && kind != kDollarSlashy) {
        at_ += kind != kSlashy || At(at_ + 1) == '/' ? 2 : 1;
        continue;
      }
      if (kind == kDollarSlashy && c == '$' && (At(at_ + 1) == '$' || At(at_ + 1) == '/')) {
        at_ += 2;
        continue;
      }
      const bool unclosed = (c == '\n' || c == '\r') && (kind == kSingle || kind == kDouble);
      if (unclosed || Closes(kind)) {
        if (!unclosed) at_ += CloserLength(kind);
        if (--depth == 0) break;
        in_code = true;  // back in the code that holds this string
        continue;
      }
      if (c == '$' && At(at_ + 1) == '{' && kind != kSingle && kind != kTripleSingle) {
        at_ += 2;
        braces[depth - 1] = 0;
        in_code = true;
        continue;
      }
      ++at_;
    }
    if (at_ > size_) at_ = size_;
  }

  bool Closes(Kind kind) const {
    const char c = At(at_);
    switch (kind) {
      case kSingle: return c == '\'';
      case kDouble: return c == '"';
      case kTripleSingle: return c == '\'' && At(at_ + 1) == '\'' && At(at_ + 2) == '\'';
      case kTripleDouble: return c == '"' && At(at_ + 1) == '"' && At(at_ + 2) == '"';
      case kSlashy: return c == '/';
      case kDollarSlashy: return c == '/' && At(at_ + 1) == '$';
    }
    return false;
  }

  static size_t CloserLength(Kind kind) {
    switch (kind) {
      case kTripleSingle:
      case kTripleDouble: return 3;
      case kDollarSlashy: return 2;
      default: return 1;
    }
  }

  const Bytes& bytes_;
  size_t size_;
  size_t at_ = 0;
  bool operand_ = false;
};

// The offset of the first occurrence of `marker` (which begins with "//") that begins a
// comment of its own: not inside a comment that began before it, nor inside a string.
// npos when there is none.
template <class Bytes>
size_t FindMarkerComment(const Bytes& bytes, size_t size, std::string_view marker) {
  GroovyScanner<Bytes> scanner(bytes, size);
  GroovyRegion region;
  while (scanner.Next(&region)) {
    if (region.kind != GroovyRegionKind::kComment || region.end - region.begin < marker.size())
      continue;
    size_t k = 0;
    while (k < marker.size() && bytes(region.begin + k) == marker[k]) ++k;
    if (k == marker.size()) return region.begin;
  }
  return std::string_view::npos;
}

inline size_t FindMarkerComment(std::string_view text, std::string_view marker) {
  return FindMarkerComment(ContiguousBytes{text.data()}, text.size(), marker);
}

}  // namespace tw::build
