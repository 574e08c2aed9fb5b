/*
 * Checks the string conversions between ANSI, UTF-8 and wide text by their return values and by
 * what they write to the debugger output. Each test runs against the fake platform, whose recorded
 * output is compared piece by piece with an expected trace or searched for assertion reports. That
 * record grows across calls, so a test that checks several conversions separately resets it in
 * between. Two tests replace entries of the shared system call table to force failures, and the
 * fixture puts the table back afterwards.
 */
#include "text/encodings_for_properties.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_platform.h"
#include "host/platform.h"

namespace tw {
namespace {

using Lines = std::vector<std::string>;

class Traced : public ::testing::Test {
 protected:
  void SetUp() override { fake::Reset(); }
  void TearDown() override {
    // Undoes any entry a test replaced in the table, so that a forced failure can't leak into the
    // next test.
    Sys() = saved_;
    fake::Reset();
  }
  const Lines& Debug() { return fake::DebugLines(); }
  // The assertion reports among the debugger output.
  Lines Reports() {
    Lines reports;
    for (const std::string& line : Debug()) {
      if (line.find("Assertion failed") != std::string::npos) reports.push_back(line);
    }
    return reports;
  }
  // Copied while the fixture is constructed, which is before SetUp and the test body, so it holds
  // the table as it was before any replacement.
  SystemCalls saved_ = Sys();
};

// Builds the five pieces of one conversion's trace, each a separate entry in the record. Input
// "abc" gives head, "abc", "] to [", "abc", "]\n".
Lines Trace(const std::string& head, const std::string& in, const std::string& out) {
  return {head, in, "] to [", out, "]\n"};
}

TEST_F(Traced, EachConversionWritesFivePiecesInOrder) {
  // Native builds read the ANSI code page as Latin-1.
  EXPECT_EQ(ConvertAnsiToWide("d\xE9j\xE0"), u"d\u00E9j\u00E0");
  EXPECT_EQ(Debug(), Trace("Converted ANSI To Wide: [", "d\xE9j\xE0", "d\u00E9j\u00E0"));
  fake::Reset();

  EXPECT_EQ(ConvertUtf8ToWide("abc"), u"abc");
  EXPECT_EQ(Debug(), Trace("Converted UTF8 To Wide: [", "abc", "abc"));
  fake::Reset();

  EXPECT_EQ(ConvertWideToUtf8(u"\u00DC\U0001F30A"), "\u00DC\U0001F30A");
  EXPECT_EQ(Debug(), Trace("Converted Wide To UTF8: [", "\u00DC\U0001F30A", "\u00DC\U0001F30A"));
  fake::Reset();

  EXPECT_EQ(ConvertTextToUtf8(u"x"), "x");
  EXPECT_EQ(Debug(), Trace("Converted Wide To UTF8: [", "x", "x"));
  fake::Reset();

  EXPECT_EQ(ConvertUtf8ToText("y"), u"y");
  EXPECT_EQ(Debug(), Trace("Converted UTF8 To Wide: [", "y", "y"));
  EXPECT_TRUE(Reports().empty());
}

TEST_F(Traced, AnsiToUtf8WritesTwoTraces) {
  EXPECT_EQ(ConvertAnsiToUtf8("\xE9"), "\xC3\xA9");
  Lines expected = Trace("Converted ANSI To Wide: [", "\xE9", "\u00E9");
  const Lines second = Trace("Converted Wide To UTF8: [", "\u00E9", "\xC3\xA9");
  // The conversion goes through wide text, so ten pieces are expected: the ANSI step's five, then
  // the UTF-8 step's five.
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(Debug(), expected);
}

TEST_F(Traced, EmptyInputGivesEmptyOutputWithoutTrace) {
  EXPECT_EQ(ConvertAnsiToWide(""), u"");
  EXPECT_EQ(ConvertUtf8ToWide(""), u"");
  EXPECT_EQ(ConvertWideToUtf8(u""), "");
  EXPECT_EQ(ConvertAnsiToUtf8(""), "");
  EXPECT_EQ(ConvertTextToUtf8(u""), "");
  EXPECT_EQ(ConvertUtf8ToText(""), u"");
  // Nothing resets the record above, so this one check covers all six calls.
  EXPECT_TRUE(Debug().empty());
}

TEST_F(Traced, ZeroUnitsAreContent) {
  // A zero in the middle converts like any other unit; the trace stops at it.
  EXPECT_EQ(ConvertUtf8ToWide(std::string("a\0b", 3)), std::u16string(u"a\0b", 3));
  EXPECT_EQ(Debug(), Trace("Converted UTF8 To Wide: [", "a", "a"));
  EXPECT_TRUE(Reports().empty());
  fake::Reset();

  // A zero at the end converts too, and both ends are reported; work goes on.
  EXPECT_EQ(ConvertWideToUtf8(std::u16string(u"ab\0", 3)), std::string("ab\0", 3));
  const Lines reports = Reports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_NE(reports[0].find("Input ends with null."), std::string::npos) << reports[0];
  EXPECT_NE(reports[1].find("Output ends with null."), std::string::npos) << reports[1];
  // Condition and source location are part of each report.
  EXPECT_NE(reports[0].find("input.back() != 0"), std::string::npos) << reports[0];
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(reports[0].rfind("text/encodings_for_properties.cpp(", 0), 0u) << reports[0];
  // The trace comes before the reports.
  EXPECT_EQ(Debug()[0], "Converted Wide To UTF8: [");
}

TEST_F(Traced, MalformedUtf8IsReplacedWithoutReport) {
  bool kept = false;
  // The literal is split because "b" is a hex digit and would otherwise be read as part of the
  // \xFF escape.
  EXPECT_EQ(ConvertUtf8ToText("a\xFF"
                              "b",
                              &kept),
            u"a\uFFFDb");
  EXPECT_TRUE(kept);
  EXPECT_TRUE(Reports().empty());
  EXPECT_EQ(ConvertUtf8ToText(""), u"");  // without a flag it only converts
}

TEST_F(Traced, FailedMeasuringGivesEmptyOutputAndReport) {
  Sys().multibyte_to_wide = [](unsigned, const char*, int, char16_t*, int) { return 0; };
  EXPECT_EQ(ConvertUtf8ToWide("abc"), u"");
  const Lines reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("length > 0: Failed to convert between string encodings, input string "
                            "is broken."),
            std::string::npos)
      << reports[0];
  // The report comes first; the trace follows with an empty output.
  ASSERT_EQ(Debug().size(), 6u);
  EXPECT_EQ(Lines(Debug().begin() + 1, Debug().end()),
            Trace("Converted UTF8 To Wide: [", "abc", ""));
}

TEST_F(Traced, FailedConvertingGivesEmptyOutputAndReport) {
  // Measuring answers 3, converting fails.
  Sys().wide_to_multibyte = [](unsigned, const char16_t*, int, char*, int capacity) {
    // Capacity 0 marks the measuring call, which gets 3; the converting call passes a real
    // capacity and gets 0.
    return capacity == 0 ? 3 : 0;
  };
  EXPECT_EQ(ConvertWideToUtf8(u"abc"), "");
  const Lines reports = Reports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_NE(reports[0].find("length > 0: Failed to convert between string encodings.\n"),
            std::string::npos)
      << reports[0];
  // The check on the output's end still reports after the failed conversion, although the caller
  // receives an empty string.
  EXPECT_NE(reports[1].find("Output ends with null."), std::string::npos) << reports[1];
}

}  // namespace
}  // namespace tw
