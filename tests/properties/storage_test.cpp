/*
 * Checks how property values are laid out, found, changed and read in an object's edit-data block:
 * a 24-byte fixed part, then one check bit per property rounded up to whole bytes, then the value
 * slots in document order. A test installs a JSON document, fills a block through a fake host or
 * builds one by hand, and compares whole blocks byte for byte, along with the host calls and
 * messages recorded on the way. The recorded messages are state shared between tests, so the
 * fixture clears them before and after each one.
 */
#include "properties/storage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/property_types.h"
#include "property_fixture.h"

namespace tw {
namespace {

using test::Block;
using test::Document;
using test::FakeHost;
using test::MessageTexts;
using test::U32;
using test::WithProperties;

// The warnings about a default value that the defaults' writer cannot use, as the
// property types' rules name them.
const char kNoDefaultTextWarning[] = "Invalid or no default string value specified.";
// Shared by numbers and colours: a colour's default is checked as an integer although it gets no
// slot.
const char kNoDefaultNumberWarning[] = "Invalid or no default integer value specified.";
const char kDefaultNotAnItemWarning[] =
    "Specified a default string in a combobox property that does not exist in items list.";
const char kNoDefaultComboTextWarning[] = "Invalid or no default string specified.";
const char kNoDefaultCheckWarning[] = "Invalid or no default checkbox value specified.";
const char kPremature[] =
    "Premature function call!\n  GetProperty() called without edPtr->Mosskit_Props being valid.";

// Holds the fake host and the block under test. Tests either call Defaults() for a freshly written
// block or put a hand-made one in block_ to imitate a saved file.
class Storage : public ::testing::Test {
 protected:
  void SetUp() override { fake::Reset(); }
  void TearDown() override { fake::Reset(); }

  // Writes the defaults into a new 24-byte block; returns the bytes of the result.
  std::string Defaults() {
    void* block = host_.NewBlock(Block(0));
    void* written = WriteDefaultProperties(fake::Properties(), &host_.services, block);
    EXPECT_NE(written, nullptr);
    // The writer has the host enlarge the block, so later calls must use the returned pointer and
    // not the one passed in.
    block_ = written;
    return host_.Bytes(written);
  }
  std::string Bytes() { return host_.Bytes(block_); }

