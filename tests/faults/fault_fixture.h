// Shared pieces of the fault-injection tests: the library with the surface stand-in
// loaded, a record of everything the editor and the run time can read from it, and a
// sweep that fails each allocation of a call sequence in turn.
#pragma once

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwctype>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "surface_library_test.h"

namespace twtest {

namespace sf = standin::surface;

// The extension's document with two dependencies, so that the list has entries to build.
inline std::string DocumentWithDependencies() {
  std::string text = SourceFile("resources/Tidewire.json");
  const std::string none = "\"Dependencies\": \"\"";
  const size_t at = text.find(none);
  if (at != std::string::npos) {
    text.replace(at, none.size(), "\"Dependencies\": [\"OneSignal.dll\", \"Help/onesignal.chm\"]");
  }
  return text;
}

// Every message the library shows when it runs out of memory, as the user reads it:
// text, caption and style, written out here rather than taken from the library's
// catalogue, so that a wrong caption or text there is seen too.
namespace oom {
inline constexpr const wchar_t* kLoad = L"Out of memory while loading the description document.";
inline constexpr const wchar_t* kDependencies =
    L"Out of memory while listing the files the object depends on.";
inline constexpr const wchar_t* kIcon =
    L"Out of memory while loading the object's icon: the object is shown without it.";
inline constexpr const wchar_t* kMenu = L"Out of memory while building the menu.";
inline constexpr const wchar_t* kAction = L"Could not allocate memory for action return.";
inline constexpr const wchar_t* kCondition = L"Could not allocate memory for condition return.";
inline constexpr const wchar_t* kExpression = L"Could not allocate memory for expression return.";
inline constexpr const wchar_t* kDefinitions =
    L"Out of memory while building the property definitions.";
inline constexpr const wchar_t* kRewrite = L"Out of memory attempting to rewrite properties!";
inline constexpr const wchar_t* kPropertySheet =
    L"Out of memory while handling the property sheet.";
}  // namespace oom

struct OutOfMemoryMessage {
  const wchar_t* text;
  const wchar_t* caption;
  UINT style;
};
inline constexpr OutOfMemoryMessage kOutOfMemoryMessages[] = {
    {oom::kLoad, L"Tidewire - Error", MB_ICONERROR},
    {oom::kDependencies, L"Tidewire - Error", MB_ICONERROR},
    {oom::kIcon, L"Tidewire - Error", MB_ICONWARNING},
    {oom::kMenu, L"Tidewire - Error", MB_ICONERROR},
    {oom::kAction, L"Mosskit - Error creating action info", MB_ICONERROR},
    {oom::kCondition, L"Mosskit - Error creating condition info", MB_ICONERROR},
    {oom::kExpression, L"Mosskit - Error creating expression info", MB_ICONERROR},
    {oom::kDefinitions, L"Mosskit error", MB_ICONERROR},
    {oom::kRewrite, L"Mosskit - Property Error", MB_ICONERROR},
    {oom::kPropertySheet, L"Mosskit - Property Error", MB_ICONERROR},
};

inline bool MentionsMemory(const std::wstring& text) {
  std::wstring lower = text;
  for (wchar_t& c : lower) c = static_cast<wchar_t>(std::towlower(c));
  return lower.find(L"memory") != std::wstring::npos;
}

class FaultTest : public SurfaceLibraryTest {
 protected:
  // Everything the editor and the run time read from the library, as text: the
  // "About" texts, help file, dependencies, the three menus and the codes of their
  // commands, every ACE record, text and parameter title, the run infos and the icon.
  std::string EditorView();

  // Ends the injected allocation failure (later calls do nothing); true when it
  // happened. Counts the allocations the library asked for until then.
  bool StopFailing() {
    if (!stopped_) {
      stopped_ = true;
      failed_ = standin::AllocationFailureInjected();
      requests_ = standin::LibraryAllocationRequests();
      refused_in_ = standin::RefusedAllocationSite();
      lib_->FailAllocationAfter(-1);
      CheckOutOfMemoryMessages();
    }
    return failed_;
  }

  // Every message shown so far that speaks of memory is one of the out-of-memory
  // messages, with its own caption and style; each one shown is remembered.
  void CheckOutOfMemoryMessages() {
    for (const standin::Message& m : standin::Messages()) {
      if (!MentionsMemory(m.text)) continue;
      const OutOfMemoryMessage* known = nullptr;
      for (const OutOfMemoryMessage& row : kOutOfMemoryMessages) {
        if (m.text == row.text) known = &row;
      }
      if (known == nullptr) {
        ADD_FAILURE() << "an out-of-memory message that is not one of the library's: "
                      << Narrow(m.text.c_str()) << " (caption " << Narrow(m.caption.c_str()) << ")";
        continue;
      }
      EXPECT_EQ(Narrow(m.caption.c_str()), Narrow(known->caption)) << Narrow(m.text.c_str());
      EXPECT_EQ(m.style, known->style) << Narrow(m.text.c_str());
      shown_out_of_memory_.insert(m.text);
    }
  }

