// The document checker's own findings, beside the library's messages: menus the editor
// would get wrong, documents that are not UTF-8, where a parse error is, one verdict
// with --against, and the Android pre-flight (check-android).
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "checker.h"
#include "document_places.h"
#include "host_program.h"
#include "library_test.h"

namespace twtest {
namespace {

using standin::CheckDocument;
using standin::CheckResult;

// A language object "UK English" with `actions` actions A0, A1... and `menu` as its
// "ActionMenu" (one element a line, from line 5, each indented by two spaces), with a
// complete condition and expression menu.
std::string MenuDoc(int actions, const std::vector<std::string>& menu) {
  std::string out = "{\n\"Identifier\": \"TDWR\",\n\"UK English\": {\n\"ActionMenu\": [\n";
  for (size_t i = 0; i < menu.size(); ++i)
    out += "  " + menu[i] + (i + 1 < menu.size() ? ",\n" : "\n");
  out += "],\n\"Actions\": [";
  for (int i = 0; i < actions; ++i)
    out += std::string(i ? ", " : "") + "{\"Title\": \"A" + std::to_string(i) + "\"}";
  // The one condition and the one expression are reached by their menus, so a finding in a case
  // can come from the action menu alone.
  out +=
      "],\n\"ConditionMenu\": [[0, \"c\"]], \"Conditions\": [{\"Title\": \"C0\"}],\n"
      "\"ExpressionMenu\": [[0, \"e\"]], \"Expressions\": [{\"Title\": \"E0(\", \"Returns\": "
      "\"Text\"}],\n"
      "\"About\": {\"Name\": \"Tidewire\"}\n}\n}\n";
  return out;
}

// Both fields are searched for within the finding, so a case can leave out wording that another
// case already covers.
struct Warned {
  const char* where;  // a part of the place given
  const char* text;   // a part of the warning
};

struct MenuCase {
  const char* name;
  std::string document;
  std::vector<Warned> warnings;  // all of them, in order
};

std::vector<MenuCase> MenuCases() {
  // Items for the numbers 0 to 1000. The copy without the last one fits a document of exactly 1000
  // actions, the limit, and the full list goes one past it.
  std::vector<std::string> thousand_and_one;
  for (int i = 0; i <= 1000; ++i)
    thousand_and_one.push_back("[" + std::to_string(i) + ", \"x" + std::to_string(i) + "\"]");
  const std::vector<std::string> thousand(thousand_and_one.begin(), thousand_and_one.end() - 1);
  // Action n has the command ID 25000 + n. 4294967296 is 2 to the power 32, which wraps to 0 and
  // so to 25000, action 0. Action 1000 would get 26000, where the conditions begin. A faulty
  // number can give more than one finding: "2" in quotes is read as action 0, which then has two
  // items, while a valid item for action 2 must be there to avoid a third.
  return {
      {"a full menu with a submenu, a separator and a greyed item",
       MenuDoc(3, {"[0, \"A\"]", "\"Separator\"", "[\"More\", [1, \"B\"], [2, \"C\", true]]"}),
       {}},
      {"a number that names no entry",
       MenuDoc(3, {"[0, \"A\"]", "[1, \"B\"]", "[2, \"C\"]", "[10, \"Ghost\"]"}),
       {{"\"ActionMenu\"[3], the item \"Ghost\" (line 8, column 3)",
         "its number 10 names no action: the document has 3 actions, numbered 0 to 2; the editor's "
         "menu offers an action that does not exist (action 10)."}}},
      {"numbers that are not whole numbers",
       MenuDoc(3,
               {"[0, \"A\"]", "[1.5, \"B\"]", "[\"2\", \"C\"]", "[2, \"D\"]", "[1e999999, \"E\"]"}),
       {{"the item \"B\" (line 6, column 3)",
         "its number 1.5 is not a whole number; the editor reads the item as action 1 (\"A1\")."},
        {"the item \"C\" (line 7, column 3)",
         "its number \"2\" is not a whole number; the editor reads the item as action 0"},
        {"the item \"C\"",
         "a second item for action 0 (\"A0\"), which the item \"ActionMenu\"[0], the item \"A\" "
         "(line 5, column 3) reaches already."},
        {"the item \"E\" (line 9, column 3)",
         "its number 1e999999 is not a whole number; the editor's menu offers an action that does "
         "not exist (action 65535)"}}},
      {"numbers out of range",
       MenuDoc(2, {"[0, \"A\"]", "[1, \"B\"]", "[-1, \"C\"]", "[4294967296, \"D\"]"}),
       {{"the item \"C\" (line 7, column 3)", "its number -1 names no action"},
        {"the item \"D\" (line 8, column 3)",
         "its number 4294967296 is out of range: its command ID wraps to 25000; the editor reads "
         "the item as action 0"},
        {"the item \"D\"", "a second item for action 0"}}},
      {"two items for one entry, in a submenu",
       MenuDoc(2, {"[0, \"A\"]", "[1, \"B\"]", "[\"Again\", [1, \"B again\"]]"}),
       {{"\"ActionMenu\"[2][1], the item \"B again\" (line 7, column 13)",
         "a second item for action 1 (\"A1\")"}}},
      {"entries no item reaches",
       MenuDoc(4, {"[0, \"A\"]", "[2, \"C\"]"}),
       {{"action 1 (\"A1\") (line 8, column 30)",
         "no item of \"ActionMenu\" reaches it, so the editor cannot offer it."},
        {"action 3 (\"A3\") (line 8, column 64)", "no item of \"ActionMenu\" reaches it"}}},
      {"entry 0 that no item reaches (0 is a number like any other)",
       MenuDoc(3, {"[1, \"B\"]", "[2, \"C\"]"}),
       {{"action 0 (\"A0\") (line 8, column 13)",
         "no item of \"ActionMenu\" reaches it, so the editor cannot offer it."}}},
      {"no menu at all",
       MenuDoc(2, {}),
       {{"\"Actions\" (line 6, column 12)",
         "the 2 actions cannot be chosen: \"ActionMenu\" has no item, so the editor's menu is "
         "empty."}}},
      {"exactly as many entries as the command IDs tell apart", MenuDoc(1000, thousand), {}},
      {"more entries than the command IDs tell apart",
       MenuDoc(1001, thousand_and_one),
       {{"action 1000 (\"A1000\")",
         "the document has 1001 actions, more than the 1000 the command IDs tell apart: "
         "action 1000 and later get the IDs from 26000, which are those of condition 0 and "
         "later."}}},
  };
}

class CheckerFindings : public ::testing::Test {
 protected:
  // Writes the document over the one of the call before and checks the new file. The write is
  // tested with EXPECT_TRUE because ASSERT_TRUE returns without a value, which a function with a
  // result does not allow.
  CheckResult Check(const std::string& document) {
    EXPECT_TRUE(standin::WriteBytes(path_, document));
    return CheckDocument(path_, L"");
  }
  // Must stay above path_: members are initialised in the order of their declaration, and path_ is
  // made from this folder.
  standin::TempFolder folder_;
  std::wstring path_ = folder_ / L"Edited.json";
};

TEST_F(CheckerFindings, MenuFaultsAreWarningsThatPointAtTheItem) {
  for (const MenuCase& c : MenuCases()) {
    SCOPED_TRACE(c.name);
    const CheckResult r = Check(c.document);
    // The library shows no message for these menus. The findings are the checker's own and arrive
    // in document_warnings.
    EXPECT_TRUE(r.Messages().empty());
    // Has to be an assertion, because the loop below uses the case's indexes on the result's list.
    // An equal count also means that an additional finding fails the case.
    ASSERT_EQ(r.document_warnings.size(), c.warnings.size());
    for (size_t i = 0; i < c.warnings.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_NE(r.document_warnings[i].where.find(c.warnings[i].where), std::string::npos)
          << r.document_warnings[i].where;
      EXPECT_NE(r.document_warnings[i].text.find(c.warnings[i].text), std::string::npos)
          << r.document_warnings[i].text;
    }
    // A finding is enough to change the verdict, but the document still counts as loading.
    EXPECT_EQ(r.verdict, c.warnings.empty() ? standin::kClean : standin::kLoadsWithWarnings);
  }
}

TEST_F(CheckerFindings, TheShippedDocumentsHaveNoFindings) {
  for (const char* name :
       {"resources/Tidewire.json", "resources/Tidewire.FR.json", "resources/Tidewire.JP.json"}) {
    SCOPED_TRACE(name);
    // Check works on a copy in the temporary folder, so the resource file is read and not touched.
    const CheckResult r = Check(SourceFile(name));
    EXPECT_TRUE(r.document_warnings.empty())
        << (r.document_warnings.empty() ? "" : r.document_warnings[0].text);
    EXPECT_EQ(r.verdict, standin::kClean);
  }
}

// Windows-1252: "é" is the byte 0xE9, "’" 0x92.
TEST_F(CheckerFindings, ADocumentInAnotherCodePageIsAWarningAtItsFirstBadByte) {
  // The literal is broken up after the escapes on purpose. A hexadecimal escape takes in as many
  // hexadecimal digits as follow, so \xE7 directly before "ais" would swallow the a, and \xE9
  // before "finir" the f.
  const std::string ansi =
      "{\n\"Identifier\": \"TDWR\",\n\"Fran\xE7"
      "ais\": {\"About\": {\"Name\": \"Tidewire\"},\n"
      "  \"ActionMenu\": [[0, \"D\xE9"
      "finir l\x92"
      "abonnement\"]], \"Actions\": [{\"Title\": \"a\"}]}\n}\n";
  const CheckResult r = Check(ansi);
  // One warning for three bad bytes: it points at the first and gives the number of them in its
  // text.
  ASSERT_EQ(r.document_warnings.size(), 1u);
  // The first two lines take 2 + 22 = 24 bytes, and the quote and "Fran" take five more, which
  // gives offset 29. Columns count from 1 and offsets from 0, so the byte is at column 6 of its
  // line.
  EXPECT_EQ(r.document_warnings[0].where, "line 3, column 6 (byte offset 29)");
  EXPECT_NE(r.document_warnings[0].text.find(
                "the byte 0xE7 is not UTF-8 (3 such bytes in the file): the editor "
                "shows the replacement character U+FFFD"),
            std::string::npos)
      << r.document_warnings[0].text;
  EXPECT_EQ(r.verdict, standin::kLoadsWithWarnings);
  // The same text in UTF-8 is clean, and a character before the bad byte counts as one column.
  EXPECT_EQ(Check("{\n\"Identifier\": \"TDWR\",\n\"Fran\xC3\xA7"
                  "ais\": {\"About\": {\"Name\": \"Tidewire\"}, "
                  "\"ActionMenu\": [[0, \"D\xC3\xA9"
                  "finir\"]], \"Actions\": [{\"Title\": \"a\"}]}\n}\n")
                .verdict,
            standin::kClean);
  const CheckResult after_utf8 =
      Check("{\"Identifier\": \"T\xC3\xA9\xFF\", \"UK English\": {\"About\": {\"Name\": \"T\"}}}");
  ASSERT_EQ(after_utf8.document_warnings.size(), 1u);
  // Column and offset agree by coincidence of two effects: columns start at 1, which adds one, and
  // the é before the bad byte takes two bytes but one column, which takes one off.
  EXPECT_EQ(after_utf8.document_warnings[0].where, "line 1, column 19 (byte offset 19)");
}

// Windows' own UTF-8 conversion, as the library reads the document's texts: the index
// of the first replacement character U+FFFD it gives, or npos when it gives none.
size_t FirstReplacementFromWindows(const std::string& bytes) {
  // The flags are 0 and not MB_ERR_INVALID_CHARS, with which the conversion would fail at a bad
  // sequence instead of putting U+FFFD in its place. This first call only measures the length.
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  // n is 0 for empty input or a failed conversion. The string is then empty and the search below
  // gives npos, the same as for text without a replacement.
  std::wstring wide(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) {
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), n);
  }
  return wide.find(L'\xFFFD');
}

