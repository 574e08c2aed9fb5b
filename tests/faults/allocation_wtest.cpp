// Running out of memory at every allocation the library makes, one allocation at a
// time, for each sequence of calls the host makes: loading, every editor export,
// property changes, the run object's life, the Android patch and the Flash copy.
// Nothing may crash, leak or change an object's saved block half-way, and a failed
// call must not leave the library worse off for the calls that follow. Every
// out-of-memory message shown carries its own text, caption and style, and each
// sweep shows the ones its calls can give.
#include <windows.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fault_fixture.h"
#include "../build_prep/gradle_cases.h"
#include "host_value.h"
#include "exports/export_signatures.h"

namespace exports = tw::exports;

namespace twtest {
namespace {

constexpr int32_t kAppId = 0x80000;    // the text property
constexpr int32_t kVibrate = 0x80001;  // a check box

class AllocationFaultTest : public FaultTest {
 protected:
  void TearDown() override {
    if (block_ != nullptr) standin::FreeEditData(block_);
    FaultTest::TearDown();
  }

  // What the editor and the run time see with every allocation granted; the
  // library is unloaded again afterwards and must leave nothing behind.
  std::string ReferenceView() {
    Load();
    EXPECT_EQ(Initialize(), 0);
    EXPECT_TRUE(Messages().empty());
    const std::string view = EditorView();
    UnloadAndCheckNothingLeft("reference run");
    return view;
  }

  // ---- A new object's edit data, followed when the host moves it -------------------

  void NewBlock() {
    if (block_ != nullptr) standin::FreeEditData(block_);
    block_ = standin::NewEditData(24);
    std::memset(block_, 0xAB, 20);  // the host's header
  }
  template <typename Call>
  void Following(Call call) {
    host_.resized = nullptr;
    call();
    if (host_.resized != nullptr) block_ = host_.resized;
  }
  void GetProperties() {
    Following([&] { Export<exports::GetPropertiesFn>("GetProperties")(host_.Get(), block_, 0); });
  }
  void SetText(int32_t id, const std::wstring& text) {
    HostValue* value = HostValue::Make<kSTRW>()->Put(8, text.c_str());
    Following([&] {
      Export<exports::SetPropValueFn>("SetPropValue")(host_.Get(), block_, id, value->Get());
    });
    delete value;
  }
  void SetCheck(int32_t id, int32_t state) {
    Export<exports::SetPropCheckFn>("SetPropCheck")(host_.Get(), block_, id, state);
  }
  // The property's text as the host reads it, the value object disposed of again.
  std::string Text(int32_t id) {
    void* value = Export<exports::GetPropValueFn>("GetPropValue")(host_.Get(), block_, id);
    if (value == nullptr) return "(none)";
    std::string text =
        Narrow(*reinterpret_cast<const wchar_t* const*>(static_cast<char*>(value) + 8));
    Slot<DisposeSlot>(value, 1)(value);
    return text;
  }
  int32_t Check(int32_t id) {
    return Export<exports::GetPropCheckFn>("GetPropCheck")(host_.Get(), block_, id);
  }
  std::string Bytes() {
    return std::string(static_cast<const char*>(block_), standin::EditDataSize(block_));
  }

