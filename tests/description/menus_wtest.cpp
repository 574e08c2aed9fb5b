// The action, condition and expression menus, read back through the Win32 menu API
// from the copies the real Tidewire.mfx hands to the host.
#include <windows.h>

#include <string>
#include <vector>

#include "iat_hook.h"
#include "library_test.h"
#include "exports/export_signatures.h"

namespace exports = tw::exports;

namespace twtest {
namespace {

using MenuFn = exports::GetConditionMenuFn;
using CodeFn = exports::GetConditionCodeFromMenuFn;

// One line per entry: "ID text" (with " (grey)" when greyed), "---" for a separator,
// "text {" ... "}" around a submenu's entries.
void Describe(HMENU menu, const std::string& indent, std::string* out) {
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU;
    ASSERT_TRUE(GetMenuItemInfoW(menu, i, TRUE, &info));
    wchar_t text[256] = {};
    GetMenuStringW(menu, i, text, 256, MF_BYPOSITION);
    if (info.fType & MFT_SEPARATOR) {
      *out += indent + "---\n";
    } else if (info.hSubMenu != nullptr) {
      *out += indent + Narrow(text) + " {\n";
      Describe(info.hSubMenu, indent + "  ", out);
      *out += indent + "}\n";
    } else {
      *out += indent + std::to_string(info.wID) + " " + Narrow(text) +
              ((info.fState & MFS_GRAYED) ? " (grey)" : "") + "\n";
    }
  }
}

class MenuTest : public LibraryTest {
 protected:
  // The menu an export hands over, described, and then destroyed as the host does.
  std::string Menu(const char* name) {
    HMENU menu = Export<MenuFn>(name)(host_.Get(), nullptr, nullptr);
    EXPECT_NE(menu, nullptr) << name;
    if (menu == nullptr) return "(null)";
    std::string out;
    Describe(menu, "", &out);
    DestroyMenu(menu);
    return out;
  }
};

std::string WithLanguage(const std::string& members) {
  return R"({"Identifier": "TDWR", "Dependencies": "", "L": {"About": {"Name": "x"}, )" + members +
         "}}";
}

TEST_F(MenuTest, MenusOfThisDocument) {
  Load();
  ASSERT_EQ(Initialize(), 0);
  EXPECT_EQ(Menu("GetActionMenu"),
            "25000 Set Subscription\n25001 Send Tag\n25002 Send Tags\n25003 Delete Tag\n"
            "25004 Delete Tags\n25005 Clear Notifications\n25006 Add InApp Trigger\n"
            "25007 Delete Trigger For Key\n25008 Init\n25009 SetAPIKey\n");
  EXPECT_EQ(Menu("GetConditionMenu"), "26000 On Push Opened\n26001 On Push Received\n");
  EXPECT_EQ(Menu("GetExpressionMenu"),
            "27000 Notification Title\n27001 Notification Message\n27002 Notification Id\n"
            "27003 Notification Data\n");
  EXPECT_TRUE(Messages().empty());
}

// The menus are those of the language Mosskit.ini chooses, not of the document's
// first (default) language: three language objects, each with menus and an action of
// its own, and the settings' list picking each of them in turn. The action text the
// editor shows for the menu's item comes from the same language.
TEST_F(MenuTest, MenusOfTheLanguageTheSettingsChoose) {
  const auto language = [](const std::string& name, const std::string& word) {
    return "\"" + name + R"(": {"About": {"Name": ")" + word + R"("},
        "ActionMenu": [[0, ")" +
           word + R"( action"], "Separator", ["Sub", [0, ")" + word +
           R"( again"]]],
        "ConditionMenu": [[0, ")" +
           word + R"( condition"]],
        "ExpressionMenu": [[0, ")" +
           word + R"( expression"]],
        "Actions": [{"Title": ")" +
           word + R"( title"}]})";
  };
  const std::string document =
      R"({"Identifier": "TDWR", "Dependencies": "", )" + language("UK English", "English") + ", " +
      language("Francais", "French") + ", " + language("Deutsch", "German") + "}";
  struct Case {
    const char* settings;  // nullptr: no Mosskit.ini
    const char* chosen;
  };
  const Case cases[] = {
      {nullptr, "English"},
      {"Languages=Francais\r\n", "French"},
      {"[Options]\r\nLanguages=Klingon; deutsch;Francais\r\n", "German"},
      {"Languages = Deutsch\r\n", "German"},
      {"Languages=Klingon\r\n", "English"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings ? c.settings : "no Mosskit.ini");
    if (c.settings != nullptr) {
      Beside(L"Mosskit.ini", c.settings);
    } else {
      DeleteFileW((folder_ / L"Mosskit.ini").c_str());
    }
    standin::ClearCaptures();
    ASSERT_EQ(LoadWithDocument(document), 0);
    const std::string word = c.chosen;
    EXPECT_EQ(Menu("GetActionMenu"),
              "25000 " + word + " action\n---\nSub {\n  25000 " + word + " again\n}\n");
    EXPECT_EQ(Menu("GetConditionMenu"), "26000 " + word + " condition\n");
    EXPECT_EQ(Menu("GetExpressionMenu"), "27000 " + word + " expression\n");
    wchar_t title[64] = {};
    Export<exports::GetActionStringFn>("GetActionString")(host_.Get(), 0, title, 64);
    EXPECT_EQ(Narrow(title), word + " title");
    EXPECT_TRUE(Messages().empty());
  }
}

