// The French and Japanese editions as a user meets them: the stand-in plays a host of
// that language (tidewire-host --host-language) and loads the library from a folder laid
// out as the package's Extensions/Unicode folder, the shipped translations beside it.
// Every text the editor shows comes from the edition's document; everything else (ACE
// records, command IDs, property types, run infos) is the English host's.
#include <windows.h>

#include <memory>
#include <string>

#include "document/document.h"
#include "document/parse.h"
#include "host_program.h"
#include "json_path.h"
#include "library_test.h"

namespace twtest {
namespace {

namespace doc = tw::doc;

// Parses a description file with the library's own parser and hands it back with
// tw::FreeDescription as its deleter. A failed read or parse is recorded but does not stop the
// test, because a function that returns a value cannot use ASSERT. The result may therefore be
// null, and callers assert on it before they dereference it.
JsonTree ParseDocument(const std::wstring& path) {
  std::string bytes;
  EXPECT_TRUE(standin::ReadBytes(path, &bytes)) << standin::Utf8(path);
  std::string error;
  JsonTree tree(tw::ParseDescription(bytes.data(), bytes.size(), &error), tw::FreeDescription);
  EXPECT_NE(tree, nullptr) << error;
  return tree;
}

// Writes the value at path as compact text, calling itself for each element or member, so that
// whole subtrees can be compared as strings. Members keep their stored order, so two objects match
// only if their order matches too. Quotes inside strings are not escaped: the result is for
// comparing and for failure messages, not for parsing again.
std::string Json(const doc::Value& root, const std::string& path) {
  const doc::Value& v = At(root, path);
  if (doc::IsString(v)) {
    std::string quoted(1, '"');
    quoted += doc::Text(v);
    quoted.push_back('"');
    return quoted;
  }
  if (doc::IsInteger(v)) return std::to_string(doc::Integer(v));
  if (doc::IsBoolean(v)) return doc::Truth(v) ? "true" : "false";
  if (doc::IsNull(v)) return "null";
  // Whatever is no string, integer, boolean or null is walked as an array or an object. An array
  // holding 1 and "x" gives [1,"x"], and an object with that array as member a gives
  // {"a":[1,"x"]}.
  std::string out = doc::IsArray(v) ? "[" : "{";
  for (uint32_t i = 0; i < doc::Count(v); ++i) {
    const std::string step = doc::IsArray(v) ? std::to_string(i) : doc::MemberName(v, i);
    if (i > 0) out.push_back(',');
    if (!doc::IsArray(v)) out.append(step).push_back(':');
    // The step is looked up as a path relative to v, not to the first root, so it is just the
    // index or the member name.
    out += Json(v, step);
  }
  return out + (doc::IsArray(v) ? "]" : "}");
}

// Lays out a new package folder for each test, holding the built library and the two translations.
// The English document is not copied there. A fatal failure in SetUp keeps the test body from
// running on a half-made package.
class EditionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    editor_ = package_ / L"Extensions";
    ASSERT_TRUE(standin::MakeFolders(editor_ + L"\\Unicode"));
    editor_ += L"\\Unicode";
    ASSERT_TRUE(CopyFileW(standin::BuiltLibraryPath().c_str(),
                          (editor_ + L"\\Tidewire.mfx").c_str(), FALSE));
    for (const wchar_t* name : {L"Tidewire.FR.json", L"Tidewire.JP.json"}) {
      ASSERT_TRUE(CopyFileW((resources_ + name).c_str(), (editor_ + L"\\" + name).c_str(), FALSE));
    }
  }

  // Runs the host's show command with the options in front of it and returns all its output. A
  // non-zero exit status is recorded without stopping, so callers still check that the output
  // parses.
  std::string View(const std::wstring& options) {
    const HostProgram p = RunHost(options + L" show --json", scratch_);
    EXPECT_EQ(p.status, 0u) << p.output;
    return p.output;
  }
  // The quotes keep the path one argument if the temporary folder's name has spaces.
  std::wstring PackageLibrary() const { return L"--library \"" + editor_ + L"\\Tidewire.mfx\""; }

  // Ends in a backslash, so file names are appended directly; editor_ does not, so its users add
  // one.
  const std::wstring resources_ = std::wstring(TW_SOURCE_DIR L"\\resources\\");
  standin::TempFolder package_, scratch_;
  std::wstring editor_;
};