  void* block_ = nullptr;
};

// ---- Loading ---------------------------------------------------------------------------

// A load that fails shows why and returns -1, and the next Initialize builds the whole
// description; a load that succeeds without a message has built all of it.
void CheckLoad(int32_t result, const std::string& reference,
               const std::function<std::string()>& view,
               const std::function<int32_t()>& initialize) {
  const size_t shown = standin::Messages().size();
  if (result == -1) {
    EXPECT_GE(shown, 1u) << "a failed load must say why";
    EXPECT_EQ(initialize(), 0) << "the next Initialize loads again";
    EXPECT_EQ(standin::Messages().size(), shown) << "the second load has enough memory";
    EXPECT_EQ(view(), reference);
  } else {
    EXPECT_EQ(result, 0);
    const std::string seen = view();  // whatever was built must be safe to use
    if (shown == 0) {
      EXPECT_EQ(seen, reference) << "a load without a message must be whole";
    }
  }
}

TEST_F(AllocationFaultTest, LoadingTheEmbeddedDescription) {
  const std::string reference = ReferenceView();
  Sweep(
      "load (embedded document)", [] {},
      [&](int) {
        const int32_t result = Initialize();
        StopFailing();
        CheckLoad(
            result, reference, [&] { return EditorView(); }, [&] { return Initialize(); });
      });
  ExpectShown(
      {oom::kLoad, oom::kIcon, oom::kAction, oom::kCondition, oom::kExpression, oom::kDefinitions});
}

// A document edited after a load that ran out of memory: another dependency list, and
// its one language now named "Francais", which Mosskit.ini lists first.
std::string FreshDocument() {
  std::string text = DocumentWithDependencies();
  for (const auto& [from, to] :
       {std::pair<std::string, std::string>{"[\"OneSignal.dll\", \"Help/onesignal.chm\"]",
                                            "[\"Fresh.dll\"]"},
        {"\"UK English\"", "\"Francais\""},
        {"\"Name\": \"Tidewire\"", "\"Name\": \"Tidewire read afresh\""}}) {
    const size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
  }
  return text;
}

TEST_F(AllocationFaultTest, LoadingDescriptionAndSettingsFiles) {
  Beside(L"Tidewire.json", FreshDocument());
  Beside(L"Mosskit.ini", "[Mosskit]\r\nLanguages=Francais;UK English\r\n");
  const std::string fresh_reference = ReferenceView();
  ASSERT_NE(fresh_reference.find("Tidewire read afresh|"), std::string::npos) << fresh_reference;
  ASSERT_NE(fresh_reference.find("dependencies Tidewire.json Fresh.dll\n"), std::string::npos)
      << fresh_reference;
  Beside(L"Tidewire.json", DocumentWithDependencies());
  const std::string reference = ReferenceView();
  ASSERT_NE(reference.find("dependencies Tidewire.json OneSignal.dll Help/onesignal.chm"),
            std::string::npos)
      << reference;
  Sweep(
      "load (document and settings files)",
      [&] { Beside(L"Tidewire.json", DocumentWithDependencies()); },
      [&](int) {
        const int32_t result = Initialize();
        StopFailing();
        // After a failed load the next one reads the document afresh: nothing of the
        // one given up (its language, chosen through Mosskit.ini, included) is used.
        if (result == -1) Beside(L"Tidewire.json", FreshDocument());
        CheckLoad(
            result, result == -1 ? fresh_reference : reference, [&] { return EditorView(); },
            [&] { return Initialize(); });
      });
  ExpectShown(
      {oom::kLoad, oom::kIcon, oom::kAction, oom::kCondition, oom::kExpression, oom::kDefinitions});
}

// ---- Editor ------------------------------------------------------------------------------

TEST_F(AllocationFaultTest, EveryEditorExport) {
  Beside(L"Tidewire.json", DocumentWithDependencies());
  const std::string reference = ReferenceView();
  Sweep(
      "editor exports", [&] { ASSERT_EQ(Initialize(), 0); },
      [&](int) {
        const std::string seen = EditorView();
        StopFailing();
        // Whatever the failure took away was reported.
        if (Messages().empty()) {
          EXPECT_EQ(seen, reference) << "something is missing and nothing was said";
        }
        // What one call could not build is built by the next: nothing half-made is kept.
        EXPECT_EQ(EditorView(), reference);
      });
  ExpectShown({oom::kMenu, oom::kDependencies});
}

// ---- Documents that make the library show messages --------------------------------------------

// Every message of the construction, the property defaults and the edit data's size:
// an unedited template, unknown parameter and return types, an ACE that is not an
// object, refused, unknown and custom property types, a combo box without items and
// defaults of the wrong kind.
const char kDocumentWithMessages[] = R"({
  "Identifier": "TWMS",
  "Dependencies": "",
  "UK English": {
    "About": {"Name": "Mosskit Template", "Author": "A", "Copyright": "c", "Comment": "x",
              "URL": "u", "Help": "h"},
    "ActionMenu": [[0, "Act"]], "ConditionMenu": [[0, "Cond"]], "ExpressionMenu": [],
    "Actions": [{"Title": "Act %0", "Parameters": [["Nonsense", "p"]]}],
    "Conditions": [{"Title": "Cond", "Triggered": false, "Parameters": []}, 5],
    "Expressions": [{"Title": "Expr(", "Returns": "Nothing", "Parameters": [["Nonsense", "q"]]}],
    "Properties": [
      {"Type": "!Start item", "Title": "x"},
      {"Type": "Wrong", "Title": "w"},
      {"Type": "Custom thing", "Title": "c"},
      {"Type": "Combo Box", "Title": "Combo", "Items": [], "DefaultState": 3},
      {"Type": "Editbox String", "Title": "Text", "DefaultState": 7},
      {"Type": "Editbox Number", "Title": "Num", "DefaultState": "x"},
      {"Type": "Checkbox", "Title": "Check", "DefaultState": 2}
    ]
  }
})";