// Byte sequences that look like UTF-8 but that Windows turns into U+FFFD: each is a
// warning at its first byte. Their well-formed neighbours load clean.
TEST_F(CheckerFindings, SequencesWindowsReplacesAreWarningsAtTheirFirstByte) {
  // The accepted sequences sit at the edges of the refused ones: U+D7FF is ED 9F BF and the
  // surrogates begin at ED A0 80; U+10FFFF is F4 8F BF BF and F4 90 80 80 is one past it.
  const struct {
    const char* name;
    std::string bytes;
    bool warned;
  } cases[] = {
      {"a surrogate (U+D800)", "\xED\xA0\x80", true},
      {"an overlong three-byte form of '/'", "\xE0\x80\xAF", true},
      {"an overlong two-byte form of '/'", "\xC0\xAF", true},
      {"above U+10FFFF (U+110000)", "\xF4\x90\x80\x80", true},
      {"a five-byte lead", "\xF8\x88\x80\x80\x80", true},
      {"a continuation byte alone", "\x80", true},
      {"a sequence cut short by the quote", "\xE2\x82", true},
      {"the last code point before the surrogates (U+D7FF)", "\xED\x9F\xBF", false},
      {"the first three-byte code point (U+0800)", "\xE0\xA0\x80", false},
      {"the first two-byte code point (U+0080)", "\xC2\x80", false},
      {"the last code point (U+10FFFF)", "\xF4\x8F\xBF\xBF", false},
      {"the first four-byte code point (U+10000)", "\xF0\x90\x80\x80", false},
  };
  // Ends inside the string value of "Name", so the bytes under test become part of a text and the
  // quote in tail follows them directly. That quote is what cuts E2 82 short.
  const std::string head = "{\"Identifier\": \"TDWR\", \"UK English\": {\"About\": {\"Name\": \"T";
  const std::string tail = "\"}}}\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string document = head + c.bytes + tail;
    // The reference: where Windows' conversion puts its first U+FFFD (everything before
    // the sequence is ASCII, one unit a byte).
    const size_t windows = FirstReplacementFromWindows(document);
    // Checks the table against Windows before the checker is asked. A wrong entry in the table
    // stops the test here and is not taken for a fault of the checker.
    ASSERT_EQ(windows != std::wstring::npos, c.warned);
    const CheckResult r = Check(document);
    if (!c.warned) {
      EXPECT_TRUE(r.document_warnings.empty())
          << (r.document_warnings.empty() ? "" : r.document_warnings[0].text);
      EXPECT_EQ(r.verdict, standin::kClean);
      continue;
    }
    ASSERT_EQ(windows, head.size());
    ASSERT_EQ(r.document_warnings.size(), 1u);
    // The same position in two counts: the column starts at 1 and the offset at 0. Since head is
    // ASCII on a single line, its size gives both.
    EXPECT_EQ(r.document_warnings[0].where, "line 1, column " + std::to_string(head.size() + 1) +
                                                " (byte offset " + std::to_string(head.size()) +
                                                ")");
    char first[32];
    // Without the cast a byte above 0x7F would be negative where char is signed, and 0xED would
    // print as 0xFFFFFFED.
    std::snprintf(first, sizeof first, "the byte 0x%02X is not UTF-8",
                  static_cast<unsigned char>(c.bytes[0]));
    EXPECT_NE(r.document_warnings[0].text.find(first), std::string::npos)
        << r.document_warnings[0].text;
    EXPECT_EQ(r.verdict, standin::kLoadsWithWarnings);
  }
}

