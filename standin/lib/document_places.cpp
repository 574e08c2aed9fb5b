/*
 * Turns places in a document's bytes into lines and columns and back, finds the byte where a value
 * named by a path begins, and tells which encoding the bytes are in. LocateValue drives a Scanner
 * over the raw text, one path step at a time, and yields an offset that PlaceOf can turn into a
 * line and column. PlaceOf and FindEncoding both step through the bytes with Utf8SequenceAt, so
 * they agree on what counts as one character. Offsets are counted from the first byte, a
 * byte-order mark included, and a place that cannot be found is npos.
 */
#include "document_places.h"

#include <string_view>

namespace standin {

// Gives the length of the well-formed UTF-8 sequence starting at `at`, or 0 when there is none: E2
// 82 AC gives 3, while E2 82 at the end of the bytes gives 0. Callers must step over a 0
// themselves, or their loops would never advance.
size_t Utf8SequenceAt(const std::string& bytes, size_t at) {
  if (at >= bytes.size()) return 0;
  const auto c = static_cast<unsigned char>(bytes[at]);
  if (c < 0x80) return 1;
  if (c < 0xC2 || c > 0xF4) return 0;  // a continuation byte, an overlong lead, or too high
  const size_t length = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  // Every read below relies on this check; `at` is already known to be inside, so the subtraction
  // cannot wrap.
  if (bytes.size() - at < length) return 0;
  // The second byte's range rules out overlong forms, surrogates and code points
  // above U+10FFFF.
  unsigned char low = 0x80, high = 0xBF;
  if (c == 0xE0) low = 0xA0;
  if (c == 0xED) high = 0x9F;
  if (c == 0xF0) low = 0x90;
  if (c == 0xF4) high = 0x8F;
  const auto second = static_cast<unsigned char>(bytes[at + 1]);
  if (second < low || second > high) return 0;
  for (size_t k = 2; k < length; ++k) {
    if ((static_cast<unsigned char>(bytes[at + k]) & 0xC0) != 0x80) return 0;
  }
  return length;
}

// Columns count code points, not bytes, and a byte that is not valid UTF-8 counts as one column.
// In "a\n\xC3\xA9b", offset 4 (the b) is one line down at column 2. An offset past the end gives
// the place of the end.
TextPlace PlaceOf(const std::string& bytes, size_t offset) {
  TextPlace place;
  size_t i = 0;
  while (i < offset && i < bytes.size()) {
    if (bytes[i] == '\n') {
      ++place.line;
      place.column = 1;
      ++i;
      continue;
    }
    const size_t length = Utf8SequenceAt(bytes, i);
    i += length == 0 ? 1 : length;
    ++place.column;
  }
  return place;
}

std::string PlaceText(const TextPlace& place) {
  return "line " + std::to_string(place.line) + ", column " + std::to_string(place.column);
}

std::string PlaceText(const std::string& bytes, size_t offset) {
  return PlaceText(PlaceOf(bytes, offset));
}

size_t LineStart(const std::string& bytes, size_t line) {
  size_t start = 0;
  for (size_t l = 1; l < line; ++l) {
    start = bytes.find('\n', start);
    if (start == std::string::npos) return std::string::npos;
    ++start;
  }
  return start;
}

namespace {

// Walks the document's text the way json-parser reads it after comment removal,
// without building anything.
class Scanner {
 public:
  // Only a reference is kept, so the string must outlive the scanner.
  explicit Scanner(const std::string& s) : s_(s) {
    if (s_.compare(0, 3, "\xEF\xBB\xBF") == 0) i_ = 3;  // json-parser skips a UTF-8 mark
  }

  size_t at() const { return i_; }
  bool AtEnd() const { return i_ >= s_.size(); }
  char Peek() const { return AtEnd() ? '\0' : s_[i_]; }
  void Next() { ++i_; }

  bool CommentAt(size_t i) const {
    return s_[i] == '/' && i + 1 < s_.size() && (s_[i + 1] == '/' || s_[i + 1] == '*');
  }

