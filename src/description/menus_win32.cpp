// The action, condition and expression menus: made afresh for the host on every
// request from the menu arrays of the current language object, and the conversion of
// a chosen command back into an ACE number.
#include <windows.h>

#include <cstdint>
#include <new>

#include "document/document.h"
#include "description/menus.h"
#include "host/host_services.h"
#include "host/messages.h"
#include "host/platform.h"
#include "host/wide.h"
#include "text/utf8_for_host.h"

namespace tw {

namespace {

// The host's menus show at most this many characters of a text, less one for the end.
constexpr size_t kMenuTextCapacity = 80;

// Appends an entry whose text comes from the document (UTF-8), cut to what the host's
// menus show. Throws std::bad_alloc when there is no memory for the wide text: an
// entry without its text is not made.
BOOL AppendWithText(HMENU menu, UINT flags, UINT_PTR id, const char* utf8) {
  char16_t* text = NewWideFromUtf8(utf8);
  if (text == nullptr) throw std::bad_alloc();
  size_t length = 0;
  while (length < kMenuTextCapacity - 1 && text[length] != u'\0') ++length;
  text[length] = u'\0';
  const BOOL ok = AppendMenuW(menu, flags, id, AsWide(text));
  FreeWideText(text);
  return ok;
}

// The walk's entries as Win32 menu entries, each appended at the end.
class Win32MenuBuilder final : public MenuBuilder {
 public:
  Menu NewPopup() override { return CreatePopupMenu(); }
  void DestroyPopup(Menu popup) override { DestroyMenu(static_cast<HMENU>(popup)); }
  bool AppendSeparator(Menu menu) override {
    return AppendMenuW(static_cast<HMENU>(menu), MF_SEPARATOR, 0, nullptr);
  }
  bool AppendPopup(Menu menu, Menu popup, const char* title) override {
    return AppendWithText(static_cast<HMENU>(menu), MF_POPUP, reinterpret_cast<UINT_PTR>(popup),
                          title);
  }
  bool AppendItem(Menu menu, uint32_t id, bool disabled, const char* text) override {
    return AppendWithText(static_cast<HMENU>(menu), MF_STRING | (disabled ? MF_GRAYED : 0u), id,
                          text);
  }
};

}  // namespace

void* NewMenuForHost(const HostServices* host, int32_t base, const doc::Value* array) {
  if (!HostIsCompatible(host)) return nullptr;
  HMENU menu = CreatePopupMenu();
  // Without a kept array (no SDK object) the host gets an empty menu.
  if (menu == nullptr || array == nullptr) return menu;
  Win32MenuBuilder builder;
  try {
    WalkMenu(base, *array, menu, builder);
  } catch (const std::bad_alloc&) {
    // A menu missing entries is not handed over: the editor gets none this time.
    DestroyMenu(menu);
    Show(messages::kMenuOutOfMemory);
    return nullptr;
  }
  return menu;
}

}  // namespace tw
