// Report sections: the event editor's menus and, for every action, condition and
// expression, its text, its parameter titles and its record, as the editor reads them.
#include <cstdint>
#include <string>

#include "commands.h"

namespace standin {
namespace {

using MenuFn = HMENU(WINAPI*)(void*, void*, void*);
using CodeFn = uint32_t(WINAPI*)(void*, uint32_t);
using InfosFn = const uint8_t*(WINAPI*)(void*, int32_t);
using StringFn = void(WINAPI*)(void*, int32_t, wchar_t*, int32_t);
using TitleFn = void(WINAPI*)(void*, int32_t, int32_t, wchar_t*, int32_t);

// Reads the library's three menus and its action, condition and expression records through exports
// looked up by name, and reports them as text or JSON. ReadMenus and ReadAces copy everything into
// plain structures first, so both forms show the same data and no formatter touches a menu handle
// or library memory. A menu is walked recursively and then destroyed; ACEs are asked for by number
// from 0 until the library gives no record. The two registrations at the end hand the print and
// JSON functions to the report.
constexpr int kTextCapacity = 1024;

uint16_t Word(const uint8_t* p, int offset) {
  return static_cast<uint16_t>(p[offset] | (p[offset + 1] << 8));
}

void PrintMenu(Session& s, HMENU menu, CodeFn code_from_menu, int depth) {
  const std::string indent(2 * depth + 2, ' ');
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU;
    if (!GetMenuItemInfoW(menu, i, TRUE, &info)) continue;
    wchar_t text[256] = {};
    GetMenuStringW(menu, i, text, 256, MF_BYPOSITION);
    if (info.fType & MFT_SEPARATOR) {
      std::printf("%s--------\n", indent.c_str());
    } else if (info.hSubMenu != nullptr) {
      std::printf("%s%s >\n", indent.c_str(), Utf8(text).c_str());
      PrintMenu(s, info.hSubMenu, code_from_menu, depth + 1);
    } else {
      std::printf("%s[%u] %s -> number %u%s\n", indent.c_str(), info.wID, Utf8(text).c_str(),
                  code_from_menu(s.host.get(), info.wID),
                  (info.fState & MFS_GRAYED) ? " (greyed)" : "");
    }
  }
}

void PrintMenus(Session& s) {
  const struct {
    const char* title;
    const char* menu_export;
    const char* code_export;
  } menus[] = {{"Action menu", "GetActionMenu", "GetActionCodeFromMenu"},
               {"Condition menu", "GetConditionMenu", "GetConditionCodeFromMenu"},
               {"Expression menu", "GetExpressionMenu", "GetExpressionCodeFromMenu"}};
  for (const auto& m : menus) {
    std::printf("%s:\n", m.title);
    HMENU menu = s.library.Get<MenuFn>(m.menu_export)(s.host.get(), nullptr, nullptr);
    if (menu == nullptr) {
      std::printf("  (no menu)\n");
      continue;
    }
    if (GetMenuItemCount(menu) == 0) std::printf("  (empty)\n");
    PrintMenu(s, menu, s.library.Get<CodeFn>(m.code_export), 0);
    DestroyMenu(menu);
  }
}

void PrintAces(Session& s) {
  const struct {
    const char* noun;
    const char* infos;
    const char* text;
    const char* param_title;
  } kinds[] = {{"Action", "GetActionInfos", "GetActionString", "GetActionTitle"},
               {"Condition", "GetConditionInfos", "GetConditionString", "GetConditionTitle"},
               {"Expression", "GetExpressionInfos", "GetExpressionString", "GetExpressionParam"}};
  wchar_t text[kTextCapacity];
  for (const auto& k : kinds) {
    auto infos = s.library.Get<InfosFn>(k.infos);
    int32_t code = 0;
    for (; code <= INT16_MAX; ++code) {
      const uint8_t* record = infos(s.host.get(), code);
      if (record == nullptr) break;
      s.library.Get<StringFn>(k.text)(s.host.get(), code, text, kTextCapacity);
      std::printf("%s %d: \"%s\"\n", k.noun, code, Utf8(text).c_str());
      if (std::string(k.noun) == "Expression") {
        s.library.Get<StringFn>("GetExpressionTitle")(s.host.get(), code, text, kTextCapacity);
        std::printf("  keyword: \"%s\"\n", Utf8(text).c_str());
      }
      const int count = static_cast<int16_t>(Word(record, 4));
      std::printf("  record:");
      for (int i = 0; i < 6 + 4 * count; ++i) std::printf(" %02X", record[i]);
      std::printf("\n  Code %d, Flags 0x%04X, %d parameter(s), float flags 0x%04X (before it)\n",
                  static_cast<int16_t>(Word(record, 0)), Word(record, 2), count,
                  Word(record - 2, 0));
      for (int i = 0; i < count; ++i) {
        s.library.Get<TitleFn>(k.param_title)(s.host.get(), code, i, text, kTextCapacity);
        std::printf("  parameter %d: type %u, \"%s\"\n", i, Word(record, 6 + 2 * i),
                    Utf8(text).c_str());
      }
    }
    if (code == 0) std::printf("%ss: none\n", k.noun);
  }
}

RegisterSection menus({20, "Menus", PrintMenus});
RegisterSection aces({30, "Actions, conditions and expressions", PrintAces});

}  // namespace
}  // namespace standin