  FakeHost host_;
  void* block_ = nullptr;
};

// 28 bytes with the trailing space, so its slot takes 29 with the zero byte.
const std::string kOwnText = "Enter your App OneSignal ID ";

TEST_F(Storage, OwnDocumentDefaults) {
  Document document(Document::OwnText());
  document.UseDefaultLanguage();
  void* block = host_.NewBlock(Block(0));
  void* written = WriteDefaultProperties(fake::Properties(), &host_.services, block);
  ASSERT_NE(written, nullptr);
  // Growing the block takes a single host call: code 5 with the old block and the new total size,
  // 24 + 1 bit byte + 29 = 54.
  ASSERT_EQ(host_.calls.size(), 1u);
  EXPECT_EQ(host_.calls[0].edit_data, block);
  EXPECT_EQ(host_.calls[0].code, 5);
  EXPECT_EQ(host_.calls[0].a, reinterpret_cast<uintptr_t>(block));
  EXPECT_EQ(host_.calls[0].b, 54u);
  EXPECT_EQ(host_.calls[0].c, 0u);
  // Header untouched, size 54, bits 1 and 2, the text and its zero byte.
  EXPECT_EQ(host_.Bytes(written), Block(54, "\x06" + kOwnText + std::string(1, '\0')));
  // Computed from the document alone, with no block at hand, yet it has to agree with what the
  // writer produced.
  EXPECT_EQ(ComputeInitialEditDataSize(fake::Properties()), 54u);
  EXPECT_TRUE(fake::Messages().empty());
}

// One property element and the area its defaults should produce. The area starts with one bit
// byte, which a single property already needs, and a slot follows only for types that store a
// value.
struct DefaultCase {
  const char* name;
  std::string element;
  std::string area;  // check bits and slots
  std::vector<std::string> messages = {};
};

class DefaultCases : public Storage, public ::testing::WithParamInterface<DefaultCase> {};

TEST_P(DefaultCases, AreaAndWarnings) {
  const DefaultCase& c = GetParam();
  Document document(WithProperties(c.element));
  const std::string bytes = Defaults();
  EXPECT_EQ(bytes, Block(static_cast<uint32_t>(24 + c.area.size()), c.area));
  EXPECT_EQ(MessageTexts(), c.messages);
  for (const auto& m : fake::Messages()) EXPECT_EQ(m.style, 0x30u) << m.text;
  if (!c.messages.empty()) {
    // The caption depends on the kind of warning: those for numbers and checkboxes come without
    // the dash, those for texts and combo boxes with it.
    const bool dashed =
        c.messages[0] != kNoDefaultNumberWarning && c.messages[0] != kNoDefaultCheckWarning;
    EXPECT_EQ(fake::Messages()[0].caption,
              dashed ? "Mosskit - setup warning" : "Mosskit setup warning");
  }
  // The size a new object is given is the size its defaults are written with.
  EXPECT_EQ(ComputeInitialEditDataSize(fake::Properties()), 24 + c.area.size());
}

// Built by count, since a std::string made from the literal "\0" would stop at the zero and be
// empty.
const std::string kNul(1, '\0');

// For types with a slot, a bad default still fills it: 5.7 warns but stores 5, while "5" as text
// stores 0. Combo items are matched without regard to case and stored as a zero-based index, so
// tHREE gives 2. Case conversion touches ASCII letters only. The literal "\xC3\x9C" is split
// before BER because the hex escape would take in B and E as further digits. Case names become
// test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, DefaultCases,
    ::testing::Values(
        DefaultCase{"string", R"({"Type": "Editbox String", "DefaultState": "ab"})",
                    kNul + "ab" + kNul},
        DefaultCase{"string_w1",
                    R"({"Type": "Editbox String", "DefaultState": 5})",
                    kNul + kNul,
                    {kNoDefaultTextWarning}},
        DefaultCase{
            "string_upper_keeps_non_ascii",
            R"({"Type": "Editbox String", "Case": "upper", "DefaultState": "\u00dcber caf\u00e9 z"})",
            kNul +
                "\xC3\x9C"
                "BER CAF\xC3\xA9 Z" +
                kNul},
        DefaultCase{
            "string_lower_keeps_non_ascii",
            R"({"Type": "Editbox String", "Case": "Lower", "DefaultState": "\u00c9T\u00c9 AZ"})",
            kNul + "\xC3\x89t\xC3\x89 az" + kNul},
        DefaultCase{"string_chk_default",
                    R"({"Type": "Editbox String", "ChkDefault": true})",
                    "\x01" + kNul,
                    {kNoDefaultTextWarning}},
        DefaultCase{"chk_default_needs_literal_true",
                    R"({"Type": "Editbox String", "DefaultState": "", "ChkDefault": 1})",
                    kNul + kNul},
        DefaultCase{"number", R"({"Type": "Editbox Number", "DefaultState": -2})",
                    kNul + U32(0xFFFFFFFE)},
        DefaultCase{"number_with_fraction_w2",
                    R"({"Type": "Editbox Number", "DefaultState": 5.7})",
                    kNul + U32(5),
                    {kNoDefaultNumberWarning}},
        DefaultCase{"number_as_text_w2",
                    R"({"Type": "Editbox Number", "DefaultState": "5"})",
                    kNul + U32(0),
                    {kNoDefaultNumberWarning}},
        DefaultCase{
            "combo_third_item_other_case",
            R"({"Type": "Combo Box", "Items": ["one", "two", "Three"], "DefaultState": "tHREE"})",
            kNul + U32(2)},
        DefaultCase{
            "combo_unknown_item_w3",
            R"({"Type": "Combo Box", "Items": ["one"], "DefaultState": "two", "ChkDefault": true})",
            "\x01" + U32(0),
            {kDefaultNotAnItemWarning}},
        DefaultCase{"combo_not_a_string_w4",
                    R"({"Type": "Combo Box", "Items": ["one"], "DefaultState": 0})",
                    kNul + U32(0),
                    {kNoDefaultComboTextWarning}},
        DefaultCase{"checkbox_true", R"({"Type": "Checkbox", "DefaultState": true})", "\x01"},
        DefaultCase{"checkbox_w5",
                    R"({"Type": "Checkbox", "DefaultState": "true"})",
                    kNul,
                    {kNoDefaultCheckWarning}},
        DefaultCase{"color_checked_but_not_stored",
                    R"({"Type": "Color", "DefaultState": "red"})",
                    kNul,
                    {kNoDefaultNumberWarning}},
        DefaultCase{"color_integer", R"({"Type": "Color", "DefaultState": 255})", kNul},
        DefaultCase{"other_types_store_nothing",
                    R"({"Type": "Text", "DefaultState": "t", "ChkDefault": true})", kNul},
        DefaultCase{"type_name_in_capitals", R"({"Type": "EDITBOX STRING", "DefaultState": "ab"})",
                    kNul + "ab" + kNul},
        // Names the definitions and the layout read differently: no definition, or a
        // folder's, or a custom one; none of them stores a default or its check.
        DefaultCase{"folder_prefix",
                    R"({"Type": "Folder of mine", "DefaultState": "x", "ChkDefault": true})", kNul},
        DefaultCase{"folder_end", R"({"Type": "folderend", "DefaultState": 1, "ChkDefault": true})",
                    kNul},
        DefaultCase{"editbox_folder",
                    R"({"Type": "Editbox Folder", "DefaultState": "x", "ChkDefault": true})", kNul},
        DefaultCase{"edit_spin_float", R"({"Type": "Edit spin float", "DefaultState": 2})", kNul},
        DefaultCase{"custom", R"({"Type": "Custom", "DefaultState": "x", "ChkDefault": true})",
                    kNul},
        DefaultCase{"custom_prefix", R"({"Type": "customised", "DefaultState": 4})", kNul},
        DefaultCase{"refused_type", R"({"Type": "!List button", "DefaultState": "x"})", kNul}),
    [](const auto& info) { return std::string(info.param.name); });

// The bit of position p sits in byte p / 8 at bit p % 8, and properties without a slot take up
// their bit too. For position 9 that is byte 1, bit 1, hence 0x02 in the second byte.
TEST_F(Storage, CheckBitBytes) {
  // Nine properties: two bit bytes; ChkDefault at position 9 sets bit 1 of the second.
  std::string nine, ten;
  for (int i = 0; i < 9; ++i) nine += std::string(i ? "," : "") + R"({"Type": "Text"})";
  ten = nine + R"(, {"Type": "Editbox Number", "DefaultState": "bad", "ChkDefault": true})";
  {
    Document document(WithProperties(nine));
    EXPECT_EQ(Defaults(), Block(26, kNul + kNul));
  }
  {
    Document document(WithProperties(ten));
    EXPECT_EQ(Defaults(), Block(30, kNul + "\x02" + U32(0)));
  }
  {
    Document document(WithProperties(""));
    // Without properties there is not even a bit byte, so the block keeps the size of its fixed
    // part.
    EXPECT_EQ(Defaults(), Block(24));
    EXPECT_EQ(ComputeInitialEditDataSize(fake::Properties()), 24u);
  }
}

TEST_F(Storage, RefusedResizeLeavesTheBlockUnwritten) {
  Document document(WithProperties(R"({"Type": "Checkbox", "DefaultState": true})"));
  void* block = host_.NewBlock(Block(0));
  host_.refuse_resize = true;
  EXPECT_EQ(WriteDefaultProperties(fake::Properties(), &host_.services, block), nullptr);
  // The stored size must still be 0, so that the old block goes on counting as one whose defaults
  // were not written.
  EXPECT_EQ(host_.Bytes(block), Block(0));
  ASSERT_EQ(fake::Messages().size(), 1u);
  EXPECT_EQ(fake::Messages()[0].text, "Could not reallocate EDITDATA.\n\n*cough* MMF2's fault.");
  EXPECT_EQ(fake::Messages()[0].caption, "Mosskit - setup warning");
  EXPECT_EQ(fake::Messages()[0].style, 0x30u);
}

// The refused type at position 0 has no slot but keeps its check bit, and the writer and the
// readers must both step over it in the same way. If the bit were left out, the checkbox at
// position 2 would land on 0x02 instead of 0x04.
TEST_F(Storage, ElementWithoutDefinitionKeepsWriterAndReadersAligned) {
  Document document(WithProperties(R"({"Type": "!Hidden", "DefaultState": "no"},
      {"Type": "Editbox String", "DefaultState": "abc"}, {"Type": "Checkbox", "DefaultState": true})"));
  // 24 + 1 + 4 = 29. The literal is split after \x04 because a, b and c are hex digits and would
  // be taken into the escape.
  EXPECT_EQ(Defaults(), Block(29,
                              "\x04"
                              "abc" +
                                  kNul));
  EXPECT_EQ(ReadPropertyText(fake::Properties(), block_, 1), u"abc");
}

// ---- Locating and replacing values ---------------------------------------------------

const char kMixed[] = R"({"Type": "Editbox String", "DefaultState": "hello"},
    {"Type": "Editbox Number", "DefaultState": 7},
    {"Type": "Checkbox", "DefaultState": true},
    {"Type": "Editbox String", "DefaultState": "tail"},
    {"Type": "Combo Box", "Items": ["a", "b", "c"], "DefaultState": "b"},
    {"Type": "Edit button"}, {"Type": "Text"}, {"Type": "Folder"})";

// The slots lie back to back: after the bit byte at 24, the first text takes 25 to 30, the number
// 31 to 34, the second text 35 to 39 and the combo index 40 to 43. The number starts at an odd
// offset, so code that reads it must not assume alignment.
TEST_F(Storage, LocateWalksUnalignedSlots) {
  Document document(WithProperties(kMixed));
  const std::string bytes = Defaults();
  // The bit byte is 0x04 for the checkbox at position 2, which keeps its state there and has no
  // slot.
  ASSERT_EQ(bytes, Block(44,
                         "\x04"
                         "hello" +
                             kNul + U32(7) + "tail" + kNul + U32(1)));
  struct Row {
    int32_t position;
    int offset;  // -1: no slot
    uint32_t count;
  };
  // The button at position 5 has a slot of length 0 at the end of the block, which differs from
  // having none: the pointer is set and count becomes 0. Positions 8 and -1 lie outside the eight
  // properties.
  for (const Row& r :
       {Row{0, 25, 6}, Row{1, 31, 4}, Row{2, -1, 0}, Row{3, 35, 5}, Row{4, 40, 4}, Row{5, 44, 0},
        Row{6, -1, 0}, Row{7, -1, 0}, Row{8, -1, 0}, Row{-1, -1, 0}}) {
    // A length no slot here has, so the check below shows that count is left alone when no slot is
    // found.
    uint32_t count = 99;
    uint8_t* slot = LocatePropertyValue(fake::Properties(), block_, r.position, &count);
    if (r.offset < 0) {
      EXPECT_EQ(slot, nullptr) << r.position;
      EXPECT_EQ(count, 99u) << r.position;
    } else {
      EXPECT_EQ(slot, static_cast<uint8_t*>(block_) + r.offset) << r.position;
      EXPECT_EQ(count, r.count) << r.position;
    }
  }
  EXPECT_TRUE(fake::Messages().empty());
}

// A stored size of 0 means the defaults are not written yet, and locating a value then brings a
// message. A nonzero size that is wrong gives null without one, as the tests of damaged blocks
// show.
TEST_F(Storage, LocateBeforeTheAreaExistsIsPremature) {
  Document document(WithProperties(kMixed));
  void* block = host_.NewBlock(Block(0));
  EXPECT_EQ(LocatePropertyValue(fake::Properties(), block, 1), nullptr);
  Document not_array(R"({"Properties": {"Type": "Editbox Number"}})");
  EXPECT_EQ(LocatePropertyValue(fake::Properties(), block, 0), nullptr);
  ASSERT_EQ(fake::Messages().size(), 2u);
  for (const auto& m : fake::Messages()) {
    EXPECT_EQ(m.text, kPremature);
    EXPECT_EQ(m.caption, "Tidewire - Mosskit error");
    EXPECT_EQ(m.style, 0x10u);
  }
}

TEST_F(Storage, RewriteTextInPlaceAndByReLayout) {
  Document document(Document::OwnText());
  document.UseDefaultLanguage();
  Defaults();
  // Drops the resize recorded while the defaults were written, so that the counts below cover the
  // rewrites alone.
  host_.calls.clear();
  void* const first = block_;

  // Same length: written in place, no host call.
  const std::string same(28, 'x');
  // The length passed counts the zero byte: 28 + 1 = 29, exactly the slot's present length, so
  // nothing has to move.
  RewritePropertyValue(fake::Properties(), &host_.services, block_, 0, (same + kNul).data(), 29);
  EXPECT_EQ(block_, first);
  EXPECT_TRUE(host_.calls.empty());
  EXPECT_EQ(Bytes(), Block(54, "\x06" + same + kNul));

  // A text of three bytes: the block shrinks to 29.
  RewritePropertyValue(fake::Properties(), &host_.services, block_, 0, "abc", 4);
  ASSERT_EQ(host_.calls.size(), 1u);
  EXPECT_EQ(host_.calls[0].code, 5);
  EXPECT_EQ(host_.calls[0].a, reinterpret_cast<uintptr_t>(first));
  EXPECT_EQ(host_.calls[0].b, 29u);
  EXPECT_EQ(Bytes(), Block(29,
                           "\x06"
                           "abc" +
                               kNul));

  // A second change reads the size the first one wrote.
  RewritePropertyValue(fake::Properties(), &host_.services, block_, 0, "longer text", 12);
  // 29 - 4 + 12 = 37, which comes out right only if the shrink also updated the stored size.
  EXPECT_EQ(Bytes(), Block(37,
                           "\x06"
                           "longer text" +
                               kNul));
  EXPECT_EQ(ReadPropertyText(fake::Properties(), block_, 0), u"longer text");
  EXPECT_TRUE(fake::Messages().empty());
}

// A text of another length moves the slots behind it, and the size follows: 44 - 5 + 2 = 41 for
// the one at position 3, later 41 - 6 + 3 = 38 for the one at position 0. The bit byte and the
// slots in front must stay as they were.
TEST_F(Storage, RewriteKeepsTheBytesAroundTheSlot) {
  Document document(WithProperties(kMixed));
  Defaults();
  RewritePropertyValue(fake::Properties(), &host_.services, block_, 3, "T", 2);
  EXPECT_EQ(Bytes(), Block(41,
                           "\x04"
                           "hello" +
                               kNul + U32(7) + "T" + kNul + U32(1)));
  // Four different byte values, so that a misplaced write or a wrong move shows up in the
  // comparison. This slot lies in front of the shortened text and the combo index behind it, so
  // both sides are tried.
  RewritePropertyValue(fake::Properties(), &host_.services, block_, 1, U32(0x01020304).data(), 4);
  RewritePropertyValue(fake::Properties(), &host_.services, block_, 4, U32(2).data(), 4);
  EXPECT_EQ(Bytes(), Block(41,
                           "\x04"
                           "hello" +
                               kNul + U32(0x01020304) + "T" + kNul + U32(2)));
  // A text is stored up to its first zero byte, with one zero byte.
  RewritePropertyValue(fake::Properties(), &host_.services, block_, 0,
                       std::string("hi\0junk", 7).data(), 7);
  EXPECT_EQ(Bytes(), Block(38,
                           "\x04"
                           "hi" +
                               kNul + U32(0x01020304) + "T" + kNul + U32(2)));
  EXPECT_TRUE(fake::Messages().empty());
}

// The rows share one block, since a refused change must leave nothing behind that the next row
// could see.
TEST_F(Storage, RewriteRefusals) {
  Document document(WithProperties(kMixed));
  Defaults();
  const std::string before = Bytes();
  struct Row {
    int32_t position;
    std::string value;
    const char* message;  // null: silently nothing
    const char* caption;
  } rows[] = {
      {2, "x", nullptr, nullptr},  // a check box has no value to write
      {7, "x", nullptr, nullptr},  // nor has a folder
      {5, "x", "Don't understand JSON property type, can't return Prop.", "Mosskit Fatal Error"},
      {1, std::string(8, '\1'),
       "A value of 8 bytes does not fit this property's 4-byte slot. Property change cancelled.",
       "Mosskit - Property Error"},
      {4, "text" + kNul,
       "A value of 5 bytes does not fit this property's 4-byte slot. Property change cancelled.",
       "Mosskit - Property Error"},
  };
  // Number and combo slots are 4 bytes wide and do not grow as a text's does, so the 8-byte value
  // and the 5-byte text are refused instead of being cut off. Checkbox and folder are passed over
  // in silence, while the button, whose slot is empty, brings a message.
  for (const Row& r : rows) {
    fake::Messages().clear();
    RewritePropertyValue(fake::Properties(), &host_.services, block_, r.position, r.value.data(),
                         static_cast<uint32_t>(r.value.size()));
    EXPECT_EQ(Bytes(), before) << r.position;
    if (r.message == nullptr) {
      EXPECT_TRUE(fake::Messages().empty()) << r.position;
    } else {
      ASSERT_EQ(fake::Messages().size(), 1u) << r.position;
      EXPECT_EQ(fake::Messages()[0].text, r.message);
      EXPECT_EQ(fake::Messages()[0].caption, r.caption);
      EXPECT_EQ(fake::Messages()[0].style, 0x10u);
    }
  }
}

TEST_F(Storage, RefusedResizeDuringRewriteChangesNothing) {
  Document document(WithProperties(kMixed));
  Defaults();
  const std::string before = Bytes();
  void* const first = block_;
  host_.refuse_resize = true;
  // 30 characters and the zero byte make 31, so the block would have to grow from 44 to 44 - 6 +
  // 31 = 69 bytes.
  RewritePropertyValue(fake::Properties(), &host_.services, block_, 0,
                       "a much longer text than before", 31);
  // After a refusal the old block is still the valid one, so block_ must not have taken over the
  // null that the host returned.
  EXPECT_EQ(block_, first);
  EXPECT_EQ(Bytes(), before);
  ASSERT_EQ(fake::Messages().size(), 1u);
  EXPECT_EQ(fake::Messages()[0].text,
            "NULL returned from EDITDATA reallocation. Property changed cancelled.");
  EXPECT_EQ(fake::Messages()[0].caption, "Mosskit - Propery Error");
  EXPECT_EQ(fake::Messages()[0].style, 0x10u);
}

// The bit byte starts as 0x04 from the checkbox default; setting bit 0 gives 0x05, and clearing
// bit 2 leaves 0x01.
TEST_F(Storage, CheckBits) {
  Document document(WithProperties(kMixed));
  Defaults();
  EXPECT_TRUE(GetPropertyCheckBit(block_, 2));
  EXPECT_FALSE(GetPropertyCheckBit(block_, 0));
  // The result tells whether the bit could be written, not its former value: bit 0 was clear and
  // the call still returns true.
  EXPECT_TRUE(SetPropertyCheckBit(block_, 0, true));
  EXPECT_TRUE(SetPropertyCheckBit(block_, 2, false));
  EXPECT_EQ(static_cast<uint8_t>(Bytes()[24]), 0x01);
  // Bits past the written area are neither read nor written.
  EXPECT_FALSE(SetPropertyCheckBit(block_, 8 * 20, true));
  EXPECT_FALSE(GetPropertyCheckBit(block_, 8 * 20));
  EXPECT_FALSE(SetPropertyCheckBit(block_, -1, true));
}

// ---- Reading texts -------------------------------------------------------------------

TEST_F(Storage, ReadPropertyText) {
  // The added combo box is position 8, the ninth property, so this document needs two bit bytes
  // and its slots begin at offset 26.
  Document document(WithProperties(
      std::string(kMixed) + R"(, {"Type": "Combo Box", "Items": ["x", 5], "DefaultState": "x"})"));
  Defaults();
  EXPECT_EQ(ReadPropertyText(fake::Properties(), block_, 0), u"hello");
  EXPECT_EQ(ReadPropertyText(fake::Properties(), block_, 3), u"tail");
  EXPECT_EQ(ReadPropertyText(fake::Properties(), block_, 4), u"b");
  // These answers come back as ordinary text and without a message, so a caller that must tell
  // them from a stored value has to check the property's type itself.
  EXPECT_EQ(ReadPropertyText(fake::Properties(), block_, 1), u"Property not textual.");
  EXPECT_EQ(ReadPropertyText(fake::Properties(), block_, 2), u"Property not textual.");
  EXPECT_EQ(ReadPropertyText(fake::Properties(), block_, 9), u"Property ID not found.");
  EXPECT_EQ(ReadPropertyText(fake::Properties(), block_, -1), u"Property ID not found.");
  // A selection past the items, or an item that is not a text, reads as "".
  RewritePropertyValue(fake::Properties(), &host_.services, block_, 4, U32(3).data(), 4);
  // The items have indexes 0 to 2, so 3 is the first one past them. The rewrite accepted it
  // without a message, which is why reading has to check the range.
  EXPECT_EQ(ReadPropertyText(fake::Properties(), block_, 4), u"");
  RewritePropertyValue(fake::Properties(), &host_.services, block_, 8, U32(1).data(), 4);
  EXPECT_EQ(ReadPropertyText(fake::Properties(), block_, 8), u"");
  EXPECT_TRUE(fake::Messages().empty());
}

// ---- Blocks from saved files that do not match the document --------------------------

const char kPair[] = R"({"Type": "Editbox String", "DefaultState": "x"},
                        {"Type": "Editbox Number", "DefaultState": 1})";

