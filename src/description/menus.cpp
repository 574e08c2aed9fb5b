#include <vector>

#include "description/menus.h"

namespace tw {

void WalkMenu(int32_t base, const doc::Value& array, MenuBuilder::Menu menu, MenuBuilder& builder) {
  struct Level {
    const doc::Value* array;
    uint32_t next;
    MenuBuilder::Menu menu;
  };
  int entries = 0;
  std::vector<Level> stack;
  stack.push_back({&array, 0, menu});
  while (!stack.empty() && entries < kMaxMenuEntries) {
    Level& level = stack.back();
    const uint32_t count = doc::IsArray(*level.array) ? doc::Count(*level.array) : 0;
    if (level.next >= count) {
      stack.pop_back();
      continue;
    }
    const doc::Value& e = doc::Element(*level.array, level.next++);
    const MenuBuilder::Menu target = level.menu;

    if (doc::IsString(e)) {
      if (doc::EqualsNoCase(doc::Text(e), "Separator") && builder.AppendSeparator(target)) {
        ++entries;
      }
      continue;
    }

    const doc::Value& first = doc::Element(e, 0);
    if (doc::IsString(first) && doc::IsArray(doc::Element(e, 1))) {
      // stack.size() is the depth the new submenu would have.
      if (stack.size() > static_cast<size_t>(kMaxMenuDepth)) continue;
      const MenuBuilder::Menu popup = builder.NewPopup();
      if (popup == nullptr) continue;
      bool appended = false;
      try {
        appended = builder.AppendPopup(target, popup, doc::Text(first));
      } catch (...) {
        builder.DestroyPopup(popup);
        throw;
      }
      if (!appended) {
        builder.DestroyPopup(popup);
        continue;
      }
      ++entries;
      // Once appended, the popup goes with the menu that holds it.
      stack.push_back({&e, 0, popup});  // `level` is not used after this
      continue;
    }

    // An item.
    const int64_t number = doc::Integer(first);
    // Added as unsigned numbers: the low 32 bits are the same, and a number near the
    // 64-bit limits (a huge one reads as the limit) cannot overflow the sum.
    const auto id =
        static_cast<uint32_t>(static_cast<uint64_t>(int64_t{base}) + static_cast<uint64_t>(number));
    const bool disabled = doc::Truth(doc::Element(e, 2));
    if (builder.AppendItem(target, id, disabled, doc::Text(doc::Element(e, 1)))) ++entries;
  }
}

uint32_t CodeFromMenu(uint32_t id, int32_t base) {
  const int32_t low = static_cast<int16_t>(id & 0xFFFFu);
  return static_cast<uint16_t>(low - base);
}

}  // namespace tw
