// Places in a description document's own bytes, as a person finds them in an editor:
// line and column, both counted from 1, a column counting characters (a UTF-8
// sequence is one character, a byte that is not UTF-8 is one, a tab is one).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace standin {

struct TextPlace {
  size_t line = 1;
  size_t column = 1;
};

// The length of the well-formed UTF-8 sequence at `at` (1 to 4), or 0 when the bytes
// there are not one (a stray or overlong byte, a surrogate, a code point above
// U+10FFFF, a sequence cut short).
size_t Utf8SequenceAt(const std::string& bytes, size_t at);

// The line and column of byte `offset` (an offset past the end gives the end).
TextPlace PlaceOf(const std::string& bytes, size_t offset);

// "line L, column C".
std::string PlaceText(const TextPlace& place);
std::string PlaceText(const std::string& bytes, size_t offset);

// The byte offset at which line `line` (from 1) starts, or npos past the last line.
size_t LineStart(const std::string& bytes, size_t line);

// One step of a path into the document: a member, by its name, or an element.
struct PathStep {
  std::string member;  // used when index < 0
  int64_t index = -1;
};

// The byte offset at which the value at `path` starts in the document's text, as
// json-parser would read it after comment removal (the first member of a name wins),
// or npos when the text does not hold it. Comments are skipped, never counted.
size_t LocateValue(const std::string& bytes, const std::vector<PathStep>& path);

// How the document's bytes are encoded, as far as it matters to the library, which
// reads UTF-8 only.
enum class Encoding { kUtf8, kNotUtf8, kUtf16LE, kUtf16BE, kUtf32LE, kUtf32BE };
struct EncodingFound {
  Encoding encoding = Encoding::kUtf8;
  bool byte_order_mark = false;  // UTF-16 and UTF-32 only
  size_t first_bad = 0;          // kNotUtf8: the offset of the first byte that is not UTF-8
  size_t bad_bytes = 0;          // kNotUtf8: how many bytes are not UTF-8
};
EncodingFound FindEncoding(const std::string& bytes);

// "UTF-16 (little-endian)" and the like.
const char* EncodingName(Encoding encoding);

}  // namespace standin
