// The action, condition and expression menus offered to the editor.
#pragma once

#include <cstdint>

#include "document/document.h"

namespace tw {

struct HostServices;

// Command ID of ACE 0 of each kind; ACE n has base + n.
inline constexpr int32_t kActionMenuBase = 25000;
inline constexpr int32_t kConditionMenuBase = 26000;
inline constexpr int32_t kExpressionMenuBase = 27000;

// Limits that keep a hostile document from exhausting the process's menu handles or
// the stack of code that walks menus: submenus nested deeper than this are left out,
// and a menu with all its submenus holds at most this many entries.
inline constexpr int kMaxMenuDepth = 32;
inline constexpr int kMaxMenuEntries = 4096;

// What a menu walk makes, in the order it makes it. The host's Win32 menus implement
// it; a menu is an opaque handle to the walk.
class MenuBuilder {
 public:
  using Menu = void*;
  // A new, empty popup menu, or null when none can be had.
  virtual Menu NewPopup() = 0;
  // Destroys a popup menu that could not be appended.
  virtual void DestroyPopup(Menu popup) = 0;
  // Each appends one entry at the end of `menu` and tells whether it was appended;
  // each may throw std::bad_alloc.
  virtual bool AppendSeparator(Menu menu) = 0;
  virtual bool AppendPopup(Menu menu, Menu popup, const char* title) = 0;  // title in UTF-8
  virtual bool AppendItem(Menu menu, uint32_t id, bool disabled, const char* text) = 0;

 protected:
  ~MenuBuilder() = default;
};

// Fills `menu` from a menu array of the document. Elements are texts ("Separator" in
// any letter case gives a separator line; other texts give nothing), [number, text] or
// [number, text, true] items, and [title, array, ...] submenus, whose title is seen
// once more, as a bare text, at the top of their own elements. An item's command ID
// is the low 32 bits of `base` + its number (a number that is not an integer is
// truncated toward zero; any other kind reads as 0). The walk keeps its own stack,
// so the document's nesting never reaches the call stack; submenus deeper than
// kMaxMenuDepth and entries beyond kMaxMenuEntries are left out, and an entry the
// builder could not append does not count. Out of memory (in the walk or in the
// builder), std::bad_alloc goes on to the caller, after a popup that was not appended
// has been destroyed.
void WalkMenu(int32_t base, const doc::Value& array, MenuBuilder::Menu menu, MenuBuilder& builder);

// The SDK object keeps the language's "ActionMenu", "ConditionMenu" and
// "ExpressionMenu" (once, during its construction) as the menus the host is given.
// The library holds no menu of the window manager's between requests: they are the
// document's own arrays, which live as long as the SDK object and go with it, so the
// unload has no menu to destroy (it runs inside the process-detach notification, where
// calling the window manager is against the platform's rules for DLL entry points).

// A new Win32 popup menu made from the kept menu `array` whose command IDs start at
// `base` (kActionMenuBase, kConditionMenuBase or kExpressionMenuBase), for the host to
// keep: submenus, greyed states, and texts up to 79 characters (each text is read
// into a buffer of 80 wide characters, its terminator included). Empty when there is
// no array (no SDK object). Null when the host is not compatible, and (after a
// message) when memory ran out before the menu was whole: a menu missing entries is
// never handed over.
void* NewMenuForHost(const HostServices* host, int32_t base, const doc::Value* array);

// The ACE number of a command ID of the menu that starts at `base`: the low 16 bits of
// the ID, taken as signed, less the base, kept to 16 bits. No range check: a foreign
// ID gives a meaningless number.
uint32_t CodeFromMenu(uint32_t id, int32_t base);

}  // namespace tw
