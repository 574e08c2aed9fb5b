/*
 * Checks the records that MakePropertyDefinitions builds from a "Properties" list: IDs, type
 * codes, option bits, creation parameters and the messages shown along the way. Most tests hand
 * JSON elements to Build(), which parses them, makes the records, counts them up to the zero
 * terminator and returns them in an owner that frees them. The parsed document is already gone by
 * then, so the tests also depend on the records holding their own texts and lists. Messages come
 * from the fake platform's shared list, which the fixture clears around each test.
 */
#include "properties/definitions.h"

#include <gtest/gtest.h>

#include <utility>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "property_fixture.h"

namespace tw {
namespace {

using test::Document;
using test::MessageTexts;
using test::WithProperties;

// Definitions with the blocks their texts and lists live in, released together.
class Definitions {
 public:
  explicit Definitions(const doc::Value& properties)
      : records_(MakePropertyDefinitions(properties, blocks_)) {}
  // Leaves the source with no records and empty blocks, so that its destructor has nothing to free
  // a second time. Build() returns by value and needs this.
  Definitions(Definitions&& other) noexcept
      : blocks_(std::exchange(other.blocks_, {})),
        records_(std::exchange(other.records_, nullptr)) {}
  // Assigning would have to release what is already held; no test needs it. Copying is ruled out
  // as well, since a declared move removes the implicit copies.
  Definitions& operator=(Definitions&&) = delete;
  ~Definitions() {
    // The array and the texts it points to are separate allocations, each with its own way of
    // being released.
    std::free(records_);
    ReleaseDefinitionBlocks(blocks_);
  }
  const PropData* get() const { return records_; }

 private:
  DefinitionBlocks blocks_;  // before records_: the build fills it
  PropData* records_;
};

std::string Narrow(const char16_t* text) {
  std::string out;
  for (; text != nullptr && *text != 0; ++text) {
    if (*text < 0x80) {
      out.push_back(static_cast<char>(*text));
    } else {
      out += "\\u" + std::to_string(static_cast<unsigned>(*text));
    }
  }
  return out;
}

class PropertyDefinitions : public ::testing::Test {
 protected:
  // The message list outlives a test, so what an earlier one left behind would be counted here.
  void SetUp() override { fake::Reset(); }
  void TearDown() override { fake::Reset(); }

