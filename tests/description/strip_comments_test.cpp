#include "description/strip_comments.h"

#include <gtest/gtest.h>

#include <string>

namespace tw {
namespace {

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
  const bool ok = StripComments(c.input.data(), c.input.size(), &out, &error);
  ASSERT_EQ(ok, c.ok) << "error: " << error;
  EXPECT_EQ(ok ? out : error, c.expected);
}

const StripCase kCases[] = {
    StripCase{"no_comments", "{\"a\": 1}", true, "{\"a\": 1}"},
    StripCase{"line_comment_lf", "{ // note\n\"a\": 1}", true, "{ \r\n\"a\": 1}"},
    StripCase{"line_comment_crlf_leaves_one_pair", "1 // x\r\n2", true, "1 \r\n2"},
    StripCase{"block_comment", "[1, /* two */ 3]", true, "[1,  3]"},
    StripCase{"block_keeps_line_feeds", "[1 /* a\nb\n */ ,2]", true, "[1 \n\n ,2]"},
    StripCase{"slashes_in_string", "{\"u\": \"http://x/*y*/\"}", true,
        "{\"u\": \"http://x/*y*/\"}"},
    StripCase{"escaped_quote_does_not_end_string", "[\"a\\\" // b\"]", true,
        "[\"a\\\" // b\"]"},
    StripCase{"escaped_backslash_ends_string", "[\"C:\\\\\" // dir\n]", true,
        "[\"C:\\\\\" \r\n]"},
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
        expected.replace(at, end - at, std::to_string(std::stoul(expected.substr(at, end - at)) + shift));
      } else {
        expected = pad + expected;
      }
      std::string input = pad + c.input, out, error;
      const bool ok = StripComments(input.data(), input.size(), &out, &error);
      ASSERT_EQ(ok, c.ok) << c.name << " shifted by " << shift << ": " << error;
      ASSERT_EQ(ok ? out : error, expected) << c.name << " shifted by " << shift;
    }
  }
}

TEST(StripComments, KeepsZeroBytesAndHonoursLength) {
  const char text[] = {'[', '1', '\0', '2', ']', '/', '/'};
  std::string out, error;
  ASSERT_TRUE(StripComments(text, 5, &out, &error));
  EXPECT_EQ(out, std::string(text, 5));
}

}  // namespace
}  // namespace tw
