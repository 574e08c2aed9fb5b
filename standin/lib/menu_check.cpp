/*
 * Checks a language's action, condition and expression menus against the lists of entries they
 * offer, and returns warnings with places in the source text. For each kind, CheckMenus runs the
 * library's menu walk into an ItemRecorder, then finds the array behind a recorded item by the
 * address of its text, not by its content. The number written in the document is compared with the
 * entry read back from the command ID, and the entries reached are remembered so that repeated and
 * unreached ones can be told. The parsed document must stay in place throughout, since items hold
 * pointers into it.
 */
#include "menu_check.h"

#include <cstdint>
#include <map>

#include "description/menus.h"
#include "document_places.h"

namespace standin {
namespace {

namespace doc = tw::doc;

struct MenuKind {
  const char* noun;
  const char* list_key;
  const char* menu_key;
  int32_t base;
  const char* next_noun;  // the kind whose command IDs follow, or null
};
constexpr MenuKind kKinds[] = {
    {"action", "Actions", "ActionMenu", tw::kActionMenuBase, "condition"},
    {"condition", "Conditions", "ConditionMenu", tw::kConditionMenuBase, "expression"},
    {"expression", "Expressions", "ExpressionMenu", tw::kExpressionMenuBase, nullptr},
};

// The command IDs one menu tells apart: the next kind's menu starts 1000 further on.
constexpr int64_t kIdsPerMenu = tw::kConditionMenuBase - tw::kActionMenuBase;

// The library's menu walk, recording each item it appends and nothing else.
class ItemRecorder : public tw::MenuBuilder {
 public:
  // text stays the pointer the walk passed, not a copy: CheckMenus looks up that address in the
  // map from ElementsByText, where a copied string would not be found.
  struct Item {
    uint32_t id;
    const char* text;
  };
  std::vector<Item> items;

  // The handles run 1, 2, 3 and so on, so the first is not null and each popup differs from the
  // last; nothing in this class uses them as real menus.
  Menu NewPopup() override { return reinterpret_cast<Menu>(++popups_); }
  void DestroyPopup(Menu) override {}
  bool AppendSeparator(Menu) override { return true; }
  bool AppendPopup(Menu, Menu, const char*) override { return true; }
  bool AppendItem(Menu, uint32_t id, bool, const char* text) override {
    items.push_back({id, text});
    return true;
  }

