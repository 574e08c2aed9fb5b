#include "document/strip_comments.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include <emmintrin.h>

namespace tw {

namespace {
constexpr size_t kErrorCapacity = 128;

std::string Format(const char* pattern, long line, long offset) {
  char buffer[kErrorCapacity];
  std::snprintf(buffer, sizeof buffer, pattern, line, offset);
  return buffer;
}

// The line of offset `end`: every line feed before it ends a line, inside comments
// too, so the count is only needed for an error message.
long LineAt(const char* text, size_t end) {
  long lines = 0;
  const char* p = text;
  const char* const stop = text + end;
  while (const void* found = std::memchr(p, '\n', static_cast<size_t>(stop - p))) {
    ++lines;
    p = static_cast<const char*>(found) + 1;
  }
  return lines;
}

// A quote ends or starts a string unless an odd number of backslashes stands right
// before it (an even number are escaped backslashes themselves).
bool IsEscaped(const char* text, size_t i) {
  size_t backslashes = 0;
  while (i > backslashes && text[i - 1 - backslashes] == '\\') ++backslashes;
  return (backslashes % 2) == 1;
}

// The text goes through in blocks of 64 bytes, each described by one bit per byte:
// quotes, slashes and backslashes, found sixteen bytes at a time with SSE2 compares.
constexpr size_t kBlock = 64;

struct Masks {
  uint64_t quote = 0;
  uint64_t slash = 0;
  uint64_t backslash = 0;
};

// One bit per byte of the sixteen that compared equal, byte k giving bit k.
uint32_t Bits(__m128i equal) { return static_cast<uint32_t>(_mm_movemask_epi8(equal)); }

// Bits of four sixteen-byte compares as one 64-bit mask, in memory order. The halves
// are put together in 32 bits first, which the 32-bit library does in one register.
uint64_t Join(__m128i e0, __m128i e1, __m128i e2, __m128i e3) {
  const uint32_t low = Bits(e0) | (Bits(e1) << 16);
  const uint32_t high = Bits(e2) | (Bits(e3) << 16);
  return uint64_t{low} | (uint64_t{high} << 32);
}

Masks FullBlock(const char* p) {
  const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
  const __m128i b2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
  const __m128i b3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48));
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i slash = _mm_set1_epi8('/');
  const __m128i backslash = _mm_set1_epi8('\\');
  Masks m;
  m.quote = Join(_mm_cmpeq_epi8(b0, quote), _mm_cmpeq_epi8(b1, quote), _mm_cmpeq_epi8(b2, quote),
                 _mm_cmpeq_epi8(b3, quote));
  m.slash = Join(_mm_cmpeq_epi8(b0, slash), _mm_cmpeq_epi8(b1, slash), _mm_cmpeq_epi8(b2, slash),
                 _mm_cmpeq_epi8(b3, slash));
  // Backslashes are rare in a document: one test of all four parts first.
  const __m128i e0 = _mm_cmpeq_epi8(b0, backslash), e1 = _mm_cmpeq_epi8(b1, backslash);
  const __m128i e2 = _mm_cmpeq_epi8(b2, backslash), e3 = _mm_cmpeq_epi8(b3, backslash);
  if (Bits(_mm_or_si128(_mm_or_si128(e0, e1), _mm_or_si128(e2, e3))) != 0) {
    m.backslash = Join(e0, e1, e2, e3);
  }
  return m;
}

// The last block, shorter than 64 bytes: the same compares on a zero-filled copy (a
// zero byte matches none of the three).
Masks PartialBlock(const char* p, size_t n) {
  alignas(16) char block[kBlock] = {};
  std::memcpy(block, p, n);
  return FullBlock(block);
}

// The offset of the first line feed at or after `from`, or `length` when there is none.
size_t FindLineFeed(const char* text, size_t from, size_t length) {
  const __m128i line_feed = _mm_set1_epi8('\n');
  size_t j = from;
  for (; length - j >= 16; j += 16) {
    const uint32_t hits = Bits(
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + j)), line_feed));
    if (hits != 0) return j + static_cast<size_t>(__builtin_ctz(hits));
  }
  for (; j < length; ++j) {
    if (text[j] == '\n') return j;
  }
  return length;
}

// Bit k of the result is the parity of bits 0..k of `x`.
uint64_t PrefixXor(uint64_t x) {
  x ^= x << 1;
  x ^= x << 2;
  x ^= x << 4;
  x ^= x << 8;
  x ^= x << 16;
  x ^= x << 32;
  return x;
}

// Bit k is set where byte k follows an odd number of backslashes. `backslash` marks
// the block's backslashes; `odd_before` tells whether the text before the block ends
// in an odd run of them. Adding the first bit of each run to the mask carries a bit
// to the byte after the run: from a run that starts at an even position it lands on
// an odd position exactly when the run is odd, and the other way round.
uint64_t AfterOddBackslashes(uint64_t backslash, bool odd_before) {
  constexpr uint64_t kEven = 0x5555555555555555ULL;
  const uint64_t carried = odd_before ? 1 : 0;
  const uint64_t starts = backslash & ~(backslash << 1);
  // A run going on from before the block counts from an odd start when the part
  // before it is odd.
  const uint64_t even_class = kEven ^ carried;
  const uint64_t even_ends = (backslash + (starts & even_class)) & ~backslash;
  const uint64_t odd_ends = ((backslash + (starts & ~even_class)) | carried) & ~backslash;
  return (even_ends & ~kEven) | (odd_ends & kEven);
}