// Every lead byte from 0x80 up, with every continuation byte after it and a choice of
// bytes after that: the checker finds a byte that is not UTF-8 exactly where Windows'
// conversion gives U+FFFD.
TEST(CheckerUtf8Rule, AgreesWithWindowsOnEveryShortSequence) {
  // 0x80 and 0xBF are the ends of the continuation range, 0x9F and 0xA0 two neighbours inside it,
  // and 'A' stands for a byte that cannot continue a sequence.
  const unsigned char later[] = {0x80, 0x9F, 0xA0, 0xBF, 'A'};
  int disagreements = 0;
  for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
    // Runs from one below the continuation range to one above it, 66 values. With 128 lead bytes
    // and 25 endings that makes 211200 sequences, which is why they go to FindEncoding directly
    // and not through a file.
    for (unsigned second = 0x7F; second <= 0xC0; ++second) {
      for (unsigned char third : later) {
        for (unsigned char fourth : later) {
          // The letters at both ends keep the sequence away from the edges of the text. At the
          // very start, EF BB BF would be a byte-order mark and not an ordinary character.
          std::string bytes = "a";
          bytes += static_cast<char>(lead);
          bytes += static_cast<char>(second);
          bytes += static_cast<char>(third);
          bytes += static_cast<char>(fourth);
          bytes += "z";
          const bool windows = FirstReplacementFromWindows(bytes) != std::wstring::npos;
          const bool checker = standin::FindEncoding(bytes).encoding == standin::Encoding::kNotUtf8;
          // The count goes up only when the two differ, because && skips its right side otherwise.
          // The first ten differences are printed and later ones are merely counted.
          if (windows != checker && ++disagreements <= 10) {
            // The plus sign turns the unsigned char into an int, so that it prints as a number and
            // not as a character.
            ADD_FAILURE() << std::hex << "bytes " << lead << " " << second << " " << +third << " "
                          << +fourth << ": Windows " << (windows ? "replaces" : "accepts")
                          << ", the checker " << (checker ? "warns" : "accepts");
          }
        }
      }
    }
  }
  EXPECT_EQ(disagreements, 0);
}