TEST_F(Storage, TextSlotWithoutZeroByteEndsAtTheBlock) {
  Document document(WithProperties(kPair));
  block_ = host_.NewBlock(Block(28, kNul + "abc"));  // exactly 28 bytes, no zero after "abc"
  uint32_t count = 0;
  // The zero byte would lie at offset 28, outside the block, so the slot ends there with length 3,
  // not 4.
  EXPECT_EQ(LocatePropertyValue(fake::Properties(), block_, 0, &count),
            static_cast<uint8_t*>(block_) + 25);
  EXPECT_EQ(count, 3u);
  // The text uses up the block and leaves no 4 bytes for the number. Locating it just gives null;
  // the message comes with the attempt to change it.
  EXPECT_EQ(LocatePropertyValue(fake::Properties(), block_, 1), nullptr);
  EXPECT_EQ(ReadPropertyText(fake::Properties(), block_, 0), u"abc");
  // A new text of the slot's length is written in place and ends the slot.
  RewritePropertyValue(fake::Properties(), &host_.services, block_, 0, "de", 3);
  EXPECT_EQ(Bytes(), Block(28, kNul + "de" + kNul));
  // The number's slot is still missing: changing it is refused, the block unchanged.
  RewritePropertyValue(fake::Properties(), &host_.services, block_, 1, U32(5).data(), 4);
  EXPECT_EQ(Bytes(), Block(28, kNul + "de" + kNul));
  EXPECT_EQ(MessageTexts(), (std::vector<std::string>{
                                "The object's stored properties end before this property's value. "
                                "Property change cancelled."}));
}