  // The out-of-memory messages shown in this test so far, one line each.
  std::string ShownOutOfMemory() const {
    std::string out;
    for (const std::wstring& text : shown_out_of_memory_) out += Narrow(text.c_str()) + "\n";
    return out;
  }
  // Checks that the test has shown each of `texts` at least once.
  void ExpectShown(std::initializer_list<const wchar_t*> texts) {
    for (const wchar_t* text : texts) {
      EXPECT_EQ(shown_out_of_memory_.count(text), 1u)
          << "never shown: " << Narrow(text) << "\nshown:\n"
          << ShownOutOfMemory();
    }
  }

  // Unloads the library and checks that it gave back every block it allocated and
  // every surface it made.
  void UnloadAndCheckNothingLeft(const std::string& where) {
    lib_->Unload();
    EXPECT_EQ(standin::LibraryLiveAllocations(), 0u)
        << where << ": left behind: " << standin::LibraryLiveAllocationSizes().substr(0, 600);
    EXPECT_EQ(surfaces_->live_surfaces(), baseline_surfaces_) << where;
  }

  // For n = 0, 1, 2, ...: loads a fresh library, runs `prepare` with every allocation
  // granted, then `run` with the allocation after n granted ones failing (`run` calls
  // StopFailing and checks the outcome), then unloads it and checks that nothing is
  // left. Ends with the first n that the sequence never reaches, and returns that
  // count: the number of allocations of the whole sequence.
  long Sweep(const char* sequence, const std::function<void()>& prepare,
             const std::function<void(int n)>& run) {
    for (int n = 0;; ++n) {
      const std::string where =
          std::string(sequence) + ", allocation " + std::to_string(n) + " failing";
      SCOPED_TRACE(where);
      Load();
      if (n == 0) {
        // Without it the runtime's own lasting state would count as leaks.
        EXPECT_TRUE(standin::LibrarySymbolsKnown()) << "the library file has no symbol table";
      }
      prepare();
      if (HasFailure()) return -1;
      standin::ClearCaptures();
      stopped_ = false;
      lib_->FailAllocationAfter(n);
      run(n);
      const bool failed = StopFailing();
      const long requests = requests_;
      UnloadAndCheckNothingLeft(where);
      if (HasFailure()) {
        std::printf("[ SWEEP    ] %s: the refused allocation was made in %s\n", where.c_str(),
                    refused_in_.c_str());
      }
      // One report of a fault is enough: the same fault would repeat at every n.
      if (HasFailure()) return -1;
      if (!failed) {
        std::printf("[ SWEEP    ] %s: %ld allocations, each failed in turn\n", sequence, requests);
        RecordProperty(sequence, static_cast<int>(requests));
        return requests;
      }
    }
  }

  bool stopped_ = true;
  bool failed_ = false;
  std::set<std::wstring> shown_out_of_memory_;
  long requests_ = 0;
  std::string refused_in_;
};

inline std::string MenuText(HMENU menu, uint32_t(WINAPI* code_from_menu)(void*, uint32_t),
                            void* host) {
  std::string out = "[";
  const int n = GetMenuItemCount(menu);
  for (int i = 0; i < n; ++i) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU;
    GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info);
    wchar_t text[80] = {};
    GetMenuStringW(menu, static_cast<UINT>(i), text, 80, MF_BYPOSITION);
    out += Narrow(text);
    if (info.fType & MFT_SEPARATOR) out += "-";
    if (info.fState & MFS_GRAYED) out += "(grey)";
    if (info.hSubMenu != nullptr) {
      out += MenuText(info.hSubMenu, code_from_menu, host);
    } else if (!(info.fType & MFT_SEPARATOR)) {
      out += "=" + std::to_string(code_from_menu(host, info.wID));
    }
    out += ";";
  }
  return out + "]";
}