// Sets a zero byte before or after each character: 'A' becomes 00 41 in big-endian order and 41 00
// in little-endian. This holds for ASCII, where the byte is also the value of the UTF-16 unit.
std::string Utf16(const std::string& ascii, bool big_endian) {
  std::string out;
  for (char c : ascii) {
    out += big_endian ? std::string(1, '\0') + c : std::string(1, c) + '\0';
  }
  return out;
}

TEST_F(CheckerFindings, UnicodeDocumentsAreNamedBesideTheLibrarysMessage) {
  const std::string text = SourceFile("resources/Tidewire.json");
  std::string utf32le;
  // One byte of text and three zero bytes make a little-endian UTF-32 unit; the big-endian form
  // below has the zeros in front.
  for (char c : text) utf32le += std::string(1, c) + std::string(3, '\0');
  std::string utf32be;
  for (char c : text) utf32be += std::string(3, '\0') + c;
  // The mark FF FE of UTF-16 is also the beginning of the UTF-32 mark FF FE 00 00, so the cases
  // with marks check that the longer one is recognised too. The UTF-32 marks are built with their
  // length of 4, as a string made from the bare literal would end at its first zero byte.
  const struct {
    std::string bytes;
    const char* said;
  } cases[] = {
      {"\xFF\xFE" + Utf16(text, false), "UTF-16 (little-endian), with a byte-order mark"},
      {"\xFE\xFF" + Utf16(text, true), "UTF-16 (big-endian), with a byte-order mark"},
      {Utf16(text, false), "UTF-16 (little-endian), without a byte-order mark"},
      {Utf16(text, true), "UTF-16 (big-endian), without a byte-order mark"},
      {std::string("\xFF\xFE\0\0", 4) + utf32le, "UTF-32 (little-endian), with a byte-order mark"},
      {std::string("\0\0\xFE\xFF", 4) + utf32be, "UTF-32 (big-endian), with a byte-order mark"},
      {utf32le, "UTF-32 (little-endian), without a byte-order mark"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    const CheckResult r = Check(c.bytes);
    EXPECT_EQ(r.verdict, standin::kWouldNotLoad);
    const auto shown = r.Messages();
    // One message, the library's own parse error. The checker's explanation is attached to it as
    // advice and does not appear as a message of its own.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(standin::Utf8(shown[0]->caption), "Tidewire - Error parsing JSON");
    EXPECT_EQ(shown[0]->advice,
              std::string("The document is in ") + c.said +
                  "; the library reads UTF-8 only. Save it as UTF-8 (in Notepad: Save As, "
                  "Encoding \"UTF-8\").");
    // The encoding is explained once, in the advice, and is not repeated as a warning.
    EXPECT_TRUE(r.document_warnings.empty());
  }
}

// json-parser names the line of a syntax error and always column 0; the checker finds
// the column of the byte the parse stopped at.
TEST_F(CheckerFindings, AParseErrorIsPlacedAtItsLineAndColumn) {
  // In the first case the two lines before take 2 + 21 = 23 bytes and the indent two more, giving
  // offset 25 and column 3. The quoted line is shown without that indent. In the third case the é
  // makes offset and column equal at 30, as it is two bytes but one column. Text after the closing
  // brace counts as an error, and an empty document is placed at its end.
  const struct {
    std::string document;
    const char* where;
  } cases[] = {
      {"{\n\"Identifier\": \"TDWR\"\n  \"UK English\": {}\n}\n",
       "line 3, column 3 (byte offset 25): \"UK English\": {}"},
      {"{\n\"Identifier\": \"TDWR\",\n\"A\": [1, 2,, 3]\n}",
       "line 3, column 12 (byte offset 35): \"A\": [1, 2,, 3]"},
      {"{\"Identifier\": \"T\xC3\xA9\", \"B\": [1 2]}",
       "line 1, column 30 (byte offset 30): {\"Identifier\": \"T\xC3\xA9\", \"B\": [1 2]}"},
      {"{\"Identifier\": \"TDWR\"} x",
       "line 1, column 24 (byte offset 23): {\"Identifier\": \"TDWR\"} x"},
      {"", "line 1, column 1 (byte offset 0), the end of the file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    const CheckResult r = Check(c.document);
    const auto shown = r.Messages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->where, c.where);
  }
}

// The command's output: one verdict, last, whatever --against finds.
TEST(CheckerVerdict, OneVerdictLastCoveringTheLoadAndTheComparison) {
  standin::TempFolder scratch;
  // The files differ from the reference in one respect at a time, so that a run's verdict can be
  // put down to it. The name absent.json used further down is deliberately not among the files
  // written.
  const std::wstring reference = scratch / L"Tidewire.json", empty = scratch / L"empty.json",
                     broken = scratch / L"broken.json", translation = scratch / L"Tidewire.FR.json",
                     changed = scratch / L"changed.json", menu = scratch / L"menu.json";
  const std::string english = SourceFile("resources/Tidewire.json");
  ASSERT_TRUE(standin::WriteBytes(reference, english));
  ASSERT_TRUE(standin::WriteBytes(empty, ""));
  ASSERT_TRUE(standin::WriteBytes(broken, "{\"Identifier\": "));
  ASSERT_TRUE(standin::WriteBytes(translation, SourceFile("resources/Tidewire.FR.json")));
  std::string renamed = english;
  // The 9 counts the quotes around Integer. The new name differs from the reference's and is also
  // unknown to the library, hence one place of difference and one thing to fix. If the text were
  // no longer in the document, replace would throw at npos and the test would fail here.
  renamed.replace(renamed.find("\"Integer\""), 9, "\"Entier\"");
  ASSERT_TRUE(standin::WriteBytes(changed, renamed));
  std::string ghost = english;
  // The 16 is the length of the whole menu item. The changed number is one difference in structure
  // but two things to fix: the item now names action 10, which does not exist, and action 9 has no
  // item left.
  ghost.replace(ghost.find("[9, \"SetAPIKey\"]"), 16, "[10, \"SetAPIKey\"]");
  ASSERT_TRUE(standin::WriteBytes(menu, ghost));
  // Status 0 is a match, 3 a difference in structure, 2 a document that does not load and 5 a
  // reference that cannot be used. Some verdicts are given in part, since the rest contains a path
  // or the parser's own words. The last run passes a folder as the reference.
  const struct {
    std::wstring document, against;
    DWORD status;
    const char* verdict;
  } runs[] = {
      {translation, reference, 0,
       "Verdict: clean: loads without a message; the structure is the reference's."},
      {changed, reference, 3,
       "Verdict: the structure differs from the reference's in 1 place; the document itself "
       "loads with warnings (1 to fix)."},
      {menu, reference, 3,
       "Verdict: the structure differs from the reference's in 1 place; the document itself "
       "loads with warnings (2 to fix)."},
      {broken, reference, 2,
       "Verdict: would not load: Initialize fails, so the host cannot use the object; the "
       "structure was not compared."},
      {translation, empty, 5,
       "Verdict: the reference cannot be used (the reference is empty): the structure was not "
       "compared; the document itself loads without a message."},
      {translation, broken, 5,
       "Verdict: the reference cannot be used (the reference does not parse: "},
      {translation, scratch / L"absent.json", 5,
       "Verdict: the reference cannot be used (cannot read the reference "},
      {translation, scratch.Path(), 5, "is a folder, not a description document"},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.verdict);
    // The paths are quoted because the temporary folder's own path may contain spaces.
    const HostProgram p =
        RunHost(L"check \"" + run.document + L"\" --against \"" + run.against + L"\"", scratch);
    EXPECT_EQ(p.status, run.status) << p.output;
    size_t verdicts = 0;
    // Goes on one character after the last hit; searching from the hit itself would find it again
    // and not end.
    for (size_t at = p.output.find("Verdict:"); at != std::string::npos;
         at = p.output.find("Verdict:", at + 1))
      ++verdicts;
    EXPECT_EQ(verdicts, 1u) << p.output;
    // Starts one character before the final newline, so that the newline found is the one in front
    // of the last line. For "a\nVerdict: x\n", 13 characters, the search goes back from index 11,
    // finds index 1, and the line starts at 2.
    const size_t last = p.output.rfind('\n', p.output.size() - 2);
    const std::string last_line = p.output.substr(last + 1);
    // With a start position of 0, rfind can match at the beginning alone, which makes this a test
    // for the prefix.
    EXPECT_EQ(last_line.rfind("Verdict: ", 0), 0u) << p.output;
    EXPECT_NE(last_line.find(run.verdict), std::string::npos) << p.output;
  }
}