TEST_F(Storage, BlockShorterThanTheDocumentSays) {
  Document document(WithProperties(kPair));
  // The area holds only the first property; a number slot would run past the end.
  block_ = host_.NewBlock(Block(29, kNul + "ab" + kNul + "\x09"));
  // The number's slot would run from offset 28 up to 32, but the block ends at 29.
  EXPECT_EQ(LocatePropertyValue(fake::Properties(), block_, 1), nullptr);
  EXPECT_EQ(ReadPropertyText(fake::Properties(), block_, 0), u"ab");
  // A stored size below the fixed part reads nothing at all.
  void* tiny = host_.NewBlock(Block(3));
  // A size of 3 is below 24 but not 0, so the block does not pass for an unwritten one: the
  // answers are empty and no premature-call message appears.
  EXPECT_EQ(LocatePropertyValue(fake::Properties(), tiny, 0), nullptr);
  EXPECT_EQ(ReadPropertyText(fake::Properties(), tiny, 0), u"");
  EXPECT_FALSE(GetPropertyCheckBit(tiny, 0));
  EXPECT_TRUE(fake::Messages().empty());
}

// A stored size that cannot be the block's: the area is damaged. Nothing is read past
// the block (the sanitizers would see it), values read as absent, changes are refused
// with a message and the block stays as it was.
TEST_F(Storage, DamagedAreaReadsAsAbsentAndRefusesChanges) {
  // The checkbox in the middle owns bit 1, which is set in the area below, so a check bit read
  // from a damaged block would show up as true.
  Document document(WithProperties(R"({"Type": "Editbox String", "DefaultState": "x"},
                                      {"Type": "Checkbox"}, {"Type": "Editbox Number"})"));
  const std::string kDamaged =
      "The object's stored properties are damaged: the size they record does not fit the "
      "object's data. Property change cancelled.";
  const std::string area =
      std::string("\x02") + "abc";  // no zero byte: a walk would run to the stored end
  // Sizes beyond the block's end and sizes too small for the fixed part are both covered. A stored
  // size of 0 is left out of the complete blocks, as it stands for defaults not yet written. The
  // last two blocks end before the size field is complete, so no size can be read from them.
  const std::pair<const char*, std::string> blocks[] = {
      {"claims more than it holds", Block(4096, area)},
      {"claims one byte more", Block(30, area)},
      {"size below the fixed part", Block(23, area)},
      {"size of 1", Block(1, area)},
      {"shorter than the size field", Block(0).substr(0, 22)},
      {"empty", ""},
  };
  for (const auto& [name, bytes] : blocks) {
    SCOPED_TRACE(name);
    fake::Messages().clear();
    void* block = host_.NewBlock(bytes);
    EXPECT_EQ(StateOfPropertyArea(block), AreaState::kDamaged);
    EXPECT_EQ(LocatePropertyValue(fake::Properties(), block, 0), nullptr);
    EXPECT_EQ(LocatePropertyValue(fake::Properties(), block, 2), nullptr);
    EXPECT_EQ(ReadPropertyText(fake::Properties(), block, 0), u"");
    EXPECT_FALSE(GetPropertyCheckBit(block, 1));
    // Clearing bit 1 would alter the area, where it is set; the comparison with the original bytes
    // further down shows that this did not happen.
    EXPECT_FALSE(SetPropertyCheckBit(block, 1, false));
    // Reading a damaged block is silent; the messages come with the attempted changes below.
    EXPECT_TRUE(fake::Messages().empty());

    const size_t calls = host_.calls.size();
    RewritePropertyValue(fake::Properties(), &host_.services, block, 0, "longer text", 12);
    RewritePropertyValue(fake::Properties(), &host_.services, block, 2, U32(5).data(), 4);
    EXPECT_EQ(host_.Bytes(block), bytes);
    EXPECT_EQ(host_.calls.size(), calls);  // no resize asked for
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{kDamaged, kDamaged}));
  }
}