  // Spaces, line ends and comments.
  void SkipSpace() {
    while (!AtEnd()) {
      const char c = s_[i_];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        ++i_;
      } else if (c == '/' && i_ + 1 < s_.size() && s_[i_ + 1] == '/') {
        const size_t end = s_.find('\n', i_);
        i_ = end == std::string::npos ? s_.size() : end + 1;
      } else if (c == '/' && i_ + 1 < s_.size() && s_[i_ + 1] == '*') {
        const size_t end = s_.find("*/", i_ + 2);
        i_ = end == std::string::npos ? s_.size() : end + 2;
      } else {
        return;
      }
    }
  }

  // A quoted string at the current place, its escapes resolved; false when there is none.
  bool ReadString(std::string* out) {
    // Text is appended to `out` without clearing it, so callers pass an empty string. An unclosed
    // string returns false with the scanner at the end.
    if (Peek() != '"') return false;
    ++i_;
    while (!AtEnd()) {
      const char c = s_[i_++];
      if (c == '"') return true;
      if (c != '\\' || AtEnd()) {
        out->push_back(c);
        continue;
      }
      const char e = s_[i_++];
      switch (e) {
        case 'b': out->push_back('\b'); break;
        case 'f': out->push_back('\f'); break;
        case 'n': out->push_back('\n'); break;
        case 'r': out->push_back('\r'); break;
        case 't': out->push_back('\t'); break;
        case 'u': {
          unsigned code = 0;
          for (int k = 0; k < 4 && !AtEnd(); ++k) {
            const char h = s_[i_++];
            // Setting bit 0x20 lowers the letter's case, so A and a both give 10: 004A becomes 4 *
            // 16 + 10 = 74.
            code = code * 16 + static_cast<unsigned>(h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
          }
          if (code < 0x80) {
            out->push_back(static_cast<char>(code));
          } else if (code < 0x800) {
            out->push_back(static_cast<char>(0xC0 | (code >> 6)));
            out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
          } else {
            out->push_back(static_cast<char>(0xE0 | (code >> 12)));
            out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
          }
          break;
        }
        default: out->push_back(e); break;
      }
    }
    return false;
  }

  // One value of any kind, nested values and all (kept off the call stack: a document
  // may nest deeply).
  void SkipValue() {
    SkipSpace();
    // One counter serves braces and brackets alike. For [1,{"a":2}], it goes 1, 2, 1, 0, and the
    // walk stops just after the last bracket.
    size_t depth = 0;
    do {
      SkipSpace();
      if (AtEnd()) return;
      const char c = s_[i_];
      if (c == '"') {
        std::string ignored;
        ReadString(&ignored);
      } else if (c == '{' || c == '[') {
        ++depth;
        ++i_;
      } else if (c == '}' || c == ']') {
        // At depth 0 a closer or a comma belongs to the enclosing container, so it is left for the
        // caller to read.
        if (depth == 0) return;
        --depth;
        ++i_;
      } else if (c == ',' || c == ':') {
        if (depth == 0) return;
        ++i_;
      } else {
        // A number, a truth value or null: up to the next delimiter or comment (at
        // least one byte, so that a stray character never stops the walk).
        ++i_;
        while (!AtEnd() &&
               std::string_view(",:]} \t\r\n\"{[").find(s_[i_]) == std::string_view::npos &&
               !CommentAt(i_)) {
          ++i_;
        }
        if (depth == 0) return;
      }
    } while (depth > 0);
  }

 private:
  const std::string& s_;
  size_t i_ = 0;
};

}  // namespace

// A negative index makes a step a member name, otherwise it is an array position from 0. An empty
// path gives the document's outermost value.
size_t LocateValue(const std::string& bytes, const std::vector<PathStep>& path) {
  Scanner scan(bytes);
  for (const PathStep& step : path) {
    scan.SkipSpace();
    if (step.index < 0) {
      if (scan.Peek() != '{') return std::string::npos;
      scan.Next();
      for (;;) {
        scan.SkipSpace();
        std::string name;
        if (!scan.ReadString(&name)) return std::string::npos;
        scan.SkipSpace();
        if (scan.Peek() != ':') return std::string::npos;
        scan.Next();
        // The first member of that name wins when there are duplicates. The scanner is now past
        // the colon, where the next step or the final return expects it.
        if (name == step.member) break;
        scan.SkipValue();
        scan.SkipSpace();
        // Without a comma the object has no further members to try, so the name is not there.
        if (scan.Peek() != ',') return std::string::npos;
        scan.Next();
      }
    } else {
      if (scan.Peek() != '[') return std::string::npos;
      scan.Next();
      for (int64_t k = 0; k < step.index; ++k) {
        scan.SkipValue();
        scan.SkipSpace();
        if (scan.Peek() != ',') return std::string::npos;
        scan.Next();
      }
      scan.SkipSpace();
      // Catches index 0 in an empty array, which the loop above never examines.
      if (scan.Peek() == ']') return std::string::npos;
    }
  }
  scan.SkipSpace();
  return scan.AtEnd() ? std::string::npos : scan.at();
}

EncodingFound FindEncoding(const std::string& bytes) {
  EncodingFound found;
  // Past the end this gives 0x100, which equals no real byte, so short input fails the equality
  // tests. The inequality tests would accept it, hence the size checks beside them.
  auto byte = [&](size_t i) {
    return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0x100u;
  };
  // A byte-order mark first (UTF-32's little-endian mark begins with UTF-16's).
  if (byte(0) == 0x00 && byte(1) == 0x00 && byte(2) == 0xFE && byte(3) == 0xFF) {
    found = {Encoding::kUtf32BE, true};
  } else if (byte(0) == 0xFF && byte(1) == 0xFE && byte(2) == 0x00 && byte(3) == 0x00) {
    found = {Encoding::kUtf32LE, true};
  } else if (byte(0) == 0xFE && byte(1) == 0xFF) {
    found = {Encoding::kUtf16BE, true};
  } else if (byte(0) == 0xFF && byte(1) == 0xFE) {
    found = {Encoding::kUtf16LE, true};
  } else if (bytes.size() >= 4 && byte(0) != 0 && byte(1) == 0 && byte(2) == 0 && byte(3) == 0) {
    // Without a mark: a document begins with a character below U+0080 (a brace, a
    // space, a comment), whose zero bytes tell the width and the order.
    found = {Encoding::kUtf32LE, false};
  } else if (bytes.size() >= 4 && byte(0) == 0 && byte(1) == 0 && byte(2) == 0 && byte(3) != 0) {
    found = {Encoding::kUtf32BE, false};
  } else if (bytes.size() >= 2 && byte(0) != 0 && byte(1) == 0) {
    found = {Encoding::kUtf16LE, false};
  } else if (bytes.size() >= 2 && byte(0) == 0 && byte(1) != 0) {
    found = {Encoding::kUtf16BE, false};
  }
  // Only bytes that no wider encoding claimed are validated as UTF-8.
  if (found.encoding != Encoding::kUtf8) return found;
  for (size_t i = 0; i < bytes.size();) {
    const size_t length = Utf8SequenceAt(bytes, i);
    if (length == 0) {
      // Only the first bad byte sets the place, but all are counted, each stepped over singly: 61
      // FF FE 62 gives first_bad 1 and bad_bytes 2.
      if (found.bad_bytes++ == 0) {
        found.encoding = Encoding::kNotUtf8;
        found.first_bad = i;
      }
      ++i;
    } else {
      i += length;
    }
  }
  return found;
}

const char* EncodingName(Encoding encoding) {
  switch (encoding) {
    case Encoding::kUtf8: return "UTF-8";
    case Encoding::kNotUtf8: return "not UTF-8";
    case Encoding::kUtf16LE: return "UTF-16 (little-endian)";
    case Encoding::kUtf16BE: return "UTF-16 (big-endian)";
    case Encoding::kUtf32LE: return "UTF-32 (little-endian)";
    case Encoding::kUtf32BE: return "UTF-32 (big-endian)";
  }
  return "";
}

}  // namespace standin