  // Builds the definitions of `elements`; `count` receives the records before the
  // terminator, which must be all zero.
  Definitions Build(const std::string& elements, size_t* count) {
    // Freed when Build() returns, before the caller reads the records.
    Document document(WithProperties(elements));
    Definitions defs(document.Properties());
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function returning
    // void.
    EXPECT_NE(defs.get(), nullptr);
    size_t n = 0;
    while (defs.get()[n].ID != 0) ++n;
    const PropData zero{};
    // Compares the whole record, so a leftover title pointer or option bit in the terminator is
    // caught as well.
    EXPECT_EQ(std::memcmp(&defs.get()[n], &zero, sizeof zero), 0);
    *count = n;
    return defs;
  }
};

TEST_F(PropertyDefinitions, OwnDocumentGivesThreeDefinitions) {
  Document document(Document::OwnText());
  // The constructor made the document's root current; this moves on to the default language object
  // and has to come before Properties() is read.
  document.UseDefaultLanguage();
  Definitions defs(document.Properties());
  ASSERT_NE(defs.get(), nullptr);
  const PropData* d = defs.get();
  EXPECT_EQ(d[0].ID, 0x80000);
  EXPECT_EQ(d[0].TypeCode, 1005);
  EXPECT_EQ(d[0].Options, 0x4u);
  EXPECT_EQ(d[0].CreateParam, 0u);
  EXPECT_EQ(Narrow(d[0].Title), "appId(deprecated)");
  EXPECT_EQ(Narrow(d[0].Info), "OneSignal app id");
  for (int k : {1, 2}) {
    // An ID is 0x80000 plus the element's position in the list, counted from 0.
    EXPECT_EQ(d[k].ID, 0x80000 + k);
    EXPECT_EQ(d[k].TypeCode, 1010);
    EXPECT_EQ(d[k].Options, 0x1u);
    EXPECT_EQ(d[k].CreateParam, 0u);
  }
  EXPECT_EQ(Narrow(d[2].Title), "sound(deprecated)");
  const PropData zero{};
  // The fourth record is the terminator, which also proves that there are just three definitions.
  EXPECT_EQ(std::memcmp(&d[3], &zero, sizeof zero), 0);
  EXPECT_TRUE(fake::Messages().empty());
}

// One element, given alone in the list, and what it must produce: a record, a message, or both, as
// for a custom type.
struct TypeCase {
  const char* name;
  std::string element;
  int32_t type_code;  // 0: no definition
  uint32_t options;
  std::string message = "";  // "" when none
  std::string caption = "";
};

class TypeCases : public PropertyDefinitions, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(TypeCases, TypeCodeOptionsAndMessage) {
  const TypeCase& c = GetParam();
  size_t n = 0;
  Definitions defs = Build(c.element, &n);
  // No definition means that the terminator comes first; what was wrong is then checked through
  // the message.
  if (c.type_code == 0) {
    EXPECT_EQ(n, 0u);
  } else {
    ASSERT_EQ(n, 1u);
    // Type code 3, the end of a folder, has the fixed ID 0x7FFFF; any other element in this table
    // sits at position 0.
    EXPECT_EQ(defs.get()[0].ID, c.type_code == 3 ? 0x7FFFF : 0x80000);
    EXPECT_EQ(defs.get()[0].TypeCode, c.type_code);
    EXPECT_EQ(defs.get()[0].Options, c.options);
  }
  if (c.message.empty()) {
    // The streamed text is evaluated only when the check fails, that is when the list has a first
    // message to show.
    EXPECT_TRUE(fake::Messages().empty()) << fake::Messages()[0].text;
  } else {
    // Fatal, because the lines below index the first message.
    ASSERT_EQ(fake::Messages().size(), 1u);
    EXPECT_EQ(fake::Messages()[0].text, c.message);
    EXPECT_EQ(fake::Messages()[0].caption, c.caption);
    EXPECT_EQ(fake::Messages()[0].style, 0u);
  }
}

const std::string kUnrecognised = "The Parameter type specified was unrecognised: [";
const std::string kSpelling = "].Check your spelling of the \"Type\" Parameter.";

// Type names match in any letter case, but "Editbox Folder" shows that a known first word is not
// enough. Flags count only as JSON true: "Bold": 1 and "List": "true" add nothing. For "Editbox
// String", "Case" adds to the base 0x4: upper gives 0x4 | 0x40000 = 0x40004, lower with a password
// gives 0x30004, and another word adds nothing. The multiline type takes the case but ignores the
// password, and "Text" ignores the case. The name of a case becomes part of the test's name, so it
// must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, TypeCases,
    ::testing::Values(
        TypeCase{"small_letters", R"({"Type": "editbox string"})", 1005, 0x4},
        TypeCase{"capitals", R"({"Type": "CHECKBOX"})", 1010, 0x1},
        TypeCase{"url_button", R"({"Type": "URL button"})", 1025, 0},
        TypeCase{"custom_longer", R"({"Type": "customWidget"})", 27, 0, "Detected as custom.",
                 "Quire note"},
        TypeCase{"folder_end_any_case", R"({"Type": "folderend"})", 3, 0},
        TypeCase{"editbox_folder", R"({"Type": "Editbox Folder"})", 0, 0,
                 kUnrecognised + "Editbox Folder" + kSpelling, "Mosskit error"},
        TypeCase{"edit_spin_float", R"({"Type": "Edit spin float"})", 0, 0,
                 kUnrecognised + "Edit spin float" + kSpelling, "Mosskit error"},
        TypeCase{"missing_type", R"({"Title": "t"})", 0, 0, kUnrecognised + kSpelling,
                 "Mosskit error"},
        TypeCase{"type_not_a_string", R"({"Type": 5})", 0, 0, kUnrecognised + kSpelling,
                 "Mosskit error"},
        TypeCase{"refused", R"({"Type": "!List button"})", 0, 0,
                 "You have specified an invalid Parameter type: [!List button].\r\nPlease ensure "
                 "you are permitted to use this.",
                 "Mosskit - JSON Property parser"},
        TypeCase{"checkbox_key_as_string", R"({"Type": "Editbox Number", "Checkbox": "true"})",
                 1006, 0x4},
        TypeCase{"checkbox_type_sets_0x1_anyway", R"({"Type": "Checkbox", "Checkbox": "true"})",
                 1010, 0x1},
        TypeCase{"size_and_color", R"({"Type": "Color", "Checkbox": false})", 1009, 0x1},
        TypeCase{"all_flags", R"({"Type": "Text", "Checkbox": true, "Bold": true,
                   "Removable": true, "Renameable": true, "Moveable": true, "List": true,
                   "SingleSelect": true, "Password": true, "Case": "Upper"})",
                 1001, 0xFB},
        TypeCase{"flags_as_numbers", R"({"Type": "Text", "Bold": 1, "List": "true"})", 1001, 0},
        TypeCase{"string_lower_password", R"({"Type": "Editbox String", "Case": "LOWER",
                   "Password": true})",
                 1005, 0x30004},
        TypeCase{"string_upper", R"({"Type": "Editbox String", "Case": "upper"})", 1005, 0x40004},
        TypeCase{"string_other_case", R"({"Type": "Editbox String", "Case": "Title"})", 1005, 0x4},
        TypeCase{"multiline_case_only", R"({"Type": "Editbox String Multiline", "Case": "Upper",
                   "Password": true})",
                 1022, 0x40000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PropertyDefinitions, CreateParameters) {
  size_t n = 0;
  // CreateParam holds either a plain number or the address of a block, depending on the type; the
  // nine elements cover both, with present, absent and wrongly typed values.
  Definitions defs = Build(R"(
      {"Type": "Editbox String", "MaxLength": 12.9},
      {"Type": "Editbox String", "MaxLength": "12"},
      {"Type": "Editbox String", "MaxLength": 4294967297},
      {"Type": "Editbox Number", "Minimum": -5, "Maximum": 7.5},
      {"Type": "Edit button", "Text": "Gö"},
      {"Type": "Edit button"},
      {"Type": "Combo Box", "Items": ["a", 3, "\u00fc"]},
      {"Type": "Combo Box", "Items": []},
      {"Type": "Combo Box"})",
                           &n);
  ASSERT_EQ(n, 9u);
  const PropData* d = defs.get();
  // The fraction is dropped, not rounded: 12.9 gives 12.
  EXPECT_EQ(d[0].CreateParam, 12u);
  // A number written as a string is not converted and counts as absent.
  EXPECT_EQ(d[1].CreateParam, 0u);
  EXPECT_EQ(d[2].CreateParam, 1u);  // the low 32 bits
  // Here the parameter is the address of two signed 32-bit numbers, minimum then maximum, and 7.5
  // is again cut to 7.
  const auto* range = reinterpret_cast<const int32_t*>(d[3].CreateParam);
  ASSERT_NE(range, nullptr);
  EXPECT_EQ(range[0], -5);
  EXPECT_EQ(range[1], 7);
  // 246 is the decimal code of the o with two dots, so the UTF-8 text arrived as one UTF-16 unit.
  EXPECT_EQ(Narrow(reinterpret_cast<const char16_t*>(d[4].CreateParam)), "G\\u246");
  // Without "Text" there is no block at all, unlike a combo box without items, which still gets a
  // list.
  EXPECT_EQ(d[5].CreateParam, 0u);
  for (int k = 0; k < 9; ++k) EXPECT_EQ(d[k].Options, 0x4u) << k;
  // Titles and infos are never null, even when absent.
  EXPECT_NE(d[5].Title, nullptr);
  EXPECT_EQ(Narrow(d[5].Info), "");

  const auto* items = reinterpret_cast<const char16_t* const*>(d[6].CreateParam);
  ASSERT_NE(items, nullptr);
  // The list opens with a null entry, followed by the items and a closing null, so item k is at
  // index k + 1.
  EXPECT_EQ(items[0], nullptr);
  EXPECT_EQ(Narrow(items[1]), "a");
  // The number 3 is no text but keeps its place as an empty item, so that later items do not move
  // up.
  EXPECT_EQ(Narrow(items[2]), "");
  EXPECT_EQ(Narrow(items[3]), "\\u252");
  EXPECT_EQ(items[4], nullptr);
  // An empty list and a missing one end alike: the opening null, the closing null and one warning
  // each, which makes the two messages below.
  for (int k : {7, 8}) {
    const auto* none = reinterpret_cast<const char16_t* const*>(d[k].CreateParam);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none[0], nullptr);
    EXPECT_EQ(none[1], nullptr);
  }
  EXPECT_EQ(MessageTexts(),
            (std::vector<std::string>(2, "Warning: no items detected in combobox property.")));
}