// The saved block has two bytes, "zz", that the document's layout does not account for. They must
// move along with the number when the text grows: 34 - 3 + 5 = 36.
TEST_F(Storage, StoredSizeLargerThanTheLayoutKeepsTheRest) {
  Document document(WithProperties(kPair));
  block_ = host_.NewBlock(Block(34, kNul + "ab" + kNul + U32(9) + "zz"));
  RewritePropertyValue(fake::Properties(), &host_.services, block_, 0, "abcd", 5);
  EXPECT_EQ(Bytes(), Block(36, kNul + "abcd" + kNul + U32(9) + "zz"));
}

// With a stored size of 0 there are no slots to read, so index 0 selects the first combo item and
// the text is empty. The block ends with its fixed part, so a read at offset 24 would already be
// outside it.
TEST_F(Storage, UnwrittenBlockReadsAsZeros) {
  Document document(
      WithProperties(R"({"Type": "Combo Box", "Items": ["first"]}, {"Type": "Editbox String"})"));
  void* block = host_.NewBlock(Block(0));  // exactly 24 bytes
  EXPECT_EQ(ReadPropertyText(fake::Properties(), block, 0), u"first");
  EXPECT_EQ(ReadPropertyText(fake::Properties(), block, 1), u"");
  // There is no bit byte yet, and setting a bit does not create one.
  EXPECT_FALSE(SetPropertyCheckBit(block, 0, true));
  EXPECT_EQ(host_.Bytes(block), Block(0));
}

