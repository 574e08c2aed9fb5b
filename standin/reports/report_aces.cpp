// Report sections: the event editor's menus and, for every action, condition and
// expression, its text, its parameter titles and its record, as the editor reads them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "commands.h"
#include "document/ace_info.h"
#include "exports/export_signatures.h"
#include "host/at.h"

namespace exports = tw::exports;

namespace standin {
namespace {

using MenuFn = exports::GetConditionMenuFn;
using CodeFn = exports::GetConditionCodeFromMenuFn;
using tw::At;
using InfosFn = const uint8_t*(WINAPI*)(void*, int32_t);
using StringFn = exports::GetConditionStringFn;
using TitleFn = exports::GetConditionTitleFn;

constexpr int kTextCapacity = 1024;  // the stand-in's text buffers, in wide characters

// Where a field of tw::ACEInfo lies in the host's view of the record, which begins at
// its Code; the float flags lie in front of the view.
constexpr size_t InView(size_t field) { return field - tw::kHostViewOffset; }
constexpr size_t kViewCode = InView(offsetof(tw::ACEInfo, Code));
constexpr size_t kViewFlags = InView(offsetof(tw::ACEInfo, Flags));
constexpr size_t kViewParamCount = InView(offsetof(tw::ACEInfo, ParamCount));
constexpr size_t kViewParamTypes = InView(sizeof(tw::ACEInfo));
constexpr size_t kFloatFlagsBeforeView = tw::kHostViewOffset - offsetof(tw::ACEInfo, FloatFlags);

// ---- Menus ------------------------------------------------------------------------------

struct MenuEntry {
  enum Kind { kItem, kSeparator, kSubmenu } kind = kItem;
  std::wstring text;
  unsigned id = 0;
  unsigned number = 0;  // the code-from-menu export's answer for the ID
  bool greyed = false;
  std::vector<MenuEntry> entries;  // a submenu's
};

struct Menu {
  const char* title = "";
  const char* key = "";
  bool present = false;  // the export gave a menu
  std::vector<MenuEntry> entries;
};

std::vector<MenuEntry> ReadMenu(Session& s, HMENU menu, CodeFn code_from_menu) {
  std::vector<MenuEntry> out;
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU;
    if (!GetMenuItemInfoW(menu, i, TRUE, &info)) continue;
    wchar_t text[256] = {};
    GetMenuStringW(menu, i, text, 256, MF_BYPOSITION);
    MenuEntry e;
    e.text = text;
    if (info.fType & MFT_SEPARATOR) {
      e.kind = MenuEntry::kSeparator;
    } else if (info.hSubMenu != nullptr) {
      e.kind = MenuEntry::kSubmenu;
      e.entries = ReadMenu(s, info.hSubMenu, code_from_menu);
    } else {
      e.id = info.wID;
      e.number = code_from_menu(s.host.Get(), info.wID);
      e.greyed = (info.fState & MFS_GRAYED) != 0;
    }
    out.push_back(std::move(e));
  }
  return out;
}

std::vector<Menu> ReadMenus(Session& s) {
  const struct {
    const char* title;
    const char* key;
    const char* menu_export;
    const char* code_export;
  } exports[] = {
      {"Action menu", "action", "GetActionMenu", "GetActionCodeFromMenu"},
      {"Condition menu", "condition", "GetConditionMenu", "GetConditionCodeFromMenu"},
      {"Expression menu", "expression", "GetExpressionMenu", "GetExpressionCodeFromMenu"}};
  std::vector<Menu> menus;
  for (const auto& m : exports) {
    Menu menu;
    menu.title = m.title;
    menu.key = m.key;
    HMENU handle = s.library.Get<MenuFn>(m.menu_export)(s.host.Get(), nullptr, nullptr);
    if (handle != nullptr) {
      menu.present = true;
      menu.entries = ReadMenu(s, handle, s.library.Get<CodeFn>(m.code_export));
      DestroyMenu(handle);
    }
    menus.push_back(std::move(menu));
  }
  return menus;
}

void PrintEntries(const std::vector<MenuEntry>& entries, int depth) {
  const std::string indent(2 * depth + 2, ' ');
  for (const MenuEntry& e : entries) {
    if (e.kind == MenuEntry::kSeparator) {
      std::printf("%s--------\n", indent.c_str());
    } else if (e.kind == MenuEntry::kSubmenu) {
      std::printf("%s%s >\n", indent.c_str(), Utf8(e.text).c_str());
      PrintEntries(e.entries, depth + 1);
    } else {
      std::printf("%s[%u] %s -> number %u%s\n", indent.c_str(), e.id, Utf8(e.text).c_str(),
                  e.number, e.greyed ? " (greyed)" : "");
    }
  }
}

void PrintMenus(Session& s) {
  for (const Menu& m : ReadMenus(s)) {
    std::printf("%s:\n", m.title);
    if (!m.present) {
      std::printf("  (no menu)\n");
      continue;
    }
    if (m.entries.empty()) std::printf("  (empty)\n");
    PrintEntries(m.entries, 0);
  }
}

void JsonEntries(JsonWriter& out, const std::vector<MenuEntry>& entries) {
  out.BeginArray();
  for (const MenuEntry& e : entries) {
    out.BeginObject();
    if (e.kind == MenuEntry::kSeparator) {
      out.Member("separator", true);
    } else if (e.kind == MenuEntry::kSubmenu) {
      out.Member("submenu", e.text);
      out.Key("entries");
      JsonEntries(out, e.entries);
    } else {
      out.Member("command_id", e.id);
      out.Member("text", e.text);
      out.Member("number", e.number);
      out.Member("greyed", e.greyed);
    }
    out.EndObject();
  }
  out.EndArray();
}

void JsonMenus(Session& s, JsonWriter& out) {
  out.Key("menus").BeginObject();
  for (const Menu& m : ReadMenus(s)) {
    out.Key(m.key);
    if (m.present)
      JsonEntries(out, m.entries);
    else
      out.Null();
  }
  out.EndObject();
}

// ---- ACEs ---------------------------------------------------------------------------------

struct Parameter {
  uint16_t type;
  std::wstring title;
};

struct Ace {
  int32_t code = 0;
  std::wstring text;
  std::wstring keyword;         // expressions only
  std::vector<uint8_t> record;  // the host's view, from Code on
  uint16_t float_flags = 0;     // the word in front of it
  std::vector<Parameter> parameters;
};

struct AceExports {
  const char* noun;
  const char* key;
  const char* infos;
  const char* text;
  const char* param_title;
  bool expression;
};
constexpr AceExports kKinds[] = {
    {"Action", "actions", "GetActionInfos", "GetActionString", "GetActionTitle", false},
    {"Condition", "conditions", "GetConditionInfos", "GetConditionString", "GetConditionTitle",
     false},
    {"Expression", "expressions", "GetExpressionInfos", "GetExpressionString", "GetExpressionParam",
     true}};

std::vector<Ace> ReadAces(Session& s, const AceExports& k) {
  std::vector<Ace> aces;
  wchar_t text[kTextCapacity];
  auto infos = s.library.Get<InfosFn>(k.infos);
  for (int32_t code = 0; code <= INT16_MAX; ++code) {
    const uint8_t* record = infos(s.host.Get(), code);
    if (record == nullptr) break;
    Ace a;
    a.code = code;
    s.library.Get<StringFn>(k.text)(s.host.Get(), code, text, kTextCapacity);
    a.text = text;
    if (k.expression) {
      s.library.Get<exports::GetExpressionTitleFn>("GetExpressionTitle")(s.host.Get(), code, text,
                                                                         kTextCapacity);
      a.keyword = text;
    }
    const int count = static_cast<int16_t>(At<uint16_t>(record, kViewParamCount));
    a.record.assign(record, record + InView(tw::AceInfoSize(count > 0 ? count : 0)));
    a.float_flags = At<uint16_t>(record - kFloatFlagsBeforeView, 0);
    for (int i = 0; i < count; ++i) {
      s.library.Get<TitleFn>(k.param_title)(s.host.Get(), code, i, text, kTextCapacity);
      a.parameters.push_back({At<uint16_t>(record, kViewParamTypes + sizeof(uint16_t) * i), text});
    }
    aces.push_back(std::move(a));
  }
  return aces;
}

void PrintAces(Session& s) {
  for (const AceExports& k : kKinds) {
    const std::vector<Ace> aces = ReadAces(s, k);
    for (const Ace& a : aces) {
      std::printf("%s %d: \"%s\"\n", k.noun, a.code, Utf8(a.text).c_str());
      if (k.expression) std::printf("  keyword: \"%s\"\n", Utf8(a.keyword).c_str());
      if (s.details) {
        std::printf("  record:");
        for (uint8_t b : a.record) std::printf(" %02X", b);
        std::printf("\n  Code %d, Flags 0x%04X, %d parameter(s), float flags 0x%04X (before it)\n",
                    static_cast<int16_t>(At<uint16_t>(a.record.data(), kViewCode)),
                    At<uint16_t>(a.record.data(), kViewFlags),
                    static_cast<int16_t>(At<uint16_t>(a.record.data(), kViewParamCount)),
                    a.float_flags);
      }
      for (size_t i = 0; i < a.parameters.size(); ++i) {
        if (s.details) {
          std::printf("  parameter %u: type %u, \"%s\"\n", static_cast<unsigned>(i),
                      a.parameters[i].type, Utf8(a.parameters[i].title).c_str());
        } else {
          std::printf("  parameter %u: \"%s\"\n", static_cast<unsigned>(i),
                      Utf8(a.parameters[i].title).c_str());
        }
      }
    }
    if (aces.empty()) std::printf("%ss: none\n", k.noun);
  }
}

void JsonAces(Session& s, JsonWriter& out) {
  for (const AceExports& k : kKinds) {
    out.Key(k.key).BeginArray();
    for (const Ace& a : ReadAces(s, k)) {
      out.BeginObject();
      out.Member("number", a.code);
      out.Member("text", a.text);
      if (k.expression) out.Member("keyword", a.keyword);
      out.Key("record").BeginObject();
      out.Member("code", static_cast<int16_t>(At<uint16_t>(a.record.data(), kViewCode)));
      out.Member("flags", At<uint16_t>(a.record.data(), kViewFlags));
      out.Member("param_count",
                 static_cast<int16_t>(At<uint16_t>(a.record.data(), kViewParamCount)));
      out.Member("float_flags", a.float_flags);
      std::string hex;
      for (uint8_t b : a.record) {
        char two[4];
        std::snprintf(two, sizeof two, "%s%02X", hex.empty() ? "" : " ", b);
        hex += two;
      }
      out.Member("bytes", hex);
      out.EndObject();
      out.Key("parameters").BeginArray();
      for (const Parameter& p : a.parameters) {
        out.BeginObject();
        out.Member("type", p.type);
        out.Member("title", p.title);
        out.EndObject();
      }
      out.EndArray();
      out.EndObject();
    }
    out.EndArray();
  }
}

RegisterSection g_menus_section({20, "Menus", PrintMenus, JsonMenus});
RegisterSection g_aces_section({30, "Actions, conditions and expressions", PrintAces, JsonAces});

}  // namespace
}  // namespace standin
