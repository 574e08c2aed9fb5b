/*
 * Checks property values at two levels: as objects called through their operations table, and as
 * slots in an edit-data block that are read and overwritten by position or property ID. The block
 * tests follow one path: a Document supplies the property list, WriteDefaults builds a block from
 * it, then GetProperty or SetPropertyValue runs and the bytes and messages are compared. The
 * property list and the messages sit in shared fake state, so the fixture resets them around each
 * test, and a test must create its Document before it writes defaults.
 */
#include "properties/sheet.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "properties/storage.h"
#include "property_fixture.h"

namespace tw {
namespace {

using test::Block;
using test::Document;
using test::FakeHost;
using test::MessageTexts;
using test::U32;
using test::WithProperties;

// ---- Value objects ----------------------------------------------------------------------

std::u16string TextOf(const Prop* p) {
  // A null Text reads as an empty string here, so comparing with u"" does not tell a missing text
  // from an empty one.
  const char16_t* t = reinterpret_cast<const Prop_WStr*>(p)->Text;
  return t ? std::u16string(t) : std::u16string();
}

// Value 8 is put into the duplicate so that CopyValueTo has a difference to undo; the argument
// order is source, then destination. The tag 0x44575244 is the characters DWRD.
TEST(ValueObjects, UIntOperations) {
  Prop* a = reinterpret_cast<Prop*>(NewPropUInt(7));
  Prop* b = a->operations->Duplicate(a);
  ASSERT_NE(b, a);
  EXPECT_EQ(reinterpret_cast<Prop_UInt*>(b)->Value, 7u);
  EXPECT_EQ(a->operations->SameValue(a, b), 1);
  reinterpret_cast<Prop_UInt*>(b)->Value = 8;
  EXPECT_EQ(a->operations->SameValue(a, b), 0);
  EXPECT_EQ(a->operations->CopyValueTo(a, b), 1);
  EXPECT_EQ(reinterpret_cast<Prop_UInt*>(b)->Value, 7u);
  EXPECT_EQ(a->operations->ClassTag(a), 0x44575244u);
  b->operations->Dispose(b);
  // The destructor with bit 0 of its flags frees the object too.
  EXPECT_EQ(a->operations->Destroy(a, 1), a);
}

// Duplicate must give the copy its own text buffer, because both objects are disposed of
// separately at the end. The tag 0x53545257 is the characters STRW.
TEST(ValueObjects, WStrOperations) {
  Prop* a = reinterpret_cast<Prop*>(NewPropWStr(u"h\u00E9"));
  Prop* b = a->operations->Duplicate(a);
  EXPECT_NE(reinterpret_cast<Prop_WStr*>(b)->Text, reinterpret_cast<Prop_WStr*>(a)->Text);
  EXPECT_EQ(TextOf(b), u"h\u00E9");
  EXPECT_EQ(a->operations->ClassTag(a), 0x53545257u);
  EXPECT_EQ(a->operations->SameValue(a, b), 1);
  Prop* c = reinterpret_cast<Prop*>(NewPropWStr(u"h"));
  EXPECT_EQ(a->operations->SameValue(a, c), 0);
  // The texts "h" and "hé" are compared both ways round, so a comparison that stops at the end of
  // the shorter text would fail.
  EXPECT_EQ(c->operations->SameValue(c, a), 0);
  // A missing text is the same as any text.
  Prop* empty = reinterpret_cast<Prop*>(NewPropWStr(static_cast<const char16_t*>(nullptr)));
  EXPECT_EQ(TextOf(empty), u"");
  // The object's own text is set aside while Text is null and put back afterwards, so that Dispose
  // can still release it.
  char16_t* kept = reinterpret_cast<Prop_WStr*>(empty)->Text;
  reinterpret_cast<Prop_WStr*>(empty)->Text = nullptr;
  EXPECT_EQ(a->operations->SameValue(a, empty), 1);
  EXPECT_EQ(empty->operations->SameValue(empty, c), 1);
  reinterpret_cast<Prop_WStr*>(empty)->Text = kept;

  // The destination's storage is unknown, so no copy is made and nothing is written.
  Prop_WStr destination{nullptr, 0x1234, nullptr};
  // Word is given a value other than the destination's 0x1234, so that even a partial copy would
  // show.
  reinterpret_cast<Prop_WStr*>(a)->Word = 99;
  EXPECT_EQ(a->operations->CopyValueTo(a, reinterpret_cast<Prop*>(&destination)), 0);
  EXPECT_EQ(destination.Word, 0x1234u);
  EXPECT_EQ(destination.Text, nullptr);

  // The destructor leaves the text; Dispose releases text and object (the leak
  // checker sees any text left behind).
  char16_t* text = reinterpret_cast<Prop_WStr*>(c)->Text;
  // The text pointer has to be read before this call, since flag 1 frees the object that holds it.
  c->operations->Destroy(c, 1);
  std::free(text);
  a->operations->Dispose(a);
  b->operations->Dispose(b);
  empty->operations->Dispose(empty);
}

// ---- Host value objects as another compiler lays them out ---------------------------------

template <uint32_t Tag>
uint32_t TW_THISCALL HostTag(Prop*) {
  return Tag;
}

// Holds the table and the object in one value that needs no freeing. Only ClassTag is filled in;
// the other entries stay null, so the code under test can identify the object by its tag but
// cannot call another operation on it. Numbers go in word and texts in address. The object points
// into its own HostObject, so a copy would still refer to the original's table.
template <uint32_t Tag>
struct HostObject {
  HostObject() { operations.ClassTag = &HostTag<Tag>; }
  PropOperations operations{};
  struct Layout {
    const PropOperations* table;
    uint32_t word;
    const void* address;
    uint32_t more;  // the second half of an 8-byte value at the address field
  } object{&operations, 0, nullptr, 0};
  const void* get() const { return &object; }
};

class Sheet : public ::testing::Test {
 protected:
  void SetUp() override { fake::Reset(); }
  void TearDown() override { fake::Reset(); }