TEST(CheckerVerdict, TheDefaultReportLeavesTheDebuggerOutputToDetails) {
  standin::TempFolder scratch;
  // TW_SOURCE_DIR is joined to its neighbours by the compiler, so it has to be defined as a string
  // literal. The quotes keep a source path with spaces together as one argument.
  const std::wstring shipped = L"\"" TW_SOURCE_DIR L"\\resources\\Tidewire.json\"";
  const HostProgram plain = RunHost(L"check " + shipped, scratch);
  EXPECT_EQ(plain.output.find("Debugger output"), std::string::npos) << plain.output;
  const HostProgram details = RunHost(L"check " + shipped + L" --details", scratch);
  // Text that reaches the debugger output, so finding it shows that --details prints the captured
  // lines and not just their heading.
  EXPECT_NE(details.output.find("CreateRunObject:   Enter your App OneSignal ID"),
            std::string::npos)
      << details.output;
  EXPECT_EQ(details.status, 0u);
  // A misspelt option must end the command with status 2 and be named; if it were ignored, the
  // user would get the short report without knowing why.
  const HostProgram unknown = RunHost(L"check " + shipped + L" --detail", scratch);
  EXPECT_EQ(unknown.status, 2u);
  EXPECT_NE(unknown.output.find("unknown option --detail"), std::string::npos) << unknown.output;
}

// `show` gives what the editor shows; the developer's view comes with --details.
TEST(CheckerVerdict, ShowGivesTheEditorsViewAndDetailsTheRecords) {
  standin::TempFolder scratch;
  const HostProgram plain = RunHost(L"show", scratch);
  const HostProgram details = RunHost(L"show --details", scratch);
  EXPECT_EQ(plain.status, 0u);
  EXPECT_EQ(details.status, 0u);
  // The indents and line ends belong to the expected text, so a change of layout fails here as
  // well. The number 25001 is the command ID of action 1, 25000 + 1.
  for (const char* editor :
       {"== Menus ==\n", "  [25001] Send Tag -> number 1\n",
        "Action 1: \"Send Tag. Key %0 and Value %1\"\n", "  parameter 1: \"Value\"\n",
        "         title: vibrate(deprecated)\n", "Name:      Tidewire\n"}) {
    EXPECT_NE(plain.output.find(editor), std::string::npos) << editor << plain.output;
  }
  // The record is that of action 1 as the host sees it, low byte first: code 1, flags 0, count 2,
  // two types of 0x2D = 45 and two reserved words of 0. That is 6 + 4 * 2 = 14 bytes, without the
  // float flags in front.
  for (const char* developer :
       {"  record: 01 00 00 00 02 00 2D 00 2D 00 00 00 00 00\n",
        "  parameter 1: type 45, \"Value\"\n", "== Run time ==\n", "Edit data: 54 bytes",
        "  [debugger] ", "(type code 1010)", "GetInfos: "}) {
    // Both directions are checked: a developer's line must be missing from the plain output and
    // present with --details.
    EXPECT_EQ(plain.output.find(developer), std::string::npos) << developer;
    EXPECT_NE(details.output.find(developer), std::string::npos) << developer << details.output;
  }
}