struct MessageCase {
  const char* name;
  const char* document;  // beside the library; null: the embedded one
  const char* settings;  // Mosskit.ini beside the library; null: none
};

class MessagePathTest : public AllocationFaultTest,
                        public ::testing::WithParamInterface<MessageCase> {};

// Loading, the editor's view, a new object's sheet and the run infos, with every
// allocation failed in turn: whatever the library shows on the way, nothing escapes,
// crashes or is left behind, and once memory is back the library loads.
TEST_P(MessagePathTest, NothingEscapesAMessagePath) {
  const MessageCase& c = GetParam();
  if (c.document != nullptr) Beside(L"Tidewire.json", c.document);
  if (c.settings != nullptr) Beside(L"Mosskit.ini", c.settings);
  // With every allocation granted the case shows messages: it takes the paths it names.
  Load();
  const int32_t loaded = Initialize();
  if (loaded == 0) {
    NewBlock();
    GetProperties();
  }
  EXPECT_FALSE(Messages().empty()) << c.name << " shows no message";
  UnloadAndCheckNothingLeft("reference run");

  Sweep(
      c.name, [] {},
      [&](int) {
        const int32_t result = Initialize();
        if (result == 0) {
          EditorView();
          NewBlock();
          GetProperties();
          Text(kAppId);
          unsigned char infos[64] = {};
          Export<int32_t(WINAPI*)(void*, void*)>("GetRunObjectInfos")(host_.Get(), infos);
        }
        StopFailing();
        if (result == -1) {
          EXPECT_FALSE(Messages().empty()) << "a failed load must say why";
        }
        EXPECT_EQ(Initialize(), loaded) << "once memory is back the library loads as before";
      });
}