TEST_F(PropertyDefinitions, FolderEndAndCustomKeepTheCount) {
  size_t n = 0;
  Definitions defs = Build(R"({"Type": "Folder", "Title": "F"}, {"Type": "FolderEnd", "Title": "x"},
                              {"Type": "Custom"}, {"Type": "Text"})",
                           &n);
  ASSERT_EQ(n, 4u);
  const PropData* d = defs.get();
  EXPECT_EQ(d[0].ID, 0x80000);
  EXPECT_EQ(d[0].TypeCode, 1002);
  // The fields run ID, title, info, type code, options, creation parameter. The element's title
  // "x" is dropped: a folder end carries no text.
  const PropData folder_end{0x7FFFF, nullptr, nullptr, 3, 0, 0};
  EXPECT_EQ(std::memcmp(&d[1], &folder_end, sizeof folder_end), 0);
  // The folder end before it has a fixed ID but still used up position 1.
  EXPECT_EQ(d[2].ID, 0x80002);
  // A custom type's code is 27 plus its position, so two custom elements in one list get different
  // codes.
  EXPECT_EQ(d[2].TypeCode, 27 + 2);
  // Custom records have null texts, where an ordinary element without a title gets an empty one.
  EXPECT_EQ(d[2].Title, nullptr);
  EXPECT_EQ(d[2].Info, nullptr);
  EXPECT_EQ(d[3].ID, 0x80003);
}