// ---- check-android ---------------------------------------------------------------

const char kCleanScript[] =
    "apply plugin: 'com.android.application'\r\n//AddPrePlugins\r\nandroid {\r\n}\r\n"
    "dependencies {\r\n//Googlelibs\r\n}\r\n";

// One build script and what check-android must say about it. The status is 0 without warnings, 1
// with at least one, and 2 when there is no script. The texts in said may stand anywhere in the
// output, in whatever order.
struct Project {
  const char* name;
  std::string script;  // empty: no app\build.gradle
  DWORD status;
  std::vector<const char*> said;
};

std::vector<Project> Projects() {
  // The clean script in little-endian UTF-16 with its mark. Its content would pass, so the warning
  // in that case comes from the encoding alone.
  std::string u16 = "\xFF\xFE";
  for (char c : std::string(kCleanScript)) u16 += std::string(1, c) + '\0';
  // Notes do not count as warnings, so a case with notes alone keeps status 0. Two missing markers
  // give three warnings, because two insertions depend on "//AddPrePlugins": the buildscript block
  // and the apply line. The zero byte is added as a character of its own, since a string made from
  // one literal would end there.
  return {
      {"clean",
       kCleanScript,
       0,
       {"The build will change the script so:",
        "Verdict: clean: the build will patch the script as shown."}},
      {"missing marker",
       "apply plugin: 'com.android.application'\r\n//AddPrePlugins\r\ndependencies {\r\n}\r\n",
       1,
       {"No \"//Googlelibs\" line: the build leaves out the OneSignal SDK dependency "
        "(implementation "
        "\"com.onesignal:OneSignal:[4.0.0, 4.99.99]\").",
        "Verdict: 1 warning"}},
      {"both markers missing",
       "android {\r\n}\r\n",
       1,
       {"No \"//Googlelibs\" line",
        "No \"//AddPrePlugins\" line: the build leaves out the buildscript {} block",
        "No \"//AddPrePlugins\" line: the build leaves out the line that applies",
        "Verdict: 3 warnings",
        "The next build changes no byte of the script (it writes it back with the same bytes and a "
        "new time stamp)."}},
      {"marker after plugins",
       "plugins {\n  id 'com.android.application'\n}\n//AddPrePlugins\ndependencies "
       "{\n//Googlelibs\n}\n",
       1,
       {"\"//AddPrePlugins\" (line 4, column 1) stands after the plugins {} block at line 1, "
        "column 1: the buildscript {} block that makes the OneSignal Gradle plug-in available, "
        "inserted there, makes Gradle stop with \"all buildscript {} blocks must appear before "
        "any plugins {} blocks in the script\".",
        "id \"com.onesignal.androidsdk.onesignal-gradle-plugin\"",
        "Verdict: 1 warning: the build will make these changes and Gradle will then stop with "
        "\"all buildscript {} blocks must appear before any plugins {} blocks in the script\""}},
      {"marker before plugins",
       "//AddPrePlugins\nplugins {\n  id 'com.android.application'\n}\ndependencies "
       "{\n//Googlelibs\n}\n",
       1,
       {"\"//AddPrePlugins\" (line 1, column 1) stands before the plugins {} block at line 2, "
        "column 1: the line that applies the OneSignal Gradle plug-in, inserted there, makes "
        "Gradle stop with \"only buildscript {} and other plugins {} script blocks are allowed "
        "before plugins {} blocks, no other statements are allowed\".",
        "The build will change the script so:"}},
      {"apply line there, buildscript block not, marker after plugins",
       "plugins {\n  id 'com.android.application'\n}\n"
       "apply plugin: \"com.onesignal.androidsdk.onesignal-gradle-plugin\"\n//AddPrePlugins\n"
       "dependencies {\n//Googlelibs\n}\n",
       1,
       {"stands after the plugins {} block at line 1, column 1: the buildscript {} block",
        "The script's own apply line stays as it is.", "Gradle will then stop with \"all"}},
      {"markers named in a comment above the real ones",
       "// Libraries go above the //Googlelibs line; plug-ins above //AddPrePlugins.\r\n"
       "//AddPrePlugins\r\napply plugin: 'com.android.application'\r\ndependencies {\r\n"
       "//Googlelibs\r\n}\r\n",
       0,
       {"Note: \"//Googlelibs\" at line 1, column 27 stands inside a comment or a string: the "
        "build passes over it and takes the one at line 5, column 1.",
        "+<TAB>buildscript {  [CR LF]", "Verdict: clean"}},
      {"SDK in map notation",
       "//AddPrePlugins\r\ndependencies {\r\n    implementation group: 'com.onesignal', name: "
       "'OneSignal', version: '5.1.6'\r\n//Googlelibs\r\n}\r\n",
       1,
       {"The script declares the OneSignal SDK at line 3, column 1",
        "in a form the build does not recognise: it adds a second declaration",
        "Verdict: 1 warning: the build will add a second declaration of the OneSignal SDK"}},
      {"SDK as a string in two parts",
       "//AddPrePlugins\r\ndependencies {\r\n    implementation 'com.onesignal:' + "
       "'OneSignal:5.1.6'\r\n//Googlelibs\r\n}\r\n",
       1,
       {"The script declares the OneSignal SDK at line 3, column 1"}},
      {"SDK through a version-catalog alias",
       "//AddPrePlugins\r\ndependencies {\r\n    implementation libs.onesignal.sdk\r\n"
       "//Googlelibs\r\n}\r\n",
       1,
       {"The script declares the OneSignal SDK at line 3, column 1"}},
      {"only the apply line to insert, its marker after code",
       "buildscript { dependencies { classpath "
       "'gradle.plugin.com.onesignal:onesignal-gradle-plugin:0.14.0' } }\r\n"
       "apply plugin: 'x' //AddPrePlugins\r\ndependencies {\r\n"
       "implementation 'com.onesignal:OneSignal:5.1.6'\r\n}\r\n",
       1,
       {"\"//AddPrePlugins\" (line 2, column 19) follows other code on its line"}},
      {"markers after code on their lines",
       "apply plugin: 'x' //AddPrePlugins\r\ndependencies { //Googlelibs\r\n}\r\n",
       1,
       {"\"//AddPrePlugins\" (line 1, column 19) follows other code on its line (\"apply "
        "plugin: 'x' \"): the inserted lines run on after that code.",
        "\"//Googlelibs\" (line 2, column 16) follows other code on its line",
        "Verdict: 2 warnings: the build will run its lines on after other code"}},
      {"plugins in a comment only",
       "// plugins { }\r\n//AddPrePlugins\r\ndependencies {\r\n//Googlelibs\r\n}\r\n",
       0,
       {"Verdict: clean"}},
      {"UTF-16",
       u16,
       1,
       {"The script is in UTF-16 (little-endian), with a byte-order mark: the build leaves it as "
        "it is",
        "changes no byte of the script (it does not write it)"}},
      {"zero byte",
       std::string("apply plugin: 'x'\r\n//AddPrePlugins\r\n") + '\0' +
           "dependencies {\r\n//Googlelibs\r\n}\r\n",
       1,
       {"The script holds a zero byte at line 3, column 1: the build leaves it as it is"}},
      {"already names the SDK and the plug-in",
       "//AddPrePlugins\r\napply plugin: \"com.onesignal.androidsdk.onesignal-gradle-plugin\"\r\n"
       "buildscript { dependencies { classpath "
       "\"gradle.plugin.com.onesignal:onesignal-gradle-plugin:0.14.0\" } }\r\n"
       "dependencies {\r\nimplementation 'com.onesignal:OneSignal:4.8.6'\r\n}\r\n",
       0,
       {"Note: The script already names \"com.onesignal:OneSignal\" (line 5, column 17): the build "
        "keeps it as it is",
        "Note: The script already names \"gradle.plugin.com.onesignal:onesignal-gradle-plugin\" "
        "(line 3, column 41)",
        "Note: The script already names \"com.onesignal.androidsdk.onesignal-gradle-plugin\" (line "
        "2, column 16)",
        "Verdict: clean: the script holds the OneSignal lines already."}},
      {"no script", "", 2, {"Verdict: no build script: ", "does not exist"}},
  };
}