 private:
  uintptr_t popups_ = 0;
};

// Where each text of the menu array sits: the element holding it as its element 1,
// and the path of indices to that element. The walk tells an item by its text, whose
// bytes belong to that one element of the parsed document.
struct ItemElement {
  const doc::Value* element;
  std::vector<int64_t> path;
};
// The map compares addresses, so two items that both read Jump keep an entry each.
std::map<const char*, ItemElement> ElementsByText(const doc::Value& menu) {
  std::map<const char*, ItemElement> out;
  struct Level {
    const doc::Value* array;
    std::vector<int64_t> path;
  };
  std::vector<Level> stack{{&menu, {}}};
  while (!stack.empty()) {
    // Taken by copy, because pop_back destroys the original and the push_back below may move the
    // stack's storage.
    const Level level = stack.back();
    stack.pop_back();
    const uint32_t n = doc::IsArray(*level.array) ? doc::Count(*level.array) : 0;
    for (uint32_t i = 0; i < n; ++i) {
      const doc::Value& e = doc::Element(*level.array, i);
      if (!doc::IsArray(e)) continue;
      std::vector<int64_t> path = level.path;
      path.push_back(i);
      const doc::Value& text = doc::Element(e, 1);
      if (doc::IsString(text)) out.emplace(doc::Text(text), ItemElement{&e, path});
      // Items and submenus are not told apart here: both are searched further, and an item holding
      // just a number and a text adds nothing.
      stack.push_back({&e, path});
    }
  }
  return out;
}

std::string Quote(const char* text) { return std::string("\"") + text + "\""; }

// The source text of the value at `offset`, as the user wrote it (a number, a quoted
// text, a truth value), kept short.
std::string SourceToken(const std::string& bytes, size_t offset) {
  if (offset == std::string::npos) return "";
  size_t end = offset;
  if (end < bytes.size() && bytes[end] == '"') {
    end = bytes.find('"', end + 1);
    end = end == std::string::npos ? bytes.size() : end + 1;
  } else {
    // A bare value ends at a comma, a closing bracket, white space or a slash, where a comment may
    // start: 12, "Jump"] gives 12.
    while (end < bytes.size() &&
           std::string_view(",]} \t\r\n/").find(bytes[end]) == std::string_view::npos)
      ++end;
  }
  std::string token = bytes.substr(offset, end - offset);
  // 37 bytes and three dots make 40, so a shortened token is no longer than the longest one left
  // whole.
  if (token.size() > 40) token = token.substr(0, 37) + "...";
  return token;
}

// code must be an index inside list. An entry titled Jump at index 3 becomes action 3 ("Jump"); an
// empty title leaves the brackets out.
std::string EntryName(const MenuKind& kind, const doc::Value& list, int64_t code) {
  std::string out = std::string(kind.noun) + " " + std::to_string(code);
  const char* title = doc::Text(doc::Member(doc::Element(list, code), "Title"));
  if (*title != '\0') out += " (" + Quote(title) + ")";
  return out;
}

}  // namespace

std::vector<DocumentWarning> CheckMenus(const doc::Value& language,
                                        const std::string& language_name,
                                        const std::string& bytes) {
  std::vector<DocumentWarning> warnings;
  for (const MenuKind& kind : kKinds) {
    const doc::Value& list = doc::Member(language, kind.list_key);
    const int64_t count = doc::IsArray(list) ? doc::Count(list) : 0;
    const doc::Value& menu = doc::Member(language, kind.menu_key);
    const std::vector<PathStep> menu_path{{language_name}, {kind.menu_key}};
    // Gives the place in brackets with a leading space, or nothing when the text has no such path,
    // so callers can append the result without a test.
    auto place_of = [&](std::vector<PathStep> path) {
      const size_t offset = LocateValue(bytes, path);
      return offset == std::string::npos ? std::string() : " (" + PlaceText(bytes, offset) + ")";
    };

    ItemRecorder recorder;
    tw::WalkMenu(kind.base, menu, nullptr, recorder);
    const std::map<const char*, ItemElement> elements = ElementsByText(menu);

    // The first item reaching each entry, by the entry number the editor reads back.
    std::map<uint32_t, std::string> first_item;
    int ordinal = 0;
    for (const ItemRecorder::Item& item : recorder.items) {
      ++ordinal;
      // The entry the editor will read, which can differ from the number in the document; the
      // checks below need both.
      const uint32_t code = tw::CodeFromMenu(item.id, kind.base);
      const auto found = elements.find(item.text);
      std::string where, number_text;
      bool whole = false;
      int64_t number = 0;
      if (found != elements.end()) {
        std::vector<PathStep> path = menu_path;
        std::string indices;
        for (int64_t i : found->second.path) {
          path.push_back({"", i});
          indices.append(1, '[').append(std::to_string(i)).append(1, ']');
        }
        // Located before the index 0 joins the path, so the warning points at the item's array;
        // the longer path then finds the number inside it.
        const std::string at = place_of(path);
        where = Quote(kind.menu_key) + indices + ", the item " + Quote(item.text) + at;
        path.push_back({"", 0});
        const doc::Value& first = doc::Element(*found->second.element, 0);
        whole = doc::IsInteger(first);
        number = doc::Integer(first);
        number_text = SourceToken(bytes, LocateValue(bytes, path));
        if (number_text.empty()) number_text = std::to_string(number);
      } else {
        // An item without a text of its own: the library gives it number 0.
        where = Quote(kind.menu_key) + ", item " + std::to_string(ordinal) +
                " in menu order (it has no text)";
        // whole stays false here, so an item without a matching element gets a warning below.
        number_text = "(none)";
      }

      const bool in_range = whole && number >= 0 && number < count;
      if (!in_range) {
        std::string text;
        if (!whole) {
          text = "its number " + number_text + " is not a whole number";
        } else if (static_cast<int64_t>(code) == number || number < 0) {
          text = "its number " + number_text + " names no " + kind.noun + ": the document has " +
                 std::to_string(count) + " " + kind.noun + (count == 1 ? "" : "s") +
                 (count > 0 ? ", numbered 0 to " + std::to_string(count - 1) : std::string());
        } else {
          // A number that is not negative, yet does not come back from its own ID, was altered on
          // its way through the 32-bit command ID.
          text = "its number " + number_text + " is out of range: its command ID wraps to " +
                 std::to_string(item.id);
        }
        if (code < count) {
          text += "; the editor reads the item as " + EntryName(kind, list, code);
        } else {
          text += std::string("; the editor's menu offers ") +
                  (kind.noun[0] == 'c' ? "a " : "an ") + kind.noun + " that does not exist (" +
                  std::string(kind.noun) + " " + std::to_string(code) + ")";
        }
        warnings.push_back({where, text + "."});
      }
      // Judged by the entry the editor reads, not by in_range: an item with a wrong number still
      // takes up the entry its ID leads to.
      if (code < count) {
        // emplace keeps the first item, so a third item for an entry is also reported against the
        // first.
        const auto [first, inserted] = first_item.emplace(code, where);
        if (!inserted) {
          warnings.push_back({where, "a second item for " + EntryName(kind, list, code) +
                                         ", which the item " + first->second +
                                         " reaches already."});
        }
      }
    }

    // Entries no item reaches: the editor cannot offer them.
    if (count > 0 && recorder.items.empty()) {
      // One warning stands for the whole list here; the loop in the other branch would give one
      // for each entry.
      warnings.push_back(
          {Quote(kind.list_key) + place_of({{language_name}, {kind.list_key}}),
           "the " + std::to_string(count) + " " + kind.noun + (count == 1 ? "" : "s") +
               " cannot be chosen: " +
               (doc::IsArray(menu) ? Quote(kind.menu_key) + " has no item"
                                   : "the language has no " + Quote(kind.menu_key) + " array") +
               ", so the editor's menu is empty."});
    } else {
      for (int64_t code = 0; code < count; ++code) {
        if (first_item.count(static_cast<uint32_t>(code)) != 0) continue;
        warnings.push_back(
            {EntryName(kind, list, code) + place_of({{language_name}, {kind.list_key}, {"", code}}),
             "no item of " + Quote(kind.menu_key) + " reaches it, so the editor cannot offer it."});
      }
    }

    // Exactly 1000 entries still fit, as 0 to 999. With 1001, entry 1000 gets the base plus 1000,
    // where the next kind's IDs begin. The size of the list decides this, whether or not an item
    // reaches those entries.
    if (count > kIdsPerMenu) {
      const int64_t first_shared = kind.base + kIdsPerMenu;
      std::string text = "the document has " + std::to_string(count) + " " + kind.noun +
                         "s, more than the " + std::to_string(kIdsPerMenu) +
                         " the command IDs tell apart: " + kind.noun + " " +
                         std::to_string(kIdsPerMenu) + " and later get the IDs from " +
                         std::to_string(first_shared);
      text += kind.next_noun != nullptr
                  ? std::string(", which are those of ") + kind.next_noun + " 0 and later."
                  : std::string(", beyond the IDs kept for ") + kind.noun + "s.";
      warnings.push_back({EntryName(kind, list, kIdsPerMenu) +
                              place_of({{language_name}, {kind.list_key}, {"", kIdsPerMenu}}),
                          text});
    }
  }
  return warnings;
}

}  // namespace standin