inline std::string FaultTest::EditorView() {
  std::string view;
  void* host = host_.Get();

  wchar_t about[5][260] = {};
  Export<void(WINAPI*)(void*, void*, wchar_t*, wchar_t*, wchar_t*, wchar_t*, wchar_t*)>(
      "GetObjInfos")(host, nullptr, about[0], about[1], about[2], about[3], about[4]);
  for (const auto& text : about) view += Narrow(text) + "|";
  view += "help " + Narrow(Export<const wchar_t*(WINAPI*)()>("GetHelpFileName")()) + "\n";
  view += "dependencies";
  if (wchar_t** list = Export<wchar_t**(WINAPI*)()>("GetDependencies")()) {
    for (; *list != nullptr; ++list) view += " " + Narrow(*list);
  } else {
    view += " (none)";
  }
  view += "\n";

  struct Kind {
    const char* menu;
    const char* code_from_menu;
    const char* infos;
    const char* text;
    const char* parameter_title;
  };
  for (const Kind& kind :
       {Kind{"GetConditionMenu", "GetConditionCodeFromMenu", "GetConditionInfos",
             "GetConditionString", "GetConditionTitle"},
        Kind{"GetActionMenu", "GetActionCodeFromMenu", "GetActionInfos", "GetActionString",
             "GetActionTitle"},
        Kind{"GetExpressionMenu", "GetExpressionCodeFromMenu", "GetExpressionInfos",
             "GetExpressionString", "GetExpressionParam"}}) {
    HMENU menu = Export<HMENU(WINAPI*)(void*, void*, void*)>(kind.menu)(host, nullptr, nullptr);
    view += std::string(kind.menu) + " ";
    if (menu != nullptr) {
      view += MenuText(menu, Export<uint32_t(WINAPI*)(void*, uint32_t)>(kind.code_from_menu), host);
      DestroyMenu(menu);
    } else {
      view += "(none)";
    }
    view += "\n";
    for (int32_t code = 0;; ++code) {
      const auto* record = static_cast<const uint16_t*>(
          Export<void*(WINAPI*)(void*, int32_t)>(kind.infos)(host, code));
      if (record == nullptr) break;
      const int16_t params = static_cast<int16_t>(record[2]);
      view += std::to_string(static_cast<int16_t>(record[0])) + "/" + std::to_string(record[1]) +
              "/" + std::to_string(params);
      for (int k = 0; k < params && k < 16; ++k) view += "," + std::to_string(record[3 + k]);
      wchar_t text[1024] = {};
      Export<void(WINAPI*)(void*, int32_t, wchar_t*, int32_t)>(kind.text)(host, code, text, 1024);
      view += " " + Narrow(text);
      for (int k = 0; k < params && k < 16; ++k) {
        wchar_t title[260] = {};
        Export<void(WINAPI*)(void*, int32_t, int32_t, wchar_t*, int32_t)>(kind.parameter_title)(
            host, code, k, title, 260);
        view += " <" + Narrow(title) + ">";
      }
      if (std::strcmp(kind.infos, "GetExpressionInfos") == 0) {
        wchar_t keyword[260] = {};
        Export<void(WINAPI*)(void*, int32_t, wchar_t*, int32_t)>("GetExpressionTitle")(
            host, code, keyword, 260);
        view += " " + Narrow(keyword);
      }
      view += "\n";
    }
  }

  unsigned char infos[64] = {};
  Export<int32_t(WINAPI*)(void*, void*)>("GetRunObjectInfos")(host, infos);
  uint16_t counts[4];
  std::memcpy(counts, infos + 12, sizeof counts);
  void* tables[3];
  std::memcpy(tables, infos, sizeof tables);
  view += "run infos " + std::to_string(counts[0]) + " " + std::to_string(counts[1]) + " " +
          std::to_string(counts[2]) + " " + std::to_string(counts[3]) + " " +
          std::string(reinterpret_cast<const char*>(infos + 28), 4);
  for (void* table : tables) {
    size_t slots = 0;
    if (table != nullptr) {
      while (static_cast<void* const*>(table)[slots] != nullptr) ++slots;
    }
    view += " " + std::to_string(slots);
  }
  view += "\n";

  sf::Surface icon(*surfaces_);
  Export<int32_t(WINAPI*)(void*, void*, void*, void*, void*)>("MakeIconEx")(
      host, icon.Get(), nullptr, nullptr, nullptr);
  uint32_t hash = 2166136261u;
  for (uint32_t pixel : icon.Pixels()) hash = (hash ^ pixel) * 16777619u;
  int32_t rect[4] = {0, 0, 0, 0};
  char edit_data[32] = {};
  Export<void(WINAPI*)(void*, int32_t*, void*, void*)>("GetObjectRect")(host, rect, nullptr,
                                                                        edit_data);
  view += "icon " + std::to_string(icon.Width()) + "x" + std::to_string(icon.Height()) + " " +
          std::to_string(hash) + " rect " + std::to_string(rect[2]) + "x" +
          std::to_string(rect[3]) + "\n";
  return view;
}

}  // namespace twtest
