#include "document/strip_comments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "plain_scans.h"

namespace tw {
namespace {

// Comment removal of `input` read from a block of exactly its size, with no zero byte
// after it (as the library hands a file's bytes over), so that the sanitizers see any
// read past the text.
bool Strip(std::string_view input, std::string* out, std::string* error) {
  const std::unique_ptr<char[]> exact(new char[input.size()]);
  std::copy(input.begin(), input.end(), exact.get());
  return StripComments(exact.get(), input.size(), out, error);
}

struct StripCase {
  const char* name;
  std::string input;
  bool ok;
  std::string expected;  // stripped text, or the error message
};

class StripCommentsTest : public ::testing::TestWithParam<StripCase> {};

TEST_P(StripCommentsTest, StripsOrReports) {
  const StripCase& c = GetParam();
  std::string out, error;
  const bool ok = Strip(c.input, &out, &error);
  ASSERT_EQ(ok, c.ok) << "error: " << error;
  EXPECT_EQ(ok ? out : error, c.expected);
}

// A string longer than two blocks of 64 bytes, followed by two comments: the string
// covers one whole block, so whether the text is inside a string must be carried
// through a block that holds neither a quote nor a slash.
const std::string kLongText(150, 'x');

const StripCase kCases[] = {
    StripCase{"no_comments", "{\"a\": 1}", true, "{\"a\": 1}"},
    StripCase{"line_comment_lf", "{ // note\n\"a\": 1}", true, "{ \r\n\"a\": 1}"},
    StripCase{"line_comment_crlf_leaves_one_pair", "1 // x\r\n2", true, "1 \r\n2"},
    StripCase{"block_comment", "[1, /* two */ 3]", true, "[1,  3]"},
    StripCase{"block_keeps_line_feeds", "[1 /* a\nb\n */ ,2]", true, "[1 \n\n ,2]"},
    StripCase{"slashes_in_string", "{\"u\": \"http://x/*y*/\"}", true,
              "{\"u\": \"http://x/*y*/\"}"},
    StripCase{"escaped_quote_does_not_end_string", "[\"a\\\" // b\"]", true, "[\"a\\\" // b\"]"},
    StripCase{"escaped_backslash_ends_string", "[\"C:\\\\\" // dir\n]", true, "[\"C:\\\\\" \r\n]"},
    StripCase{"slash_star_slash_closes", "[1/*/2]", true, "[12]"},
    StripCase{"lone_slash_stays", "1 / 2", true, "1 / 2"},
    StripCase{"comment_only", "// just a comment\n", true, "\r\n"},
    StripCase{"empty", "", true, ""},
    StripCase{"line_comment_at_end_without_newline", "{}\n\n  // end", false,
              "Line 2, char 6: Opened // comment but no newline encountered."},
    StripCase{"line_comment_first_byte", "//x", false,
              "Line 0, char 0: Opened // comment but no newline encountered."},
    StripCase{"unclosed_block", "[1,\n/* open\n", false,
              "Line 2, char 4: Opened /* */ comment without closing it."},
    StripCase{"block_closing_at_very_end", "[1]/* x */", true, "[1]"},
    StripCase{"odd_backslash_run_escapes", "[\"\\\\\\\" // in\"] // out\n", true,
              "[\"\\\\\\\" // in\"] \r\n"},
    StripCase{"unclosed_block_at_very_end", "1/*", false,
              "Line 0, char 1: Opened /* */ comment without closing it."},
    // Comments longer than the sixteen bytes searched at a time, with stars, slashes
    // and quotes inside and their ends at every position once shifted.
    StripCase{"long_line_comment", "[1, // past sixteen bytes: / * \" \\ and more\n2]", true,
              "[1, \r\n2]"},
    StripCase{"long_block_comment", "[1, /* stars * and ** / lines\n past sixteen bytes *\n*/ 2]",
              true, "[1, \n\n 2]"},
    StripCase{"long_unclosed_block", "[1, /* a long comment * / that never closes\n", false,
              "Line 1, char 4: Opened /* */ comment without closing it."},
    StripCase{"long_text_then_two_comments",
              "{\"a\": \"" + kLongText + "\", /* one */ \"b\": 2 // two\n}", true,
              "{\"a\": \"" + kLongText + "\",  \"b\": 2 \r\n}"},
    // The text ends in a slash or a star with nothing after it: the byte after the
    // text is not read.
    StripCase{"slash_is_last_byte", "[1] /", true, "[1] /"},
    StripCase{"star_is_last_byte_of_open_block", "1/* *", false,
              "Line 0, char 1: Opened /* */ comment without closing it."},
};

INSTANTIATE_TEST_SUITE_P(Cases, StripCommentsTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The text is examined in blocks of 64 bytes; every case gives the same result
// wherever it falls, a string, a comment or a run of backslashes crossing the end of
// a block included. Spaces in front shift it; the offset in an error moves with it.
TEST(StripComments, SameResultWhereverTheTextFalls) {
  for (const StripCase& c : kCases) {
    for (size_t shift = 0; shift <= 130; ++shift) {
      const std::string pad(shift, ' ');
      std::string expected = c.expected;
      if (!c.ok) {
        const size_t at = expected.find("char ") + 5;
        const size_t end = expected.find(':', at);
        expected.replace(at, end - at,
                         std::to_string(std::stoul(expected.substr(at, end - at)) + shift));
      } else {
        expected = pad + expected;
      }
      std::string input = pad + c.input, out, error;
      const bool ok = Strip(input, &out, &error);
      ASSERT_EQ(ok, c.ok) << c.name << " shifted by " << shift << ": " << error;
      ASSERT_EQ(ok ? out : error, expected) << c.name << " shifted by " << shift;
      std::string plain, plain_error;
      ASSERT_EQ(reference::StripComments(input, &plain, &plain_error), ok)
          << c.name << " shifted by " << shift;
      ASSERT_EQ(ok ? plain : plain_error, ok ? out : error) << c.name << " shifted by " << shift;
    }
  }
}

// Texts made at random from the pieces that matter to comment removal (quotes,
// backslash runs, slashes, stars, line ends) and runs of plain bytes long enough to
// fill a block, each from 130 to 450 bytes (three to eight blocks) and shifted over a
// block: the result is the plain byte-at-a-time removal's, text or message.
TEST(StripComments, SameAsPlainRemovalOverManyBlocks) {
  const std::string filler(70, 'a');
  const std::string pieces[] = {"\"",
                                "\\",
                                "\\\"",
                                "/",
                                "//",
                                "/*",
                                "*/",
                                "*",
                                "\n",
                                "\r\n",
                                " ",
                                "x",
                                "1, ",
                                "\"s//t\"",
                                "/*/",
                                filler,
                                filler.substr(0, 20)};
  uint32_t seed = 2024;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  int compared = 0;
  for (int round = 0; round < 600; ++round) {
    std::string text;
    const size_t target = 130 + next() % 320;
    while (text.size() < target) text += pieces[next() % std::size(pieces)];
    // Most texts end their comments, so that the output side is compared too.
    if (next() % 2 == 0) text += "*/\n";
    for (size_t shift : {size_t{0}, size_t{1}, size_t{31}, size_t{63}}) {
      const std::string input = std::string(shift, ' ') + text;
      std::string out, error, plain, plain_error;
      const bool ok = Strip(input, &out, &error);
      const bool plain_ok = reference::StripComments(input, &plain, &plain_error);
      ASSERT_EQ(ok, plain_ok) << input << "\n" << error << plain_error;
      ASSERT_EQ(ok ? out : error, ok ? plain : plain_error) << input;
      compared += ok;
    }
  }
  // The texts reach the output comparison, not only the error messages.
  EXPECT_GT(compared, 600);
}

TEST(StripComments, KeepsZeroBytesAndHonoursLength) {
  const char text[] = {'[', '1', '\0', '2', ']', '/', '/'};
  std::string out, error;
  ASSERT_TRUE(StripComments(text, 5, &out, &error));
  EXPECT_EQ(out, std::string(text, 5));
}

}  // namespace
}  // namespace tw