TEST_F(MenuTest, EveryKindOfElement) {
  const std::string long_text(100, 'L');
  ASSERT_EQ(LoadWithDocument(WithLanguage(R"(
    "ActionMenu": [
      [0, "Zero"],
      "Separator",
      [5, "Five", true],
      [6, "Six", 1],
      [7, "Seven", "true", true],
      "sEpArAtOr",
      "just text",
      42,
      {"a": 1},
      null,
      [2.7, "Two point seven"],
      [-1.5, "Minus"],
      ["three", "Text number"],
      ["Sub", [1, "First"], "SEPARATOR", [3, "Third", true], ["Deeper", [4, "Vier ✓"]]],
      ["Separator", [8, "Eight"]],
      ["Empty", []],
      [9, ")" + long_text + R"("]],
    "ConditionMenu": "Separator")")),
            0);
  const std::string expected =
      "25000 Zero\n"
      "---\n"
      "25005 Five (grey)\n"
      "25006 Six\n"
      "25007 Seven\n"
      "---\n"
      "25000 \n"
      "25000 \n"
      "25000 \n"
      "25002 Two point seven\n"
      "24999 Minus\n"
      "25000 Text number\n"
      "Sub {\n"
      "  25001 First\n"
      "  ---\n"
      "  25003 Third (grey)\n"
      "  Deeper {\n"
      "    25004 Vier ✓\n"
      "  }\n"
      "}\n"
      "Separator {\n"
      "  ---\n"
      "  25008 Eight\n"
      "}\n"
      "Empty {\n"  // its empty array is an element too: an item numbered 0
      "  25000 \n"
      "}\n"
      "25009 " +
      long_text.substr(0, 79) + "\n";
  EXPECT_EQ(Menu("GetActionMenu"), expected);
  EXPECT_EQ(Menu("GetConditionMenu"), "");   // not an array
  EXPECT_EQ(Menu("GetExpressionMenu"), "");  // missing
  EXPECT_TRUE(Messages().empty());
}

TEST_F(MenuTest, EveryCallGivesANewMenu) {
  Load();
  ASSERT_EQ(Initialize(), 0);
  for (const char* name : {"GetActionMenu", "GetConditionMenu", "GetExpressionMenu"}) {
    HMENU first = Export<MenuFn>(name)(host_.Get(), nullptr, nullptr);
    HMENU second = Export<MenuFn>(name)(host_.Get(), nullptr, nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second) << name;
    std::string a, b;
    Describe(first, "", &a);
    // The host owns each copy: destroying one leaves the next untouched.
    DestroyMenu(first);
    Describe(second, "", &b);
    EXPECT_EQ(a, b) << name;
    EXPECT_FALSE(a.empty());
    DestroyMenu(second);
  }
}

int g_destroy_menu_calls = 0;
BOOL WINAPI CountingDestroyMenu(HMENU menu) {
  ++g_destroy_menu_calls;
  return DestroyMenu(menu);
}

// The unload runs inside the library's process-detach notification, under the
// loader's lock, where the window manager must not be called: the library keeps no
// menu of its own to destroy there. Its calls to DestroyMenu are counted from just
// before the unload.
TEST_F(MenuTest, UnloadDestroysNoMenu) {
  Load();
  ASSERT_EQ(Initialize(), 0);
  for (const char* name : {"GetActionMenu", "GetConditionMenu", "GetExpressionMenu"}) {
    EXPECT_NE(Menu(name), "(null)") << name;
  }
  g_destroy_menu_calls = 0;
  ASSERT_TRUE(standin::PatchImport(lib_->Handle(), "user32.dll", "DestroyMenu",
                                   reinterpret_cast<void*>(&CountingDestroyMenu)));
  lib_->Unload();
  EXPECT_EQ(g_destroy_menu_calls, 0);
}

TEST_F(MenuTest, CodesFromCommandIds) {
  Load();
  ASSERT_EQ(Initialize(), 0);
  struct CodeCase {
    const char* name;
    uint32_t id;
    uint32_t code;
  };
  const CodeCase cases[] = {
      {"GetActionCodeFromMenu", 25003, 3},
      {"GetActionCodeFromMenu", 25000, 0},
      {"GetConditionCodeFromMenu", 26001, 1},
      {"GetExpressionCodeFromMenu", 27002, 2},
      {"GetActionCodeFromMenu", 0xABCD0000u + 25009, 9},  // only the low 16 bits count
      {"GetActionCodeFromMenu", 24999, 0xFFFF},           // 16-bit difference
      {"GetActionCodeFromMenu", 0, 40536},
      {"GetActionCodeFromMenu", 40000, 15000},  // 40000 is -25536 in 16 bits
      {"GetExpressionCodeFromMenu", 40000, 13000},
  };
  for (const CodeCase& c : cases) {
    EXPECT_EQ(Export<CodeFn>(c.name)(host_.Get(), c.id), c.code) << c.name << " " << c.id;
  }
}

// Hostile documents: menus nested a million levels deep and arrays of hundreds of
// thousands of elements load without harm; the menus stay within their limits.
TEST_F(MenuTest, DeepAndLongMenusStayBounded) {
  constexpr int kDepth = 1000000;
  std::string chain;
  chain.reserve(8 * kDepth);
  for (int i = 0; i < kDepth; ++i) chain += "[\"t\",";
  chain += "[0, \"leaf\"]";
  chain.append(kDepth, ']');
  std::string nested;
  nested.reserve(2 * kDepth + 2);
  nested.append(kDepth, '[');
  nested.append(kDepth, ']');

  constexpr int kLength = 300000;
  std::string items = "[";
  std::string actions = "[";
  for (int i = 0; i < kLength; ++i) {
    items += (i ? ",[" : "[") + std::to_string(i % 1000) + ",\"x\"]";
    actions += i ? ",{}" : "{}";
  }
  items += "]";
  actions += "]";

  ASSERT_EQ(LoadWithDocument(WithLanguage("\"ActionMenu\": [" + chain + "], \"ConditionMenu\": [" +
                                          nested + "], \"ExpressionMenu\": " + items +
                                          ", \"Actions\": " + actions)),
            0);
  EXPECT_TRUE(Messages().empty());

  // The chain of submenus stops at 32 levels; the deepest one is empty.
  HMENU copy = Export<exports::GetActionMenuFn>("GetActionMenu")(host_.Get(), nullptr, nullptr);
  ASSERT_NE(copy, nullptr);
  int depth = 0;
  HMENU level = copy;
  while (GetMenuItemCount(level) == 1 && GetSubMenu(level, 0) != nullptr) {
    level = GetSubMenu(level, 0);
    ++depth;
  }
  EXPECT_EQ(depth, 32);
  EXPECT_EQ(GetMenuItemCount(level), 0);
  DestroyMenu(copy);

  // A deeply nested array is one item (its element 0 is not a text).
  EXPECT_EQ(Menu("GetConditionMenu"), "26000 \n");

  // A menu holds at most 4096 entries.
  copy = Export<exports::GetExpressionMenuFn>("GetExpressionMenu")(host_.Get(), nullptr, nullptr);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(GetMenuItemCount(copy), 4096);
  EXPECT_EQ(GetMenuItemID(copy, 4095), 27000u + 95);
  DestroyMenu(copy);

  // Every action has its record; the host addresses the first 32768 of them.
  auto infos = Export<const uint8_t*(WINAPI*)(void*, int32_t)>("GetActionInfos");
  EXPECT_NE(infos(host_.Get(), 32767), nullptr);

  // A document that is nothing but deep nesting has no language object.
  standin::ClearCaptures();
  ASSERT_EQ(LoadWithDocument(nested), 0);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].text, L"The JSON parser could not find the current language object.");
}

}  // namespace
}  // namespace twtest
