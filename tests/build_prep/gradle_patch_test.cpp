#include "build_prep/gradle_patch.h"

#include <gtest/gtest.h>

#include "build_prep/gradle_patch_scan.h"

#include <cstring>
#include <memory>
#include <string>

#include "gradle_cases.h"
#include "host/files.h"
#include "plain_scans.h"
#include "source_file.h"

namespace tw::build {
namespace {

ScriptText TextOf(const std::string& bytes) {
  ScriptText text = ScriptText::Allocate(bytes.size());
  if (text) std::memcpy(text.Data(), bytes.data(), bytes.size());
  return text;
}

std::string Bytes(const ScriptText& text) { return std::string(text.View()); }

std::string Fixture(const char* name) {
  return tw::test::SourceFile(std::string("tests/build_prep/fixtures/") + name);
}

// ---- Whole scripts --------------------------------------------------------------------

class GradleCaseTest : public ::testing::TestWithParam<twtest::gradle::Case> {};

TEST_P(GradleCaseTest, PatchesWholeScript) {
  const twtest::gradle::Case& c = GetParam();
  ScriptText text = TextOf(c.script);
  ASSERT_TRUE(text);
  EXPECT_EQ(ApplyGradlePatches(text), c.written);
  EXPECT_EQ(Bytes(text), c.expected);
  EXPECT_EQ(text.Data()[text.Size()], '\0');
}

INSTANTIATE_TEST_SUITE_P(Scripts, GradleCaseTest, ::testing::ValuesIn(twtest::gradle::Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GradlePatchTest, GeneratedScriptPatchedOnceThenUnchanged) {
  const std::string script = Fixture("app-build.gradle");
  const std::string patched = Fixture("app-build.patched.gradle");
  ASSERT_FALSE(script.empty());
  ScriptText text = TextOf(script);
  EXPECT_TRUE(ApplyGradlePatches(text));
  EXPECT_EQ(Bytes(text), patched);
  EXPECT_FALSE(ApplyGradlePatches(text));
  EXPECT_EQ(Bytes(text), patched);
}

// Scripts made at random from the markers, the presence tests and pieces of them
// are patched exactly as a plain rewrite, patch after patch, would patch them.
TEST(GradlePatchTest, SameAsRewritingPatchByPatch) {
  std::vector<std::string> parts = {"//Googlelibs", "//AddPrePlugins", "\r\n", "  ", "com.",
                                    "//",           "gradle",          "x"};
  for (const GradlePatch& p : kGradlePatches) {
    parts.emplace_back(p.presence_test);
    parts.emplace_back(p.presence_test.substr(0, p.presence_test.size() / 2));
    parts.emplace_back(p.presence_test.substr(p.presence_test.size() / 2));
  }
  uint32_t seed = 12345;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  for (int round = 0; round < 3000; ++round) {
    std::string script;
    for (uint32_t n = next() % 12; n > 0; --n) script += parts[next() % parts.size()];

    std::string expected = script;
    bool expected_changed = false;
    for (const GradlePatch& p : kGradlePatches) {
      if (expected.find(p.presence_test) != std::string::npos) continue;
      expected_changed = true;
      char line[kLineBufferSize];
      const size_t length = FormatInsert(p, line);
      const size_t at = FindMarkerComment(expected, p.marker);
      if (at != std::string::npos) expected.insert(at, line, length);
    }
    ScriptText text = TextOf(script);
    ASSERT_EQ(ApplyGradlePatches(text), expected_changed) << script;
    ASSERT_EQ(Bytes(text), expected) << script;
    ASSERT_EQ(text.Data()[text.Size()], '\0');
  }
}

// ---- Pieces -----------------------------------------------------------------------------

TEST(GradlePatchTest, InsertBeforeMarkerKeepsOrReplacesTheBlock) {
  // Missing marker: the very same block comes back.
  ScriptText text = TextOf("abc");
  const char* block = text.Data();
  text = InsertBeforeMarker(std::move(text), "//M", "x");
  EXPECT_EQ(text.Data(), block);
  EXPECT_EQ(Bytes(text), "abc");

  struct Row {
    const char* script;
    const char* expected;
  };
  const Row rows[] = {
      {"//M", "x\r\n//M"},                        // marker is the whole text
      {"ab//M", "abx\r\n//M"},                    // marker at the very end
      {"//M//M", "x\r\n//M//M"},                  // first occurrence only
      {"a\r\n  //M\r\n", "a\r\n  x\r\n//M\r\n"},  // indentation stays in front
  };
  for (const Row& row : rows) {
    ScriptText t = InsertBeforeMarker(TextOf(row.script), "//M", "x\r\n");
    EXPECT_EQ(Bytes(t), row.expected) << row.script;
    EXPECT_EQ(t.Data()[t.Size()], '\0') << row.script;
  }
}

// The first marker is found wherever it falls, after near misses that share its first
// or its last byte (on lines of their own, since a marker after a comment's "//" is no
// marker), and up to the text's very end.
TEST(GradlePatchTest, InsertBeforeMarkerFindsTheFirstMarkerAnywhere) {
  for (size_t pad = 0; pad <= 40; ++pad) {
    for (const char* misses : {"", "//X\n//m\nx /M\n//\n", "x /M\nx //m\n"}) {
      const std::string head = std::string(pad, '.') + misses;
      for (const char* tail : {"", "//M", " tail"}) {
        ScriptText t = InsertBeforeMarker(TextOf(head + "//M" + tail), "//M", "x");
        EXPECT_EQ(Bytes(t), head + "x//M" + tail) << head << "|" << tail;
      }
      ScriptText none = InsertBeforeMarker(TextOf(head + "//"), "//M", "x");
      EXPECT_EQ(Bytes(none), head + "//");
    }
  }
}

// A marker counts only where it begins a comment of its own: an occurrence inside a
// comment that began before it, or inside a string, is passed over, and the insert goes
// in front of the first one that is not; with none, the patch is left out. What counts
// as a comment or a string here is held to Groovy's own parser by the Groovy judge test.
TEST(GradlePatchTest, AMarkerInsideACommentOrAStringIsPassedOver) {
  struct Row {
    const char* name;
    std::string script;
    size_t marker;  // which occurrence of "//M" takes the insert (0 = first), or npos
  };
  const size_t kNone = std::string::npos;
  const Row rows[] = {
      {"own line", "a\n//M\n", 0},
      {"indented", "a\n\t  //M\n", 0},
      {"after code on its line", "foo() //M\n", 0},
      {"named in a line comment", "// see the //M line\n//M\n", 1},
      {"named in a line comment, CR LF", "// see //M\r\n//M\r\n", 1},
      {"second // on its line", "//M //M\n", 0},
      {"inside an open block comment", "/* the //M\nline */\n//M\n", 1},
      {"after a closed block comment", "/* x */ //M\n", 0},
      {"block comment's end in a line comment", "// */ //M\n//M\n", 1},
      {"block comment never closed", "/* //M\n//M\n", kNone},
      {"only in comments", "// //M\n/* //M */\n", kNone},
      {"a // in a double-quoted string", "url \"http://x\" //M\n", 0},
      {"a // in a single-quoted string", "url 'http://x' //M\n", 0},
      {"a comment's quote does not open a string", "// it's\n//M\n", 0},
      {"marker inside a string", "s = \"//M\"\n//M\n", 1},
      {"marker inside a triple-quoted string", "s = '''\n//M\n'''\n//M\n", 1},
      {"triple double quotes with an interpolation", "s = \"\"\"${ \"}\" }\n//M\"\"\"\n//M\n", 1},
      {"escaped quote", "s = \"a\\\" //M\"\n//M\n", 1},
      {"unclosed string ends at its line", "s = \"abc\n//M\n", 0},
      {"interpolation holding a string", "s = \"${ x ? \"//M\" : '' } //M\"\n//M\n", 2},
      {"slashy string", "p = /a\\/\\/M/ //M\n", 0},
      {"slashy string holding the marker", "p = ~/ //M/\n//M\n", 1},
      {"division is no slashy string", "x = a / b //M\n", 0},
      {"division after a bracket", "x = (a) / 2 //M\n", 0},
      {"dollar-slashy string", "p = $/ //M /$\n//M\n", 1},
      {"dollar-slashy escapes", "p = $/ $/ //M $$ /$ //M\n", 1},
      {"shebang line", "#!/usr/bin/env groovy //M\n//M\n", 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    size_t expected = kNone;
    for (size_t at = row.script.find("//M"), k = 0; at != std::string::npos;
         at = row.script.find("//M", at + 1), ++k) {
      if (k == row.marker) expected = at;
    }
    ASSERT_TRUE(row.marker == kNone || expected != kNone);
    EXPECT_EQ(FindMarkerComment(row.script, "//M"), expected) << row.script;
    std::string want = row.script;
    if (expected != kNone) want.insert(expected, "x\r\n");
    EXPECT_EQ(Bytes(InsertBeforeMarker(TextOf(row.script), "//M", "x\r\n")), want);
  }
}

// Through the whole patch: the comment line a user writes above the real markers no
// longer takes the SDK line (which would comment out what follows), and a script whose
// markers all stand in comments or strings is written back unchanged.
TEST(GradlePatchTest, ThePatchPassesOverMarkersNamedInComments) {
  const std::string note =
      "// Libraries go above the //Googlelibs line; plug-ins above //AddPrePlugins.\r\n";
  const std::string head = "//AddPrePlugins\r\napply plugin: 'com.android.application'\r\n";
  const std::string deps = "dependencies {\r\n    //Googlelibs\r\n}\r\n";
  const std::string patched = twtest::gradle::kBuildscript + twtest::gradle::kApply + head +
                              "dependencies {\r\n    " + twtest::gradle::kDependency +
                              "//Googlelibs\r\n}\r\n";
  ScriptText text = TextOf(note + head + deps);
  EXPECT_TRUE(ApplyGradlePatches(text));
  EXPECT_EQ(Bytes(text), note + patched);

  const std::string only_named = "/* //AddPrePlugins\r\n */ x = \"//Googlelibs\"\r\n";
  ScriptText named = TextOf(only_named);
  EXPECT_TRUE(ApplyGradlePatches(named));
  EXPECT_EQ(Bytes(named), only_named);
}

// An insert in front of one marker must not change how the rest of the script reads:
// were a string after it to read otherwise (a "/" at a line's start taken for division
// behind the insert's closing quote), a second build would find a marker the first
// passed over and patch the script again.
TEST(GradlePatchTest, AnInsertDoesNotChangeHowTheRestReads) {
  const std::string scripts[] = {
      "x = //AddPrePlugins\n/ //Googlelibs\n/\n",
      "x = //AddPrePlugins\r\n$/ //Googlelibs /$\r\n",
      "x = 1 + //AddPrePlugins\n/ a //Googlelibs /\n//Googlelibs\n",
      // Found by the Gradle fuzz target.
      std::string("*g\026dle-//AddPrePluginsg\377\377V\320\320\276VVt/\n \r\n $/,/\n \r\n $/,/\r"
                  "\032\231*/A//Googlelibs\336dPrePlugins\n \r\n $/*ggAddPrePluginsg"),
  };
  for (const std::string& script : scripts) {
    ScriptText text = TextOf(script);
    ApplyGradlePatches(text);
    const std::string once = Bytes(text);
    std::string plain = script;
    reference::ApplyGradlePatches(&plain);
    EXPECT_EQ(once, plain) << script;
    ApplyGradlePatches(text);
    EXPECT_EQ(Bytes(text), once) << script;
  }
}

// The search tries sixteen starts at once: among several candidates in one window
// that share the needle's first and last bytes, anywhere up to the text's last byte,
// it finds the first whole match that the plain search finds. Texts are read from a
// block of exactly their size.
TEST(GradlePatchTest, FindFirstFindsWhatThePlainSearchFinds) {
  const std::string needles[] = {
      "a", "ab", "aXa", "a/b/a", "//AddPrePlugins", "com.onesignal:OneSignal"};
  uint32_t seed = 777;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  for (const std::string& needle : needles) {
    // The needle with a middle byte changed: same first and last byte, no match.
    std::string near_miss = needle;
    if (near_miss.size() > 2) near_miss[near_miss.size() / 2] = '#';
    const std::string pieces[] = {needle, near_miss, near_miss, "a", "b", "X", "/", "  ", "\r\n"};
    for (int round = 0; round < 400; ++round) {
      std::string text;
      const size_t target = next() % 90;
      while (text.size() < target) text += pieces[next() % std::size(pieces)];
      const std::unique_ptr<char[]> exact(new char[text.size()]);
      std::memcpy(exact.get(), text.data(), text.size());
      const std::string_view view(exact.get(), text.size());
      ASSERT_EQ(FindFirst(view, needle), reference::Find(view, needle)) << needle << " in " << text;
    }
  }
}

TEST(GradlePatchTest, FormatInsertRefusesWhatDoesNotFitTheLineBuffer) {
  const std::string long_template = std::string(kLineBufferSize - 2, 'a') + "%s";
  char line[kLineBufferSize];
  // 1022 bytes, the argument's 2 and the terminator: one byte too many.
  EXPECT_EQ(FormatInsert({"", long_template, "bb", ""}, line), 0u);
  EXPECT_EQ(line[0], '\0');
  EXPECT_EQ(FormatInsert({"", long_template, "b", ""}, line), kLineBufferSize - 1);
  EXPECT_EQ(std::string(line), std::string(kLineBufferSize - 2, 'a') + "b");
}

TEST(GradlePatchTest, BuildScriptPath) {
  const std::u16string kScript = u"app\\build.gradle";
  // Folder lengths chosen so that the path needs 259 or 260 characters.
  const std::u16string fits(242, u'f');
  const std::u16string too_long(243, u'f');
  struct Row {
    std::u16string folder;
    std::u16string expected;  // empty: refused
  };
  const Row rows[] = {
      {u"C:\\p", u"C:\\p\\" + kScript},
      {u"C:\\p\\", u"C:\\p\\" + kScript},
      {u"C:\\p/", u"C:\\p/\\" + kScript},  // only a backslash counts as separator
      {u"", u""},
      {fits, fits + u"\\" + kScript},
      {too_long, u""},
      {too_long.substr(1) + u"\\", too_long.substr(1) + u"\\" + kScript},
      {too_long + u"\\", u""},
  };
  for (const Row& row : rows) {
    char16_t path[kPathCapacity + 8];
    std::fill(std::begin(path), std::end(path), u'#');
    EXPECT_EQ(GetBuildGradlePath(row.folder.c_str(), path), !row.expected.empty())
        << row.folder.size();
    EXPECT_EQ(std::u16string(path), row.expected) << row.folder.size();
    // Nothing written past the 260 characters.
    for (size_t i = kPathCapacity; i < std::size(path); ++i) EXPECT_EQ(path[i], u'#');
  }
  char16_t path[kPathCapacity] = {u'#'};
  EXPECT_FALSE(GetBuildGradlePath(nullptr, path));
  EXPECT_EQ(path[0], u'\0');
}

}  // namespace
}  // namespace tw::build
