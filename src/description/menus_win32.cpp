// The action, condition and expression menus: built once from the description
// document into the library's own memory, made afresh as Win32 menus for the host on
// every request, and the conversion of a chosen command back into an ACE number.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "description/document.h"
#include "description/menus.h"
#include "host/host_services.h"
#include "host/messages.h"
#include "host/platform.h"
#include "host/wide.h"

namespace tw {

namespace {

// The cached menus. They hold no handle of the window manager: the library gives them
// back at unload, inside the process-detach notification, where calling the window
// manager (DestroyMenu) is against the platform's rules for DLL entry points; freeing
// the library's own memory there is allowed.
MenuEntry* g_action_menu = nullptr;
MenuEntry* g_condition_menu = nullptr;
MenuEntry* g_expression_menu = nullptr;

// The host's menus show at most this many characters of a text, less one for the end.
constexpr size_t kMenuTextCapacity = 80;

// `text` cut to what the host's menus show, zero-terminated in `buffer`.
const wchar_t* MenuText(const std::u16string& text, wchar_t (&buffer)[kMenuTextCapacity]) {
  const size_t n = text.size() < kMenuTextCapacity - 1 ? text.size() : kMenuTextCapacity - 1;
  for (size_t i = 0; i < n; ++i) buffer[i] = static_cast<wchar_t>(text[i]);
  buffer[n] = L'\0';
  return buffer;
}

// Appends Win32 entries for all of `source`'s entries (submenus as new popup menus,
// greyed states kept) to `destination`. Texts are cut to 79 characters. Walks with its
// own stack, bounded by kMaxMenuDepth. False when memory ran out before the menu was
// complete.
bool AppendEntries(HMENU destination, const MenuEntry& source) {
  struct Level {
    const MenuEntry* source;
    HMENU destination;
    size_t next;
  };
  wchar_t text[kMenuTextCapacity];
  try {
    std::vector<Level> stack;
    stack.push_back({&source, destination, 0});
    while (!stack.empty()) {
      Level& level = stack.back();
      if (level.next >= level.source->entries.size()) {
        stack.pop_back();
        continue;
      }
      const MenuEntry& entry = *level.source->entries[level.next++];
      const HMENU to = level.destination;
      switch (entry.kind) {
        case MenuEntry::Kind::kSeparator:
          AppendMenuW(to, MF_SEPARATOR, 0, nullptr);
          break;
        case MenuEntry::Kind::kItem:
          AppendMenuW(to, MF_STRING | (entry.disabled ? MF_GRAYED : 0u), entry.id,
                      MenuText(entry.text, text));
          break;
        case MenuEntry::Kind::kPopup: {
          if (stack.size() > static_cast<size_t>(kMaxMenuDepth)) break;
          HMENU popup = CreatePopupMenu();
          if (popup == nullptr) break;
          if (!AppendMenuW(to, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), MenuText(entry.text, text))) {
            DestroyMenu(popup);
            break;
          }
          stack.push_back({&entry, popup, 0});  // `level` is not used after this
          break;
        }
      }
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

HMENU NewMenuFrom(const HostServices* host, const MenuEntry* cached) {
  if (!HostIsCompatible(host)) return nullptr;
  HMENU menu = CreatePopupMenu();
  // Without a cached menu (no SDK object) the host gets an empty one.
  if (menu != nullptr && cached != nullptr && !AppendEntries(menu, *cached)) {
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
  g_action_menu = BuildMenuTree(kActionMenuBase, doc::Member(language, "ActionMenu")).release();
  g_condition_menu =
      BuildMenuTree(kConditionMenuBase, doc::Member(language, "ConditionMenu")).release();
  g_expression_menu =
      BuildMenuTree(kExpressionMenuBase, doc::Member(language, "ExpressionMenu")).release();
}

void* NewMenuForHost(const HostServices* host, int32_t base) {
  const MenuEntry* cached = base == kActionMenuBase      ? g_action_menu
                            : base == kConditionMenuBase ? g_condition_menu
                                                         : g_expression_menu;
  return NewMenuFrom(host, cached);
}

void DestroyCachedMenus() {
  for (MenuEntry** menu : {&g_action_menu, &g_condition_menu, &g_expression_menu}) {
    delete *menu;
    *menu = nullptr;
  }
}

}  // namespace tw
