#include "description/menus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "description/parse.h"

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
      {24999, false, "huge"},       {25000, false, "tiny"},        {24999, false, "max"},
      {25000, false, "min"},        {25002, true, "two"},          {24998, false, "minus two"},
      {25000, false, "text number"}, {25000, false, "null number"}, {24999, false, "wraps"},
      // The 32-bit limits of the number: the sum is taken whole, then cut to 32 bits.
      {2147508647u, false, "int max"}, {2147508648u, false, "int max + 1"},
      {2147508648u, false, "int min"}, {2147508647u, false, "int min - 1"},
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

// The cached menu as the library keeps it: one line per entry, "ID text" with
// " (grey)", "---" for a separator, "title {" ... "}" around a submenu's entries.
void Describe(const MenuEntry& menu, const std::string& indent, std::string* out) {
  for (const std::unique_ptr<MenuEntry>& e : menu.entries) {
    const std::string text(e->text.begin(), e->text.end());  // ASCII texts only here
    switch (e->kind) {
      case MenuEntry::Kind::kSeparator:
        *out += indent + "---\n";
        break;
      case MenuEntry::Kind::kItem:
        *out += indent + std::to_string(e->id) + " " + text + (e->disabled ? " (grey)" : "") + "\n";
        break;
      case MenuEntry::Kind::kPopup:
        *out += indent + text + " {\n";
        Describe(*e, indent + "  ", out);
        *out += indent + "}\n";
        break;
    }
  }
}

std::string TreeOf(const std::string& text) {
  std::string error;
  json_value* root = ParseDescription(text.data(), text.size(), &error);
  EXPECT_NE(root, nullptr) << error;
  if (root == nullptr) return "";
  const std::unique_ptr<MenuEntry> menu = BuildMenuTree(kConditionMenuBase, *root);
  FreeDescription(root);
  std::string out;
  Describe(*menu, "", &out);
  return out;
}

// A submenu's elements are its own: the title again (a bare text, ignored), then
// its entries.
TEST(CachedMenu, HoldsEveryEntryTheWalkAppends) {
  EXPECT_EQ(TreeOf(R"([[0, "Zero"], "separator", "ignored text", [1, "One", true],
                       ["Sub", [2, "Two"], ["Deeper", [3, ""]], "Separator"], [4, "Four"]])"),
            "26000 Zero\n---\n26001 One (grey)\nSub {\n  26002 Two\n  Deeper {\n"
            "    26003 \n  }\n  ---\n}\n26004 Four\n");
  EXPECT_EQ(TreeOf("[]"), "");
  EXPECT_EQ(TreeOf(R"({"not": "an array"})"), "");
}

// The walk's limits hold for the cached menu too: nothing deeper than kMaxMenuDepth,
// nothing past kMaxMenuEntries.
TEST(CachedMenu, KeepsTheWalksLimits) {
  std::string nested = "[0, \"leaf\"]";
  for (int d = 0; d < kMaxMenuDepth + 5; ++d) nested = "[\"m\", " + nested + "]";
  const std::string deep = TreeOf("[" + nested + "]");
  EXPECT_EQ(std::count(deep.begin(), deep.end(), '{'), kMaxMenuDepth);
  EXPECT_EQ(deep.find("leaf"), std::string::npos);

  std::string many = "[";
  for (int i = 0; i < kMaxMenuEntries + 10; ++i) many += (i ? ", " : "") + std::string("\"Separator\"");
  const std::string wide = TreeOf(many + "]");
  EXPECT_EQ(std::count(wide.begin(), wide.end(), '\n'), kMaxMenuEntries);
}

}  // namespace
}  // namespace tw
