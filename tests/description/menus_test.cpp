#include "description/menus.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "document/parse.h"

namespace tw {
namespace {

// Records the items a walk appends to the top menu.
class ItemRecorder final : public MenuBuilder {
 public:
  struct Item {
    uint32_t id;
    bool disabled;
    std::string text;
  };
  std::vector<Item> items;

  Menu NewPopup() override { return nullptr; }
  void DestroyPopup(Menu) override {}
  bool AppendSeparator(Menu) override { return true; }
  bool AppendPopup(Menu, Menu, const char*) override { return true; }
  bool AppendItem(Menu, uint32_t id, bool disabled, const char* text) override {
    items.push_back({id, disabled, text});
    return true;
  }
};

// An item's command ID is the low 32 bits of base + number for every number the
// document can hold, the 32-bit and 64-bit limits included (a huge number reads as the limit);
// numbers that are not integers are truncated, and other kinds read as 0.
TEST(MenuWalk, CommandIdsAreTheLow32BitsOfBasePlusNumber) {
  const char* text =
      "[[1e300, \"huge\"], [-1e300, \"tiny\"], [9223372036854775807, \"max\"],"
      " [-9223372036854775808, \"min\"], [2.9, \"two\", true], [-2.9, \"minus two\"],"
      " [\"7\", \"text number\"], [null, \"null number\"], [4294967295, \"wraps\"],"
      " [2147483647, \"int max\"], [2147483648, \"int max + 1\"], [-2147483648, \"int min\"],"
      " [-2147483649, \"int min - 1\"], [4294967296, \"2^32\"]]";
  std::string error;
  json_value* root = ParseDescription(text, std::strlen(text), &error);
  ASSERT_NE(root, nullptr) << error;
  ItemRecorder recorder;
  WalkMenu(kActionMenuBase, *root, nullptr, recorder);
  FreeDescription(root);

  const struct {
    uint32_t id;
    bool disabled;
    const char* text;
  } expected[] = {
      {24999, false, "huge"},
      {25000, false, "tiny"},
      {24999, false, "max"},
      {25000, false, "min"},
      {25002, true, "two"},
      {24998, false, "minus two"},
      {25000, false, "text number"},
      {25000, false, "null number"},
      {24999, false, "wraps"},
      // The 32-bit limits of the number: the sum is taken whole, then cut to 32 bits.
      {2147508647u, false, "int max"},
      {2147508648u, false, "int max + 1"},
      {2147508648u, false, "int min"},
      {2147508647u, false, "int min - 1"},
      {25000, false, "2^32"},
  };
  ASSERT_EQ(recorder.items.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].text);
    EXPECT_EQ(recorder.items[i].id, expected[i].id);
    EXPECT_EQ(recorder.items[i].disabled, expected[i].disabled);
    EXPECT_EQ(recorder.items[i].text, expected[i].text);
  }
}

}  // namespace
}  // namespace tw