// ---- Initial size ---------------------------------------------------------------------

// Every name of the type table, and names that begin like one, with each kind of
// default: the size computed for a new object is the size of the defaults written.
TEST_F(Storage, InitialSizeIsTheWrittenSizeForEveryTypeName) {
  std::vector<std::string> names;
  // Adding " 2" makes a name that merely begins like one in the table; the size computation and
  // the writer have to treat it alike.
  for (const PropertyType& t : kPropertyTypes) {
    names.push_back(t.name);
    names.push_back(std::string(t.name) + " 2");
  }
  for (const std::string& name : names) {
    // A text, an integer, a boolean, a fraction and null, so that each type also meets defaults it
    // cannot use. "Some text" is among the Items as well, which makes it a valid combo box
    // default.
    for (const char* state : {R"("Some text")", "7", "true", "2.5", "null"}) {
      Document document(WithProperties(R"({"Type": ")" + name + R"(", "DefaultState": )" + state +
                                       R"(, "ChkDefault": true, "Items": ["Some text"]})"));
      EXPECT_EQ(ComputeInitialEditDataSize(fake::Properties()), Defaults().size())
          << name << " with " << state;
    }
  }
}

TEST_F(Storage, InitialSize) {
  {
    // Eleven properties need 2 bit bytes. The text's default of 3 is unusable and leaves just the
    // zero byte, and the number and the combo box take 4 bytes each, which makes 35 in all.
    Document document(
        WithProperties(R"({"Type": "Text"}, {"Type": "checkbox"}, {"Type": "Edit button"},
        {"Type": "Folder"}, {"Type": "FolderEnd"}, {"Type": "Editbox String", "DefaultState": 3},
        {"Type": "editbox number"}, {"Type": "Combo Box"}, {"Type": "Color"}, {"Type": "Size"},
        {"Type": "Custom1"})"));
    // A colour has a definition and a checked default but no slot: it adds nothing and
    // is not reported. A size has no layout at all.
    EXPECT_EQ(ComputeInitialEditDataSize(fake::Properties()), 24u + 2 + 1 + 4 + 4);
    EXPECT_EQ(MessageTexts(),
              (std::vector<std::string>{"Can't handle property type \"Size\".",
                                        "Can't handle property type \"Custom1\"."}));
    EXPECT_EQ(fake::Messages()[0].caption, "Mosskit - Error");
    EXPECT_EQ(fake::Messages()[0].style, 0x10u);
  }
  // 24 + one bit byte + the text and its zero byte.
  for (uint32_t size : {65535u, 65536u}) {
    // The two sizes lie on either side of the 16-bit limit: kept in 16 bits, 65536 would come out
    // as 0.
    Document document(WithProperties(R"({"Type": "Editbox String", "DefaultState": ")" +
                                     std::string(size - 26, 'a') + "\"}"));
    EXPECT_EQ(ComputeInitialEditDataSize(fake::Properties()), size);
  }
}

}  // namespace
}  // namespace tw