TEST_F(EditionsTest, TheEnglishHostsViewIsUnchangedByTheTranslationsBesideTheLibrary) {
  // The baseline names neither a library nor a language. The next two runs must match it to the
  // byte, so naming EN must change nothing either.
  const std::string plain = View(L"");
  EXPECT_EQ(View(PackageLibrary()), plain);
  EXPECT_EQ(View(PackageLibrary() + L" --host-language EN"), plain);
  // The English host reads its embedded document: no file to ship with a build.
  JsonTree tree = ParseJson(plain);
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(Json(*tree, "about/dependencies"), "[]");
}

// Compares three sources: v is what the host shows, en is the English host's view, and d is the
// edition's document. Equality with d shows where a text came from; a difference from en shows
// that it was really translated.
TEST_F(EditionsTest, FrenchAndJapaneseHostsShowTheirEditionsTexts) {
  JsonTree english_tree = ParseJson(View(PackageLibrary()));
  ASSERT_NE(english_tree, nullptr);
  const doc::Value& en = *english_tree;
  JsonTree english_doc = ParseDocument(resources_ + L"Tidewire.json");
  ASSERT_NE(english_doc, nullptr);
  // Needed only for the edit data size at the end, where the two default texts' lengths are
  // compared.
  const std::string en_default = Text(*english_doc, "UK English/Properties/0/DefaultState");

  const struct {
    const wchar_t* code;
    const wchar_t* document;
    // The document's top-level member that holds the edition's texts, and also the label in
    // failure traces.
    const char* language;
  } editions[] = {{L"FR", L"Tidewire.FR.json", "Français"}, {L"JP", L"Tidewire.JP.json", "日本語"}};
  for (const auto& edition : editions) {
    SCOPED_TRACE(edition.language);
    JsonTree view_tree = ParseJson(View(PackageLibrary() + L" --host-language " + edition.code));
    JsonTree doc_tree = ParseDocument(resources_ + edition.document);
    ASSERT_NE(view_tree, nullptr);
    ASSERT_NE(doc_tree, nullptr);
    const doc::Value& v = *view_tree;
    const doc::Value& d = At(*doc_tree, edition.language);
    // All later lookups in the document start from d, so a missing language member has to stop the
    // test here.
    ASSERT_TRUE(doc::IsObject(d));

    EXPECT_EQ(doc::Count(At(v, "messages")), 0u) << Json(v, "messages");
    // A built application ships the document this host read.
    EXPECT_EQ(Json(v, "about/dependencies"), "[\"" + standin::Utf8(edition.document) + "\"]");
    EXPECT_EQ(doc::Integer(At(v, "initialize")), 0);
    for (const char* key : {"name", "author", "copyright", "comment", "url", "help_file"}) {
      // Maps a view key to its document key: help_file becomes Help, url becomes URL, and the
      // others get a capital first letter, as name becomes Name. The std::string makes the
      // comparison one of contents, not of pointers.
      std::string doc_key = key == std::string("help_file") ? "Help"
                            : key == std::string("url")     ? "URL"
                                                            : key;
      doc_key[0] = static_cast<char>(std::toupper(doc_key[0]));
      EXPECT_EQ(Text(v, std::string("about/") + key), Text(d, "About/" + doc_key)) << key;
    }
    // The name and url are left out, so an edition may share them with the English one.
    for (const char* key : {"author", "copyright", "comment", "help_file"}) {
      EXPECT_NE(Text(v, std::string("about/") + key), Text(en, std::string("about/") + key)) << key;
    }

    // Menus: the same command IDs and numbers, the edition's texts.
    const struct {
      const char* view;
      const char* document;
    } menus[] = {
        {"action", "ActionMenu"}, {"condition", "ConditionMenu"}, {"expression", "ExpressionMenu"}};
    for (const auto& m : menus) {
      const std::string path = std::string("menus/") + m.view;
      // Equal counts are asserted first because the loop uses the same index in both views.
      ASSERT_EQ(doc::Count(At(v, path)), doc::Count(At(en, path)));
      for (uint32_t i = 0; i < doc::Count(At(v, path)); ++i) {
        const std::string item = path + "/" + std::to_string(i);
        EXPECT_EQ(Json(v, item + "/command_id"), Json(en, item + "/command_id"));
        EXPECT_EQ(Json(v, item + "/number"), Json(en, item + "/number"));
        // A menu entry's text is element 1 of its document entry: menus/action/0/text is held
        // against ActionMenu/0/1.
        EXPECT_EQ(Text(v, item + "/text"),
                  Text(d, std::string(m.document) + "/" + std::to_string(i) + "/1"));
        EXPECT_NE(Text(v, item + "/text"), Text(en, item + "/text")) << item;
      }
    }

    // ACEs: identical records and parameter types; the edition's texts and titles.
    const struct {
      const char* view;
      const char* document;
    } kinds[] = {
        {"actions", "Actions"}, {"conditions", "Conditions"}, {"expressions", "Expressions"}};
    for (const auto& k : kinds) {
      ASSERT_EQ(doc::Count(At(v, k.view)), doc::Count(At(en, k.view)));
      for (uint32_t i = 0; i < doc::Count(At(v, k.view)); ++i) {
        const std::string ace = std::string(k.view) + "/" + std::to_string(i);
        const std::string source = std::string(k.document) + "/" + std::to_string(i);
        EXPECT_EQ(Json(v, ace + "/record"), Json(en, ace + "/record")) << ace;
        EXPECT_EQ(Text(v, ace + "/text"), Text(d, source + "/Title")) << ace;
        // Expression texts must match the document but may equal the English ones; only the
        // keyword is held to the English view.
        if (k.view == std::string("expressions")) {
          // What users type stays the same in every edition.
          EXPECT_EQ(Text(v, ace + "/keyword"), Text(en, ace + "/keyword"));
        } else {
          EXPECT_NE(Text(v, ace + "/text"), Text(en, ace + "/text")) << ace;
        }
        const uint32_t parameters = doc::Count(At(v, ace + "/parameters"));
        ASSERT_EQ(parameters, doc::Count(At(en, ace + "/parameters")));
        for (uint32_t p = 0; p < parameters; ++p) {
          const std::string param = ace + "/parameters/" + std::to_string(p);
          EXPECT_EQ(Json(v, param + "/type"), Json(en, param + "/type"));
          EXPECT_EQ(Text(v, param + "/title"),
                    Text(d, source + "/Parameters/" + std::to_string(p) + "/1"));
          EXPECT_NE(Text(v, param + "/title"), Text(en, param + "/title")) << param;
        }
      }
    }

    // Properties: the same IDs, types and options; the edition's title, help line and
    // default text.
    ASSERT_EQ(doc::Count(At(v, "properties")), doc::Count(At(en, "properties")));
    for (uint32_t i = 0; i < doc::Count(At(v, "properties")); ++i) {
      const std::string prop = "properties/" + std::to_string(i);
      const std::string source = "Properties/" + std::to_string(i);
      for (const char* same :
           {"id", "type_code", "type", "options", "create_parameter", "checked"}) {
        EXPECT_EQ(Json(v, prop + "/" + same), Json(en, prop + "/" + same)) << prop << " " << same;
      }
      EXPECT_EQ(Text(v, prop + "/title"), Text(d, source + "/Title"));
      EXPECT_EQ(Text(v, prop + "/info"), Text(d, source + "/Info"));
      EXPECT_NE(Text(v, prop + "/title"), Text(en, prop + "/title"));
      EXPECT_NE(Text(v, prop + "/info"), Text(en, prop + "/info"));
      // Only properties whose document entry has a text default are checked here.
      if (doc::IsString(At(d, source + "/DefaultState"))) {
        EXPECT_EQ(Text(v, prop + "/default_value"), Text(d, source + "/DefaultState"));
        EXPECT_NE(Text(v, prop + "/default_value"), Text(en, prop + "/default_value"));
      }
    }

    // Run infos: the English host's, but for the edit data, which holds the default
    // text of the first property and so grows or shrinks with its translation.
    const std::string default_text = Text(d, "Properties/0/DefaultState");
    for (const char* same : {"conditions", "actions", "expressions", "flags", "priority",
                             "preferences", "identifier", "version"}) {
      EXPECT_EQ(Json(v, std::string("run_infos/") + same),
                Json(en, std::string("run_infos/") + same))
          << same;
    }
    // The size must change by exactly the difference in bytes: a default text 4 bytes longer than
    // the English one makes the edit data 4 bytes larger. The casts to signed keep a shorter
    // translation from wrapping around.
    EXPECT_EQ(doc::Integer(At(v, "run_infos/edit_data_size")) -
                  doc::Integer(At(en, "run_infos/edit_data_size")),
              static_cast<int64_t>(default_text.size()) - static_cast<int64_t>(en_default.size()));
    EXPECT_EQ(Json(v, "run_time"), Json(en, "run_time"));
  }
}

// Calls RunHost directly, since View expects exit status 0. The message must list the accepted
// codes and repeat the refused one.
TEST_F(EditionsTest, AnUnknownHostLanguageIsRefused) {
  const HostProgram p = RunHost(L"--host-language DE show", scratch_);
  EXPECT_EQ(p.status, 2u);
  EXPECT_NE(p.output.find("--host-language takes EN, FR or JP, not DE"), std::string::npos)
      << p.output;
}

}  // namespace
}  // namespace twtest