INSTANTIATE_TEST_SUITE_P(
    Messages, MessagePathTest,
    ::testing::Values(MessageCase{"document with messages", kDocumentWithMessages, nullptr},
                      MessageCase{"settings file without a list", nullptr,
                                  "[Mosskit]\r\nLanguage=none\r\n"},
                      MessageCase{"document that does not parse",
                                  "{\"UK English\": {\"About\": [1, 2}}", nullptr}),
    [](const auto& info) {
      std::string name;
      for (const char* c = info.param.name; *c != 0; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return name;
    });

// ---- Property changes ----------------------------------------------------------------------

// Each change, with the allocation after n failing: the block is either as it was
// (and the user was told) or changed whole, exactly as without the failure.
class PropertyChangeTest;
struct PropertyChange {
  const char* name;
  void (*before)(PropertyChangeTest&);  // with every allocation granted
  void (*change)(PropertyChangeTest&);
  const wchar_t* out_of_memory = nullptr;  // the message the sweep must show, if any
};

class PropertyChangeTest : public AllocationFaultTest,
                           public ::testing::WithParamInterface<PropertyChange> {
 public:
  using AllocationFaultTest::Check;
  using AllocationFaultTest::GetProperties;
  using AllocationFaultTest::SetCheck;
  using AllocationFaultTest::SetText;
};

TEST_P(PropertyChangeTest, ChangesWholeOrNotAtAll) {
  const PropertyChange& change = GetParam();
  const auto prepare = [&] {
    ASSERT_EQ(Initialize(), 0);
    NewBlock();
    change.before(*this);
  };
  // The change with every allocation granted.
  Load();
  prepare();
  const std::string before = Bytes();
  change.change(*this);
  const std::string after = Bytes();
  const std::string after_text = Text(kAppId);
  ASSERT_TRUE(Messages().empty());
  UnloadAndCheckNothingLeft("reference run");

  Sweep(change.name, prepare, [&](int) {
    change.change(*this);
    StopFailing();
    if (Bytes() == after) {
      EXPECT_TRUE(Messages().empty());
    } else {
      EXPECT_EQ(Bytes(), before) << "the block changed half-way";
      EXPECT_FALSE(Messages().empty()) << "a change that was not made must be reported";
      // The same change goes through once memory is back.
      standin::ClearCaptures();
      change.change(*this);
      EXPECT_EQ(Bytes(), after);
    }
    EXPECT_EQ(Text(kAppId), after_text);
  });
  if (change.out_of_memory != nullptr) ExpectShown({change.out_of_memory});
}

INSTANTIATE_TEST_SUITE_P(
    Changes, PropertyChangeTest,
    ::testing::Values(
        PropertyChange{"first GetProperties writes the defaults", [](PropertyChangeTest&) {},
                       [](PropertyChangeTest& t) { t.GetProperties(); }, oom::kPropertySheet},
        PropertyChange{"a longer text lays the block out again",
                       [](PropertyChangeTest& t) { t.GetProperties(); },
                       [](PropertyChangeTest& t) {
                         t.SetText(kAppId, L"a much longer application identifier");
                       },
                       oom::kRewrite},
        PropertyChange{
            "a text of the same length is written in place",
            [](PropertyChangeTest& t) { t.GetProperties(); },
            [](PropertyChangeTest& t) { t.SetText(kAppId, L"Enter your App OneSignal IX "); },
            oom::kPropertySheet},
        PropertyChange{"a check box is cleared", [](PropertyChangeTest& t) { t.GetProperties(); },
                       [](PropertyChangeTest& t) {
                         t.SetCheck(kVibrate, 0);
                         EXPECT_EQ(t.Check(kVibrate), 0);
                       }}),
    [](const auto& info) {
      std::string name;
      for (const char* c = info.param.name; *c != 0; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return name;
    });

TEST_F(AllocationFaultTest, ReadingProperties) {
  Sweep(
      "property reads",
      [&] {
        ASSERT_EQ(Initialize(), 0);
        NewBlock();
        GetProperties();
      },
      [&](int) {
        const std::string before = Bytes();
        host_.calls.clear();
        GetProperties();  // the sheet of an object whose defaults are written
        const std::string text = Text(kAppId);
        const int32_t check = Check(kVibrate);
        StopFailing();
        EXPECT_EQ(Bytes(), before) << "reading changed the block";
        EXPECT_EQ(check, 1);
        // The value, or none and the reason why.
        if (text == "(none)") {
          EXPECT_EQ(Messages().size(), 1u);
        } else {
          EXPECT_EQ(text, "Enter your App OneSignal ID ");
          EXPECT_TRUE(Messages().empty());
        }
      });
  ExpectShown({oom::kPropertySheet});
}

// ---- Run time ---------------------------------------------------------------------------------

TEST_F(AllocationFaultTest, RunObjectLifeCycle) {
  Sweep(
      "run object life cycle",
      [&] {
        ASSERT_EQ(Initialize(), 0);
        NewBlock();
        GetProperties();
      },
      [&](int) {
        unsigned char infos[64] = {};
        EXPECT_EQ(Export<int32_t(WINAPI*)(void*, void*)>("GetRunObjectInfos")(host_.Get(), infos),
                  1);
        EXPECT_EQ(
            (Export<uint32_t(WINAPI*)(void*, void*)>("GetRunObjectDataSize")(host_.Get(), block_)),
            188u);
        std::vector<unsigned char> run_block(188, 0);
        void* rb = run_block.data();
        EXPECT_EQ(
            (Export<int32_t(WINAPI*)(void*, void*, void*)>("CreateRunObject")(rb, block_, nullptr)),
            0);
        EXPECT_EQ(Export<int32_t(WINAPI*)(void*)>("HandleRunObject")(rb), 1);
        EXPECT_EQ(Export<int32_t(WINAPI*)(void*)>("DisplayRunObject")(rb), 2);
        EXPECT_EQ(Export<int32_t(WINAPI*)(void*)>("PauseRunObject")(rb), 0);
        EXPECT_EQ(Export<int32_t(WINAPI*)(void*)>("ContinueRunObject")(rb), 0);
        EXPECT_EQ((Export<int32_t(WINAPI*)(void*, uint32_t)>("SaveRunObject")(rb, 0)), 1);
        EXPECT_EQ((Export<int32_t(WINAPI*)(void*, uint32_t)>("LoadRunObject")(rb, 0)), 1);
        void* const* tables[3];
        std::memcpy(tables, infos, sizeof tables);
        for (int k = 0; k < 2; ++k) {  // conditions, then actions
          if (tables[k] == nullptr || tables[k][0] == nullptr) continue;
          std::memcpy(run_block.data() + 60, &k, sizeof k);  // ACE number
          const auto entry = reinterpret_cast<tw::exports::AceEntryFn>(tables[k][0]);
          EXPECT_EQ(entry(rb, 0, 0), 0u);
        }
        if (tables[2] != nullptr && tables[2][0] != nullptr) {
          const auto entry = reinterpret_cast<tw::exports::ExpressionEntryFn>(tables[2][0]);
          EXPECT_EQ(entry(rb, 0), 0u);
        }
        EXPECT_EQ((Export<int32_t(WINAPI*)(void*, int32_t)>("DestroyRunObject")(rb, 0)), 0);
        StopFailing();
      });
}

// The script with each of the three inserts taken out once, where it is found.
std::string WithoutInserts(std::string script) {
  for (const std::string* insert : {&gradle::kBuildscript, &gradle::kApply, &gradle::kDependency}) {
    const size_t at = script.find(*insert);
    if (at != std::string::npos) script.erase(at, insert->size());
  }
  return script;
}

// ---- Build preparation
// ----------------------------------------------------------------------------

TEST_F(AllocationFaultTest, AndroidPatch) {
  const gradle::Case fresh = gradle::Cases()[0];
  const std::wstring script = folder_ / L"project\\app\\build.gradle";
  Sweep(
      "Android patch", [&] { ASSERT_TRUE(standin::WriteBytes(script, fresh.script)); },
      [&](int) {
        Export<exports::PrepareAndroidBuildFn>("PrepareAndroidBuild")(
            host_.Get(), nullptr, (folder_ / L"project").c_str());
        StopFailing();
        std::string bytes;
        ASSERT_TRUE(standin::ReadBytes(script, &bytes));
        // Each insert is made whole or left out, and the script around them is kept.
        EXPECT_EQ(WithoutInserts(bytes), fresh.script) << bytes;
        EXPECT_TRUE(Messages().empty());
        // Once memory is back the next build adds what is missing. An insert left out
        // before one that was made at the same marker then comes after it.
        Export<exports::PrepareAndroidBuildFn>("PrepareAndroidBuild")(
            host_.Get(), nullptr, (folder_ / L"project").c_str());
        ASSERT_TRUE(standin::ReadBytes(script, &bytes));
        EXPECT_EQ(WithoutInserts(bytes), fresh.script) << bytes;
        EXPECT_EQ(bytes.size(), fresh.expected.size()) << bytes;
      });
}

TEST_F(AllocationFaultTest, FlashCopy) {
  const std::wstring flash = folder_ / L"Tidewire.Flash";
  const std::wstring build = folder_ / L"build";
  const std::vector<std::pair<std::wstring, std::string>> files = {
      {L"OneSignal.swc", "library"}, {L"lib\\extra.as", "code"}, {L"lib\\deep\\more.as", "more"}};
  Sweep(
      "Flash copy",
      [&] {
        for (const auto& [name, bytes] : files)
          ASSERT_TRUE(standin::WriteBytes(flash + L"\\" + name, bytes));
        standin::RemoveTree(build);
        ASSERT_TRUE(standin::MakeFolders(build));
      },
      [&](int) {
        Export<exports::PrepareFlexBuildFn>("PrepareFlexBuild")(host_.Get(), nullptr,
                                                                (build + L"\\").c_str());
        StopFailing();
        EXPECT_TRUE(Messages().empty());
        // Whatever was copied was copied whole, and no fresh file of a copy was left
        // behind; the next build copies the rest.
        for (const auto& [name, bytes] : files) {
          std::string copied;
          if (standin::ReadBytes(build + L"\\" + name, &copied)) {
            EXPECT_EQ(copied, bytes);
          }
        }
        for (const std::wstring& folder : {build, build + L"\\lib", build + L"\\lib\\deep"}) {
          WIN32_FIND_DATAW entry;
          HANDLE find = FindFirstFileW((folder + L"\\.tw*").c_str(), &entry);
          EXPECT_EQ(find, INVALID_HANDLE_VALUE)
              << "left in " << standin::Utf8(folder) << ": " << standin::Utf8(entry.cFileName);
          if (find != INVALID_HANDLE_VALUE) FindClose(find);
        }
        Export<exports::PrepareFlexBuildFn>("PrepareFlexBuild")(host_.Get(), nullptr,
                                                                (build + L"\\").c_str());
        for (const auto& [name, bytes] : files) {
          std::string copied;
          EXPECT_TRUE(standin::ReadBytes(build + L"\\" + name, &copied));
          EXPECT_EQ(copied, bytes);
        }
      });
}

}  // namespace
}  // namespace twtest
