#include "description/strip_comments.h"

#include <cstdio>
#include <cstring>

namespace tw {

namespace {
constexpr size_t kErrorCapacity = 128;

std::string Format(const char* pattern, long line, long offset) {
  char buffer[kErrorCapacity];
  std::snprintf(buffer, sizeof buffer, pattern, line, offset);
  return buffer;
}

// A quote ends or starts a string unless an odd number of backslashes stands right
// before it (an even number are escaped backslashes themselves).
bool IsEscaped(const char* text, size_t i) {
  // Counts backwards from i and stops at the start of the text. Two backslashes before a quote
  // give false, three give true.
  size_t backslashes = 0;
  while (i > backslashes && text[i - 1 - backslashes] == '\\') ++backslashes;
  return (backslashes % 2) == 1;
}
}  // namespace

bool StripComments(const char* text, size_t length, std::string* out, std::string* error) {
  out->clear();
  out->reserve(length + 1);
  long line = 0;
  bool in_block = false;
  bool in_string = false;
  size_t block_start = 0;
  for (size_t i = 0; i < length; ++i) {
    const char c = text[i];
    const char next = (i + 1 < length) ? text[i + 1] : '\0';
    if (c == '\n') {
      ++line;
      out->push_back('\n');
      continue;
    }
    if (in_block) {
      if (c == '*' && next == '/') {
        ++i;
        in_block = false;
      }
      continue;
    }
    out->push_back(c);
    if (c == '"' && !IsEscaped(text, i)) {
      in_string = !in_string;
    } else if (c == '/' && !in_string && next == '/') {
      // A // comment on a last line without a line feed is an error.
      const void* found = std::memchr(text + i, '\n', length - i);
      if (found == nullptr) {
        *error = Format("Line %ld, char %ld: Opened // comment but no newline encountered.", line,
                        static_cast<long>(i));
        return false;
      }
      ++line;
      // The slash already copied becomes a carriage return, so "a//b\n" gives "a\r\n". i then
      // rests on the line feed, which ++i skips, hence the counting and copying here.
      out->back() = '\r';
      out->push_back('\n');
      i = static_cast<size_t>(static_cast<const char*>(found) - text);
    } else if (c == '/' && !in_string && next == '*') {
      out->pop_back();
      in_block = true;
      block_start = i;
    }
  }
  if (in_block) {
    *error = Format("Line %ld, char %ld: Opened /* */ comment without closing it.", line,
                    static_cast<long>(block_start));
    return false;
  }
  return true;
}

}  // namespace tw