  // Starts from a block with no property data and keeps the one returned. Messages raised while
  // writing defaults are dropped, so tests count only their own.
  void WriteDefaults() {
    block_ = WriteDefaultProperties(fake::Properties(), &host_.services, host_.NewBlock(Block(0)));
    ASSERT_NE(block_, nullptr);
    fake::Messages().clear();
  }
  std::string Bytes() { return host_.Bytes(block_); }
  // A text of another length changes the block's size, yet block_ is not reassigned: host_ must
  // still find the current bytes under the same pointer.
  void Set(int32_t id, const void* value) {
    SetPropertyValue(fake::Properties(), &host_.services, block_, id, value);
  }

  FakeHost host_;
  void* block_ = nullptr;
};

const char kSheet[] = R"(
    {"Type": "Editbox String", "DefaultState": "abc"},
    {"Type": "Editbox Number", "DefaultState": 7},
    {"Type": "checkbox", "DefaultState": true},
    {"Type": "Combo Box", "Items": ["a", "b"], "DefaultState": "b"},
    {"Type": "Text", "DefaultState": "caf\u00e9"},
    {"Type": "Edit button"},
    {"Type": "FolderEnd"},
    {"Type": "Size"})";

// The ID less 0x80000, taken as unsigned, is reduced modulo 1000: 0x7FFFF gives 4294967295, hence
// 295.
TEST(PropertyIds, PositionFromPropertyID) {
  const std::pair<int32_t, uint32_t> cases[] = {
      {0x80000, 0},   {0x80002, 2}, {0x80000 + 1000, 0}, {0x80000 + 1999, 999},
      {0x7FFFF, 295},  // wraps around before the remainder is taken
      {0, 8},          // 2^32 - 0x80000 = 4294443008
  };
  for (const auto& [id, position] : cases) EXPECT_EQ(PositionFromPropertyID(id), position) << id;
}

TEST_F(Sheet, ValidPositions) {
  {
    Document document(WithProperties(kSheet));
    EXPECT_TRUE(IsValidPosition(fake::Properties(), 7));
    EXPECT_FALSE(IsValidPosition(fake::Properties(), 8));
  }
  Document null_properties(R"({"Properties": null})");
  EXPECT_FALSE(IsValidPosition(fake::Properties(), 0));
}

// The combo box yields the index of its selection, so "b" reads as 1. The checkbox and folder end
// yield null without a message, while the unknown type at position 7 yields null with one.
TEST_F(Sheet, GetPropertyByType) {
  Document document(WithProperties(kSheet));
  WriteDefaults();
  struct Row {
    uint32_t position;
    uint32_t tag;  // 0: null
    std::u16string text;
    uint32_t value;
  } rows[] = {
      {0, 0x53545257, u"abc", 0},
      {1, 0x44575244, u"", 7},
      {2, 0, u"", 0},
      {3, 0x44575244, u"", 1},
      {4, 0x53545257, u"caf\u00e9", 0},
      {5, 0x53545257, u"", 0},
      {6, 0, u"", 0},
  };
  for (const Row& r : rows) {
    Prop* p = GetProperty(fake::Properties(), block_, r.position);
    if (r.tag == 0) {
      EXPECT_EQ(p, nullptr) << r.position;
      continue;
    }
    ASSERT_NE(p, nullptr) << r.position;
    EXPECT_EQ(p->operations->ClassTag(p), r.tag) << r.position;
    if (r.tag == 0x53545257) {
      EXPECT_EQ(TextOf(p), r.text) << r.position;
    } else {
      EXPECT_EQ(reinterpret_cast<Prop_UInt*>(p)->Value, r.value) << r.position;
    }
    p->operations->Dispose(p);
  }
  EXPECT_TRUE(fake::Messages().empty());

  EXPECT_EQ(GetProperty(fake::Properties(), block_, 7), nullptr);
  EXPECT_EQ(MessageTexts(),
            (std::vector<std::string>{"Don't understand JSON property type, can't return Prop."}));
  EXPECT_EQ(fake::Messages()[0].caption, "Mosskit Property Error");
  EXPECT_EQ(fake::Messages()[0].style, 0x10u);
}

TEST_F(Sheet, GetPropertyBeforeDefaultsIsPremature) {
  Document document(WithProperties(kSheet));
  // The block has no defaults yet, and even a Text property, which has no slot of its own, is
  // refused with a message.
  EXPECT_EQ(GetProperty(fake::Properties(), host_.NewBlock(Block(0)), 4), nullptr);
  ASSERT_EQ(fake::Messages().size(), 1u);
  EXPECT_EQ(fake::Messages()[0].caption, "Tidewire - Mosskit error");
}

TEST_F(Sheet, SetValuesByClassTag) {
  Document document(WithProperties(kSheet));
  WriteDefaults();
  // Bit 2 is set for the checkbox at position 2, giving 0x04; setting values must leave it alone.
  const std::string checks(1, '\x04');

  HostObject<0x53545257> strw;  // STRW
  strw.object.address = u"\u00FCber";
  Set(0x80000, strw.get());
  // The size is 24 header bytes, 1 check byte, 5 bytes of UTF-8 text, its zero byte and two 4-byte
  // values: 39. The literal is split because "be" would otherwise be read as part of the hex
  // escape.
  EXPECT_EQ(Bytes(), Block(39, checks +
                                   "\xC3\xBC"
                                   "ber" +
                                   std::string(1, '\0') + U32(7) + U32(1)));

  HostObject<0x44415441> data;  // DATA, for the text only
  data.object.address = u"d";
  Set(0x80000, data.get());
  EXPECT_EQ(Bytes(), Block(35, checks + "d" + std::string(1, '\0') + U32(7) + U32(1)));

  HostObject<0x494E5420> int_value;  // "INT "
  int_value.object.word = 0xFFFFFFFF;
  Set(0x80001, int_value.get());
  HostObject<0x44575244> dword;  // DWRD
  dword.object.word = 0;
  Set(0x80003, dword.get());
  // Numbers are replaced in place, so the size stays 35; the combo box selection goes from 1 to 0.
  EXPECT_EQ(Bytes(), Block(35, checks + "d" + std::string(1, '\0') + U32(0xFFFFFFFF) + U32(0)));
  EXPECT_TRUE(fake::Messages().empty());
}

TEST_F(Sheet, RefusedValuesChangeNothing) {
  Document document(WithProperties(kSheet));
  WriteDefaults();
  const std::string before = Bytes();

  HostObject<0x44415441> data;  // DATA for a number
  data.object.address = u"5";
  Set(0x80001, data.get());
  HostObject<0x41424344> unknown;  // ABCD
  Set(0x80000, unknown.get());
  HostObject<0x53545257> strw;
  strw.object.address = u"x";
  Set(0x80000 + 8, strw.get());  // past the last property: no change, no message
  Set(0x80000, nullptr);
  EXPECT_EQ(Bytes(), before);
  // Four calls give two messages: the ID past the end and the null value are ignored silently.
  ASSERT_EQ(fake::Messages().size(), 2u);
  EXPECT_EQ(fake::Messages()[0].text, "ERROR: Got Buff type for non-string property.");
  EXPECT_EQ(fake::Messages()[0].caption, "Mosskit - Property error");
  EXPECT_EQ(fake::Messages()[0].style, 0u);
  EXPECT_EQ(fake::Messages()[1].text,
            "Assuming class ID is custom - but no custom code yet written.");
  EXPECT_EQ(fake::Messages()[1].caption, "Mosskit - Error");
  EXPECT_EQ(fake::Messages()[1].style, 0u);
}

}  // namespace
}  // namespace tw
