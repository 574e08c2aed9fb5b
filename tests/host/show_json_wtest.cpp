// tidewire-host show --json: the editor's view as one JSON document that another
// tool can read, checked with json-parser against what the library hands the host.
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>

#include "document/document.h"
#include "host_program.h"
#include "json_path.h"
#include "library_test.h"

namespace twtest {
namespace {

namespace doc = tw::doc;

// At walks the path one segment at a time: names pick members and digits pick array entries from
// 0, so "menus/action/3/number" is the number of the fourth action entry. The root may also be a
// part of the document, as with the submenu entries further down.
int64_t Number(const doc::Value& root, const std::string& path) {
  return doc::Integer(At(root, path));
}

TEST(ShowJsonTest, CarriesTheEditorsViewOfTheShippedDocument) {
  standin::TempFolder scratch;
  const HostProgram p = RunHost(L"show --json", scratch);
  // Fatal checks, since everything after them depends on a parsed tree: dereferencing a null one
  // would crash the test program instead of failing this test.
  ASSERT_EQ(p.status, 0u) << p.output;
  JsonTree tree = ParseJson(p.output);
  ASSERT_NE(tree, nullptr);
  // Refers into the tree, which must therefore outlive every check below.
  const doc::Value& root = *tree;

  EXPECT_EQ(Number(root, "initialize"), 0);
  EXPECT_EQ(Text(root, "about/name"), "Tidewire");
  EXPECT_EQ(Text(root, "about/comment"), "Push using OneSignal service");
  EXPECT_EQ(Text(root, "about/help_file"), "Help/onesignal.chm");
  EXPECT_EQ(doc::Count(At(root, "about/dependencies")), 0u);

  EXPECT_EQ(Number(root, "icon/width"), 32);
  EXPECT_EQ(Number(root, "icon/height"), 32);

  ASSERT_EQ(doc::Count(At(root, "menus/action")), 10u);
  // The command ID is 25000 plus the action's number: 25003 goes with number 3 here, and 25000
  // with number 0 in the submenu test.
  EXPECT_EQ(Number(root, "menus/action/3/command_id"), 25003);
  EXPECT_EQ(Text(root, "menus/action/3/text"), "Delete Tag");
  EXPECT_EQ(Number(root, "menus/action/3/number"), 3);
  EXPECT_EQ(Number(root, "menus/expression/2/command_id"), 27002);
  EXPECT_EQ(Text(root, "menus/condition/1/text"), "On Push Received");

  ASSERT_EQ(doc::Count(At(root, "actions")), 10u);
  EXPECT_EQ(Text(root, "actions/1/text"), "Send Tag. Key %0 and Value %1");
  EXPECT_EQ(Number(root, "actions/1/record/param_count"), 2);
  // Read as little-endian 16-bit words, the third (02 00) is the parameter count 2, and the next
  // two (2D 00) are 45, the type code that the parameter list gives.
  EXPECT_EQ(Text(root, "actions/1/record/bytes"), "01 00 00 00 02 00 2D 00 2D 00 00 00 00 00");
  EXPECT_EQ(Number(root, "actions/1/parameters/1/type"), 45);
  EXPECT_EQ(Text(root, "actions/1/parameters/1/title"), "Value");
  EXPECT_EQ(Number(root, "actions/0/parameters/0/type"), 22);
  EXPECT_EQ(Number(root, "conditions/0/record/flags"), 0);
  ASSERT_EQ(doc::Count(At(root, "expressions")), 4u);
  EXPECT_EQ(Text(root, "expressions/2/keyword"), "PushID$(");
  EXPECT_EQ(Number(root, "expressions/2/record/flags"), 1);

  ASSERT_EQ(doc::Count(At(root, "properties")), 3u);
  // Property IDs start at 0x80000, so the first property has exactly that value.
  EXPECT_EQ(Number(root, "properties/0/id"), 0x80000);
  EXPECT_EQ(Number(root, "properties/0/type_code"), 1005);
  EXPECT_EQ(Text(root, "properties/0/title"), "appId(deprecated)");
  // The space at the end belongs to the default text and must survive the output.
  EXPECT_EQ(Text(root, "properties/0/default_value"), "Enter your App OneSignal ID ");
  EXPECT_EQ(Number(root, "properties/0/create_parameter/max_length"), 0);
  // Null means that the property has no check box at all, which is different from false, an
  // unchecked one.
  EXPECT_TRUE(doc::IsNull(At(root, "properties/0/checked")));
  EXPECT_EQ(Text(root, "properties/1/option_names/0"), "check box");
  EXPECT_TRUE(doc::Truth(At(root, "properties/2/checked")));
  EXPECT_EQ(Number(root, "edit_data/block_size"), 54);

  EXPECT_EQ(Text(root, "run_infos/identifier"), "TDWR");
  EXPECT_EQ(Number(root, "run_infos/actions"), 10);
  // The same 54 bytes as edit_data/block_size above: the size told to the host and the block
  // really made must agree.
  EXPECT_EQ(Number(root, "run_infos/edit_data_size"), 54);
  EXPECT_EQ(doc::Count(At(root, "run_time/expressions")), 4u);

  EXPECT_EQ(doc::Count(At(root, "messages")), 0u);
  EXPECT_EQ(Text(root, "debug_output/0/line"), "Converted UTF8 To Wide: [");
}

// Nested menus, greyed items, texts that need escaping and the library's messages.
TEST(ShowJsonTest, CarriesSubmenusEscapedTextsAndMessages) {
  standin::TempFolder folder;
  ASSERT_TRUE(standin::WriteBytes(folder / L"Tidewire.json", R"({
    "Identifier": "TDWR",
    "UK English": {
      "About": {"Name": "Quote \" and \\ and tab\t"},
      "ActionMenu": [["Tags", [0, "Send"], "Separator", [1, "Delete", true]]],
      "Actions": [{"Title": "Send"}, {"Title": "Delete", "Parameters": [["Nope", "x"]]}],
      "Properties": [{"Type": "Combo Box", "Title": "c", "Items": ["a", "b"], "DefaultState": "B"}]
    }
  })"));
  // The copy takes the base name of the document above, so the library reads that one and not the
  // shipped one.
  ASSERT_TRUE(
      CopyFileW(standin::BuiltLibraryPath().c_str(), (folder / L"Tidewire.mfx").c_str(), FALSE));
  standin::TempFolder scratch;
  const HostProgram p =
      RunHost(L"--library \"" + (folder / L"Tidewire.mfx") + L"\" show --json", scratch);
  ASSERT_EQ(p.status, 0u) << p.output;
  JsonTree tree = ParseJson(p.output);
  ASSERT_NE(tree, nullptr);
  const doc::Value& root = *tree;

  // The raw string put the JSON escapes into the file as written. The text is compared after
  // parsing, so the output must have escaped the quote, the backslash and the tab again.
  EXPECT_EQ(Text(root, "about/name"), "Quote \" and \\ and tab\t");
  ASSERT_EQ(doc::Count(At(root, "menus/action")), 1u);
  EXPECT_EQ(Text(root, "menus/action/0/submenu"), "Tags");
  const doc::Value& entries = At(root, "menus/action/0/entries");
  // The separator takes a position of its own, so Delete, action number 1, is entry 2. Its third
  // value, true, is what greys it.
  ASSERT_EQ(doc::Count(entries), 3u);
  EXPECT_EQ(Number(entries, "0/command_id"), 25000);
  EXPECT_FALSE(doc::Truth(At(entries, "0/greyed")));
  EXPECT_TRUE(doc::Truth(At(entries, "1/separator")));
  EXPECT_EQ(Text(entries, "2/text"), "Delete");
  EXPECT_TRUE(doc::Truth(At(entries, "2/greyed")));
  // The document gives no condition menu; the output must still hold an empty array, so that a
  // reader can loop over it without a special case.
  EXPECT_TRUE(doc::IsArray(At(root, "menus/condition")));
  EXPECT_EQ(doc::Count(At(root, "menus/condition")), 0u);

  // "Nope" names no parameter type, so the code falls back to 0 and the parameter stays in the
  // list; the single message checked below reports it.
  EXPECT_EQ(Number(root, "actions/1/parameters/0/type"), 0);
  EXPECT_EQ(Text(root, "properties/0/create_parameter/items/1"), "b");
  // The default state "B" matches item "b" regardless of case and is given as its position from 0,
  // hence 1.
  EXPECT_EQ(Number(root, "properties/0/default_value"), 1);

  ASSERT_EQ(doc::Count(At(root, "messages")), 1u);
  EXPECT_EQ(Text(root, "messages/0/section"), "Initialisation");
  EXPECT_EQ(Text(root, "messages/0/caption"), "Mosskit - Error");
  EXPECT_EQ(Text(root, "messages/0/text"),
            "Error reading Parameter type \"Nope\"; text did not match anything.");
}

TEST(ShowJsonTest, TheTextReportStaysText) {
  standin::TempFolder scratch;
  const HostProgram p = RunHost(L"show", scratch);
  EXPECT_EQ(p.status, 0u);
  // Searching backwards from position 0 can only match at the very start, so this checks that the
  // report begins with the heading.
  EXPECT_EQ(p.output.rfind("== Host surface library ==\n", 0), 0u) << p.output;
  EXPECT_NE(p.output.find("  [25003] Delete Tag -> number 3\n"), std::string::npos);
  const HostProgram wrong = RunHost(L"show --yaml", scratch);
  EXPECT_EQ(wrong.status, 2u);
}

// A library path written with forward slashes names the same file as with backslashes,
// also when it is the library beside the program.
TEST(ShowJsonTest, LibraryPathWithForwardSlashes) {
  std::wstring path = standin::BuiltLibraryPath();
  std::replace(path.begin(), path.end(), L'\\', L'/');
  standin::TempFolder scratch;
  const HostProgram p = RunHost(L"--library \"" + path + L"\" show", scratch);
  EXPECT_EQ(p.status, 0u) << p.output;
  EXPECT_NE(p.output.find("Name:      Tidewire"), std::string::npos) << p.output;
}

}  // namespace
}  // namespace twtest