// The diff lines of a command's output (from its "--- " line to the line before the next
// line that is no part of a hunk).
std::string DiffOf(const std::string& output) {
  const size_t start = output.find("--- ");
  // A caller that compares two diffs has to rule out the empty result first, or two outputs
  // without a diff would pass as equal.
  if (start == std::string::npos) return "";
  std::string out;
  for (size_t at = start; at < output.size();) {
    size_t end = output.find('\n', at);
    // Takes the newline into the line, so that the copied diff keeps its line ends. A last line
    // without one runs to the end of the output.
    end = end == std::string::npos ? output.size() : end + 1;
    const std::string line = output.substr(at, end - at);
    // The first character decides: the header lines begin with - or +, the hunk heads with @ and
    // unchanged lines with a space. An empty line begins with its newline and so ends the diff.
    if (line.empty() || std::string("-+ @").find(line[0]) == std::string::npos) break;
    out += line;
    at = end;
  }
  return out;
}

// The package's checker where the release unpacked it (TW_PACKAGE), else the one built.
std::wstring CheckerProgram() {
  wchar_t unpacked[MAX_PATH * 4] = {};
  const DWORD n = GetEnvironmentVariableW(L"TW_PACKAGE", unpacked, MAX_PATH * 4);
  // The call gives 0 when the variable is not set and the size it needs when the buffer is too
  // small. In both cases the path in the buffer cannot be used, and the checker that was built is
  // taken.
  if (n > 0 && n < MAX_PATH * 4)
    return std::wstring(unpacked) + L"\\Tools\\Tidewire\\tidewire-check.exe";
  return standin::FolderOf(standin::BuiltLibraryPath()) + L"\\tidewire-check.exe";
}

