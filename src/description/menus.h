// The action, condition and expression menus offered to the editor.
#pragma once

#include <cstdint>

#include "description/document.h"

namespace tw {

// Command ID of ACE 0 of each kind; ACE n has base + n.
inline constexpr int32_t kActionMenuBase = 25000;
inline constexpr int32_t kConditionMenuBase = 26000;
inline constexpr int32_t kExpressionMenuBase = 27000;

// Limits that keep a hostile document from exhausting the process's menu handles or
// the stack of code that walks menus: submenus nested deeper than this are left out,
// and a menu with all its submenus holds at most this many entries.
inline constexpr int kMaxMenuDepth = 32;
inline constexpr int kMaxMenuEntries = 4096;

// Builds the three cached menus from the language's "ActionMenu", "ConditionMenu"
// and "ExpressionMenu" (once, during the SDK construction).
void BuildCachedMenus(const doc::Value& language);

// Destroys the cached menus (at unload).
void DestroyCachedMenus();

}  // namespace tw