unsigned LowestBit(uint64_t x) { return static_cast<unsigned>(__builtin_ctzll(x)); }

// The bits from `from` on.
uint64_t From(size_t from) { return ~uint64_t{0} << from; }

// The inside of a block comment from `from` on: writes its line feeds to the output
// and returns the offset right after its closing "*/", or kStripFailed when it has
// none.
size_t SkipBlockComment(const char* text, size_t from, size_t length, char* out, size_t* written) {
  const __m128i star = _mm_set1_epi8('*');
  const __m128i line_feed = _mm_set1_epi8('\n');
  size_t j = from;
  for (;;) {
    // Sixteen bytes at a time up to the next star or line feed.
    for (; length - j >= 16; j += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + j));
      const uint32_t hits =
          Bits(_mm_or_si128(_mm_cmpeq_epi8(bytes, star), _mm_cmpeq_epi8(bytes, line_feed)));
      if (hits != 0) {
        j += static_cast<size_t>(__builtin_ctz(hits));
        break;
      }
    }
    if (j >= length) return kStripFailed;
    if (text[j] == '\n') {
      out[(*written)++] = '\n';
    } else if (text[j] == '*' && j + 1 < length && text[j + 1] == '/') {
      return j + 2;
    }
    ++j;
  }
}

// Copies `size` bytes (at most one block). Where a whole block can be read and
// written it moves one, so that short runs cost no library call; the bytes past
// `size` are overwritten by the output that follows.
void CopyRun(char* dst, const char* src, size_t size, const char* text_end) {
  if (text_end - src >= static_cast<ptrdiff_t>(kBlock)) {
    std::memcpy(dst, src, kBlock);
  } else {
    std::memcpy(dst, src, size);
  }
}
}  // namespace

// The text goes through in blocks. Within a block the quotes that open and close
// strings are found all at once (a running parity of the unescaped quotes), so only
// a slash outside a string needs a closer look; bytes outside comments are copied a
// block at a time. The output never runs ahead of the input, so `out` needs no more
// room than the text.
size_t StripCommentsInto(const char* text, size_t length, char* out, std::string* error) {
  const char* const text_end = text + length;
  bool in_string = false;
  size_t written = 0;
  size_t block = 0;
  while (block < length) {
    const size_t n = length - block < kBlock ? length - block : kBlock;
    Masks m = n == kBlock ? FullBlock(text + block) : PartialBlock(text + block, n);
    if (m.backslash != 0 || (block > 0 && text[block - 1] == '\\')) {
      m.quote &= ~AfterOddBackslashes(m.backslash, IsEscaped(text, block));
    }

    size_t from = 0;  // bytes of the block before this are dealt with
    size_t next_block = block + n;
    for (;;) {
      const uint64_t live = From(from);
      if ((m.slash & live) == 0) {
        // No comment can begin here: only whether the block ends inside a string counts.
        in_string ^= (__builtin_parityll(m.quote & live)) != 0;
        CopyRun(out + written, text + block + from, n - from, text_end);
        written += n - from;
        break;
      }
      const uint64_t inside = PrefixXor(m.quote & live) ^ (in_string ? ~uint64_t{0} : 0);
      const uint64_t openers = m.slash & live & ~inside;
      if (openers == 0) {
        in_string = ((inside >> (n - 1)) & 1) != 0;
        CopyRun(out + written, text + block + from, n - from, text_end);
        written += n - from;
        break;
      }

      // A slash outside any string: a comment may begin here.
      const size_t at = block + LowestBit(openers);
      in_string = false;
      const char next = at + 1 < length ? text[at + 1] : '\0';
      size_t resume = at + 1;  // a lone slash is copied like any byte
      const size_t before = at - (block + from);
      if (next == '/') {
        const size_t found = FindLineFeed(text, at + 2, length);
        if (found == length) {
          *error = Format("Line %ld, char %ld: Opened // comment but no newline encountered.",
                          LineAt(text, at), static_cast<long>(at));
          return kStripFailed;
        }
        // The comment and its line feed become one CR LF pair.
        CopyRun(out + written, text + block + from, before, text_end);
        written += before;
        out[written++] = '\r';
        out[written++] = '\n';
        resume = found + 1;
      } else if (next == '*') {
        CopyRun(out + written, text + block + from, before, text_end);
        written += before;
        // The comment's line feeds stay; it ends at the first "*/" after its "/", so
        // "/*/" opens and closes one.
        const size_t end = SkipBlockComment(text, at + 1, length, out, &written);
        if (end == kStripFailed) {
          *error = Format("Line %ld, char %ld: Opened /* */ comment without closing it.",
                          LineAt(text, length), static_cast<long>(at));
          return kStripFailed;
        }
        resume = end;
      } else {
        CopyRun(out + written, text + block + from, before + 1, text_end);
        written += before + 1;
      }
      if (resume >= block + n) {
        next_block = resume;  // the next block starts where the comment ended
        break;
      }
      from = resume - block;
    }
    block = next_block;
  }
  return written;
}

bool StripComments(const char* text, size_t length, std::string* out, std::string* error) {
  out->resize(length);
  const size_t written = StripCommentsInto(text, length, out->data(), error);
  if (written == kStripFailed) return false;
  out->resize(written);
  return true;
}

}  // namespace tw