// The stand-in's command and the package's checker, which the release runs on its zip.
TEST(PackagedCheckerAndroid, SaysWhatTheNextBuildChangesAndWhatItLeavesOutWithoutWriting) {
  standin::TempFolder scratch;
  for (const Project& p : Projects()) {
    SCOPED_TRACE(p.name);
    standin::TempFolder project;
    // Made for the case without a script too, so that there the folder exists and just
    // build.gradle is missing.
    ASSERT_TRUE(standin::MakeFolders(project / L"app"));
    const std::wstring script = project / L"app\\build.gradle";
    if (!p.script.empty()) {
      ASSERT_TRUE(standin::WriteBytes(script, p.script));
      // An old time stamp, so that any write shows.
      HANDLE f = CreateFileW(script.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                             OPEN_EXISTING, 0, nullptr);
      FILETIME old{0xD53E8000u, 0x01C0A0B2u};
      SetFileTime(f, nullptr, nullptr, &old);
      // Closed before the programs start, so that they do not meet a handle this test still holds
      // on the script.
      CloseHandle(f);
    }
    // The two programs run one after the other on the same project and must give the same status
    // and texts. The checks for changes come after both, so a write by either one is noticed.
    for (const std::wstring& program :
         {standin::FolderOf(standin::BuiltLibraryPath()) + L"\\tidewire-host.exe",
          CheckerProgram()}) {
      SCOPED_TRACE(standin::Utf8(program));
      const HostProgram run =
          RunProgram(program, L"check-android \"" + project.Path() + L"\"", scratch);
      EXPECT_EQ(run.status, p.status) << run.output;
      for (const char* said : p.said)
        EXPECT_NE(run.output.find(said), std::string::npos) << said << "\n" << run.output;
    }
    // Nothing written: the script's bytes and time, and no other file.
    EXPECT_EQ(twtest::NamesIn(project / L"app"), p.script.empty()
                                                     ? std::vector<std::wstring>{}
                                                     : std::vector<std::wstring>{L"build.gradle"});
    if (p.script.empty()) continue;
    std::string bytes;
    ASSERT_TRUE(standin::ReadBytes(script, &bytes));
    EXPECT_EQ(bytes, p.script);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExW(script.c_str(), GetFileExInfoStandard, &data));
    // The low half is left out, which allows for a file system that stores times less finely. One
    // step of the high half is about seven minutes, and a write during the test would replace the
    // old value by a present one.
    EXPECT_EQ(data.ftLastWriteTime.dwHighDateTime, 0x01C0A0B2u);
  }
}

// The diff shown is what the library itself writes: the stand-in's android --dry-run
// runs the library's PrepareAndroidBuild on a copy of the script.
TEST(CheckAndroid, TheDiffIsWhatTheLibraryWrites) {
  standin::TempFolder scratch, project;
  ASSERT_TRUE(standin::MakeFolders(project / L"app"));
  // The second script differs where a diff could go wrong: line feeds alone, indented markers, a
  // tab and no newline at the end.
  for (const std::string& script :
       {std::string(kCleanScript),
        std::string("  //AddPrePlugins\n\tdependencies {\n    //Googlelibs\n}")}) {
    ASSERT_TRUE(standin::WriteBytes(project / L"app\\build.gradle", script));
    // check-android runs first and leaves the script as it was, so the dry run that follows starts
    // from the same bytes.
    const HostProgram check = RunHost(L"check-android \"" + project.Path() + L"\"", scratch);
    const HostProgram dry = RunHost(L"android \"" + project.Path() + L"\" --dry-run", scratch);
    // Without this the comparison below would also hold if neither command had printed a diff.
    ASSERT_FALSE(DiffOf(dry.output).empty()) << dry.output;
    EXPECT_EQ(DiffOf(check.output), DiffOf(dry.output)) << check.output << dry.output;
  }
}

TEST(CheckAndroid, APathTooLongForTheLibraryIsAWarning) {
  standin::TempFolder scratch;
  // 3 characters for the drive, 250 for the name and 17 for \app\build.gradle make the 270 of the
  // message. The limit of 259 is MAX_PATH, 260, less the terminating zero. The folder is not
  // created: the length is reported with status 1, not the missing script with status 2.
  const std::wstring folder = L"C:\\" + std::wstring(250, L'p');
  const HostProgram run = RunHost(L"check-android \"" + folder + L"\"", scratch);
  EXPECT_EQ(run.status, 1u) << run.output;
  EXPECT_NE(run.output.find("The script's path is 270 characters long, more than the 259 the "
                            "library takes: the build "
                            "changes nothing in this project."),
            std::string::npos)
      << run.output;
  const HostProgram usage = RunHost(L"check-android", scratch);
  EXPECT_EQ(usage.status, 2u);
  EXPECT_NE(usage.output.find("usage: tidewire-host check-android PROJECT_FOLDER"),
            std::string::npos)
      << usage.output;
}

// A script the build may not replace: the pre-flight says so, and the build itself (the
// library's PrepareAndroidBuild through the stand-in) indeed leaves it as it is.
TEST(CheckAndroid, AReadOnlyScriptIsAWarningAndTheBuildLeavesIt) {
  standin::TempFolder scratch, project;
  ASSERT_TRUE(standin::MakeFolders(project / L"app"));
  const std::wstring script = project / L"app\\build.gradle";
  ASSERT_TRUE(standin::WriteBytes(script, kCleanScript));
  ASSERT_TRUE(SetFileAttributesW(script.c_str(), FILE_ATTRIBUTE_READONLY));
  const HostProgram check = RunHost(L"check-android \"" + project.Path() + L"\"", scratch);
  EXPECT_EQ(check.status, 1u) << check.output;
  EXPECT_NE(check.output.find("The script is marked read-only: the build leaves it as it is"),
            std::string::npos)
      << check.output;
  // Runs without --dry-run, so the library works on the project's real script and has to fail on
  // the read-only attribute.
  const HostProgram build = RunHost(L"android \"" + project.Path() + L"\"", scratch);
  EXPECT_EQ(build.status, 1u) << build.output;
  EXPECT_NE(build.output.find("NOT changed: the library could not replace the script"),
            std::string::npos)
      << build.output;
  std::string bytes;
  ASSERT_TRUE(standin::ReadBytes(script, &bytes));
  EXPECT_EQ(bytes, kCleanScript);
  ASSERT_TRUE(SetFileAttributesW(script.c_str(), FILE_ATTRIBUTE_NORMAL));  // so the folder can go
}

}  // namespace
}  // namespace twtest
