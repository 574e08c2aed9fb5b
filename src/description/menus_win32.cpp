// The action, condition and expression menus: built once from the description
// document, copied afresh for the host on every request, and the conversion of a
// chosen command back into an ACE number.
#include <windows.h>

#include <cstdint>
#include <new>
#include <vector>

#include "description/document.h"
#include "description/menus.h"
#include "host/host_services.h"
#include "host/messages.h"
#include "host/platform.h"
#include "host/wide.h"
#include "text/light.h"

namespace tw {

namespace {

HMENU g_action_menu = nullptr;
HMENU g_condition_menu = nullptr;
HMENU g_expression_menu = nullptr;

// Appends an entry whose text comes from the document (UTF-8). Throws std::bad_alloc
// when there is no memory for the wide text: an entry without its text is not made.
BOOL AppendWithText(HMENU menu, UINT flags, UINT_PTR id, const char* utf8) {
  char16_t* text = NewWideFromUtf8(utf8);
  if (text == nullptr) throw std::bad_alloc();
  const BOOL ok = AppendMenuW(menu, flags, id, AsWide(text));
  FreeWideText(text);
  return ok;
}

// The walk's entries as Win32 menu entries, each appended by position.
class Win32MenuBuilder final : public MenuBuilder {
 public:
  Menu NewPopup() override { return CreatePopupMenu(); }
  void DestroyPopup(Menu popup) override { DestroyMenu(static_cast<HMENU>(popup)); }
  bool AppendSeparator(Menu menu) override {
    return AppendMenuW(static_cast<HMENU>(menu), MF_SEPARATOR | MF_BYPOSITION, 0, nullptr);
  }
  bool AppendPopup(Menu menu, Menu popup, const char* title) override {
    return AppendWithText(static_cast<HMENU>(menu), MF_POPUP | MF_BYPOSITION,
                          reinterpret_cast<UINT_PTR>(popup), title);
  }
  bool AppendItem(Menu menu, uint32_t id, bool disabled, const char* text) override {
    return AppendWithText(static_cast<HMENU>(menu),
                          MF_STRING | MF_BYPOSITION | (disabled ? MF_GRAYED : 0u), id, text);
  }
};

// Fills `menu` (a new top-level menu when null) from a menu array of the document.
// Out of memory, the menu is destroyed (when made here) and std::bad_alloc goes on to
// the caller: a menu missing entries is never kept.
HMENU BuildMenu(int32_t base, const doc::Value& array, HMENU menu) {
  const bool made_here = menu == nullptr;
  if (made_here) menu = CreateMenu();
  if (menu == nullptr) return nullptr;
  Win32MenuBuilder builder;
  try {
    WalkMenu(base, array, menu, builder);
  } catch (const std::bad_alloc&) {
    if (made_here) DestroyMenu(menu);
    throw;
  }
  return menu;
}

// Appends copies of all of `source`'s entries (submenus copied into new popup menus,
// greyed and checked states kept) to `destination`. Texts are copied up to 79
// characters. Walks with its own stack, bounded by kMaxMenuDepth. False when memory
// ran out before the copy was complete.
bool CopyMenu(HMENU destination, HMENU source) {
  struct Level {
    HMENU source;
    HMENU destination;
    int next;
    int count;
  };
  wchar_t text[80];
  try {
    std::vector<Level> stack;
    stack.push_back({source, destination, 0, GetMenuItemCount(source)});
    while (!stack.empty()) {
      Level& level = stack.back();
      if (level.next >= level.count) {
        stack.pop_back();
        continue;
      }
      const int position = level.next++;
      const HMENU from = level.source;
      const HMENU to = level.destination;

      MENUITEMINFOW info{};
      info.cbSize = sizeof info;
      info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU;
      if (!GetMenuItemInfoW(from, static_cast<UINT>(position), TRUE, &info)) continue;
      if (info.fType & MFT_SEPARATOR) {
        AppendMenuW(to, MF_SEPARATOR, 0, nullptr);
        continue;
      }
      text[0] = L'\0';
      GetMenuStringW(from, static_cast<UINT>(position), text, 80, MF_BYPOSITION);
      if (info.hSubMenu != nullptr) {
        if (stack.size() > static_cast<size_t>(kMaxMenuDepth)) continue;
        HMENU popup = CreatePopupMenu();
        if (popup == nullptr) continue;
        if (!AppendMenuW(to, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), text)) {
          DestroyMenu(popup);
          continue;
        }
        stack.push_back({info.hSubMenu, popup, 0, GetMenuItemCount(info.hSubMenu)});
        continue;
      }
      AppendMenuW(to, MF_STRING | (info.fState & (MFS_GRAYED | MFS_CHECKED)), info.wID, text);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

HMENU NewMenuFrom(const HostServices* host, HMENU cached) {
  if (!HostIsCompatible(host)) return nullptr;
  HMENU menu = CreatePopupMenu();
  if (menu != nullptr && !CopyMenu(menu, cached)) {
    // A menu missing entries is not handed over: the editor gets none this time.
    DestroyMenu(menu);
    Show(messages::kMenuOutOfMemory);
    return nullptr;
  }
  return menu;
}

}  // namespace

void BuildCachedMenus(const doc::Value& language) {
  DestroyCachedMenus();
  g_action_menu = BuildMenu(kActionMenuBase, doc::Member(language, "ActionMenu"), nullptr);
  g_condition_menu =
      BuildMenu(kConditionMenuBase, doc::Member(language, "ConditionMenu"), nullptr);
  g_expression_menu =
      BuildMenu(kExpressionMenuBase, doc::Member(language, "ExpressionMenu"), nullptr);
}

void* NewMenuForHost(const HostServices* host, int32_t base) {
  const HMENU cached = base == kActionMenuBase      ? g_action_menu
                       : base == kConditionMenuBase ? g_condition_menu
                                                    : g_expression_menu;
  return NewMenuFrom(host, cached);
}

void DestroyCachedMenus() {
  for (HMENU* menu : {&g_action_menu, &g_condition_menu, &g_expression_menu}) {
    if (*menu != nullptr) DestroyMenu(*menu);
    *menu = nullptr;
  }
}

}  // namespace tw