TEST_F(PropertyDefinitions, ElementWithoutDefinitionDoesNotShiftLaterIds) {
  // Every ID names the element it was made from, so the exports, which turn an ID
  // back into an element position, reach the right element.
  size_t n = 0;
  Definitions defs = Build(R"({"Type": "Text"}, {"Type": "!Start item"}, {"Type": "Wrong"},
                              {"Type": "Checkbox"})",
                           &n);
  // The array has no gaps even though the IDs do: the record at index 1 comes from the element at
  // position 3.
  ASSERT_EQ(n, 2u);
  EXPECT_EQ(defs.get()[0].ID, 0x80000);
  EXPECT_EQ(defs.get()[1].ID, 0x80003);
  EXPECT_EQ(defs.get()[1].TypeCode, 1010);
  // One message for the refused type and one for the unknown type; neither stops the build.
  EXPECT_EQ(fake::Messages().size(), 2u);
}

TEST_F(PropertyDefinitions, NoPropertiesGiveOnlyTheTerminator) {
  // The last text has an object where the list belongs; it must count as no list and not be read
  // as a single element.
  for (const char* text :
       {"{}", "{\"Properties\": []}", "{\"Properties\": {\"Type\": \"Text\"}}"}) {
    Document document(text);
    Definitions defs(document.Properties());
    // Even with nothing to define an array is returned, so a reader can look for the terminator
    // without a null check.
    ASSERT_NE(defs.get(), nullptr);
    const PropData zero{};
    EXPECT_EQ(std::memcmp(defs.get(), &zero, sizeof zero), 0) << text;
  }
  EXPECT_TRUE(fake::Messages().empty());
}

TEST_F(PropertyDefinitions, LongUnrecognisedMessageIsCutAt255) {
  size_t n = 0;
  // The returned definitions are dropped at once; the message has been copied into the list by
  // then.
  Build("{\"Type\": \"" + std::string(300, 'z') + "\"}", &n);
  ASSERT_EQ(fake::Messages().size(), 1u);
  // The opening text is 48 characters, so 207 of the 300 letters fit and the spelling hint is lost
  // entirely.
  const std::string expected = (kUnrecognised + std::string(300, 'z')).substr(0, 255);
  EXPECT_EQ(fake::Messages()[0].text, expected);
}

}  // namespace
}  // namespace tw
