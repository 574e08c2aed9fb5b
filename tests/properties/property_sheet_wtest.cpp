// The property sheet driven through the real Tidewire.mfx as the host drives it:
// records are read at their byte offsets, value objects are called through their
// table slots with thiscall, and the host's own value objects are hand-built tables.
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "host_value.h"
#include "library_test.h"
#include "host/at.h"
#include "exports/export_signatures.h"

namespace exports = tw::exports;

namespace twtest {
namespace {
using tw::At;

std::string TextAt(const void* object) { return Narrow(At<const wchar_t*>(object, 8)); }

class PropertySheetTest : public LibraryTest {
 protected:
  void TearDown() override {
    for (HostValue* v : values_) delete v;
    if (block_ != nullptr) standin::FreeEditData(block_);
    LibraryTest::TearDown();
  }

  // Calls `call` and follows the block when the host moved it.
  template <typename Call>
  void Following(Call call) {
    host_.resized = nullptr;
    call();
    if (host_.resized != nullptr) block_ = host_.resized;
  }

  // The library with `document` (or the embedded one), and a new object on which
  // GetProperties has written the defaults.
  void NewObject(const std::string& document = "") {
    if (document.empty()) {
      Load();
      ASSERT_EQ(Initialize(), 0);
    } else {
      ASSERT_EQ(LoadWithDocument(document), 0);
    }
    block_ = standin::NewEditData(24);
    std::memset(block_, 0xAB, 20);  // the host's header, which must stay as it is
    ASSERT_EQ(GetProperties(), 1);
    host_.calls.clear();
    standin::ClearCaptures();
  }
  int32_t GetProperties() {
    int32_t result = 0;
    Following([&] {
      result = Export<exports::GetPropertiesFn>("GetProperties")(host_.Get(), block_, 0);
    });
    return result;
  }
  void* GetPropValue(int32_t id) {
    return Export<exports::GetPropValueFn>("GetPropValue")(host_.Get(), block_, id);
  }
  void SetPropValue(int32_t id, HostValue* value) {
    values_.push_back(value);
    Following([&] {
      Export<exports::SetPropValueFn>("SetPropValue")(host_.Get(), block_, id, value->Get());
    });
  }
  int32_t GetPropCheck(int32_t id) {
    return Export<exports::GetPropCheckFn>("GetPropCheck")(host_.Get(), block_, id);
  }
  void SetPropCheck(int32_t id, int32_t state) {
    Export<exports::SetPropCheckFn>("SetPropCheck")(host_.Get(), block_, id, state);
  }
  std::string Bytes() {
    return std::string(static_cast<const char*>(block_), standin::EditDataSize(block_));
  }
  std::string Header() { return Bytes().substr(0, 20); }
  std::vector<std::string> MessageTexts() {
    std::vector<std::string> texts;
    for (const auto& m : Messages()) texts.push_back(Narrow(m.text.c_str()));
    return texts;
  }

  void* block_ = nullptr;
  std::vector<HostValue*> values_;
};

std::string U32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
const std::string kNul(1, '\0');
const std::string kOwnText = "Enter your App OneSignal ID ";

const std::string kHeader(20, '\xAB');

// ---- Exports -------------------------------------------------------------------------

TEST_F(PropertySheetTest, FixedAnswersForAnyId) {
  NewObject();
  const std::string before = Bytes();
  for (int32_t id : {0x80000, 0x80001, 0x7FFFF, 0, -1, 0x12345678}) {
    EXPECT_EQ(Export<exports::IsPropEnabledFn>("IsPropEnabled")(host_.Get(), block_, id), 1) << id;
    EXPECT_EQ(Export<exports::EditPropFn>("EditProp")(host_.Get(), block_, id), 0) << id;
    EXPECT_EQ(Export<exports::GetPropCreateParamFn>("GetPropCreateParam")(host_.Get(), block_, id),
              0)
        << id;
    Export<exports::ReleasePropCreateParamFn>("ReleasePropCreateParam")(host_.Get(), block_, id, 0);
  }
  Export<exports::ReleasePropertiesFn>("ReleaseProperties")(host_.Get(), block_, 1);
  EXPECT_EQ(Bytes(), before);
  EXPECT_TRUE(host_.calls.empty());
  EXPECT_TRUE(Messages().empty());
}

// ---- Definitions and defaults ----------------------------------------------------------

TEST_F(PropertySheetTest, FirstGetPropertiesHandsOverDefinitionsAndWritesDefaults) {
  Load();
  ASSERT_EQ(Initialize(), 0);
  void* const fresh = standin::NewEditData(24);
  std::memset(fresh, 0xAB, 20);
  block_ = fresh;
  ASSERT_EQ(GetProperties(), 1);

  ASSERT_EQ(host_.calls.size(), 3u);
  const standin::GeneralCall& give = host_.calls[0];
  EXPECT_EQ(give.edit_data, fresh);
  EXPECT_EQ(give.code, 1);
  EXPECT_EQ(give.b, 1u);
  EXPECT_EQ(give.c, 1u);
  EXPECT_EQ(host_.calls[1].edit_data, fresh);
  EXPECT_EQ(host_.calls[1].code, 5);
  EXPECT_EQ(host_.calls[1].a, reinterpret_cast<uintptr_t>(fresh));
  EXPECT_EQ(host_.calls[1].b, 54u);
  EXPECT_EQ(host_.calls[1].c, 0u);
  EXPECT_EQ(host_.calls[2].edit_data, block_);
  EXPECT_EQ(host_.calls[2].code, 18);

  // Three 24-byte records and an all-zero one.
  const char* defs = reinterpret_cast<const char*>(give.a);
  const int32_t ids[] = {0x80000, 0x80001, 0x80002};
  const int32_t types[] = {1005, 1010, 1010};
  const uint32_t options[] = {0x4, 0x1, 0x1};
  const char* titles[] = {"appId(deprecated)", "vibrate(deprecated)", "sound(deprecated)"};
  for (int k = 0; k < 3; ++k) {
    const char* d = defs + 24 * k;
    EXPECT_EQ(At<int32_t>(d, 0), ids[k]);
    EXPECT_EQ(Narrow(At<const wchar_t*>(d, 4)), titles[k]);
    EXPECT_NE(At<const wchar_t*>(d, 8), nullptr);
    EXPECT_EQ(At<int32_t>(d, 12), types[k]);
    EXPECT_EQ(At<uint32_t>(d, 16), options[k]);
    EXPECT_EQ(At<uint32_t>(d, 20), 0u);
  }
  EXPECT_EQ(std::string(defs + 72, 24), std::string(24, '\0'));

  EXPECT_EQ(Bytes(), kHeader + U32(54) + "\x06" + kOwnText + kNul);
  EXPECT_TRUE(Messages().empty());

  // Once written, only the definitions go over, the same array each time.
  host_.calls.clear();
  ASSERT_EQ(GetProperties(), 1);
  ASSERT_EQ(host_.calls.size(), 1u);
  EXPECT_EQ(host_.calls[0].code, 1);
  EXPECT_EQ(host_.calls[0].a, give.a);
  EXPECT_EQ(host_.calls[0].edit_data, block_);
}

TEST_F(PropertySheetTest, RefusedResizeIsTriedAgainNextTime) {
  Load();
  ASSERT_EQ(Initialize(), 0);
  block_ = standin::NewEditData(24);
  host_.refuse_resize = true;
  ASSERT_EQ(GetProperties(), 1);
  EXPECT_EQ(MessageTexts(),
            (std::vector<std::string>{"Could not reallocate EDITDATA.\n\n*cough* MMF2's fault."}));
  EXPECT_EQ(Messages()[0].style, static_cast<UINT>(MB_ICONWARNING));
  ASSERT_EQ(host_.calls.size(), 3u);
  EXPECT_EQ(host_.calls[2].code, 18);
  EXPECT_EQ(host_.calls[2].edit_data, block_);  // the unchanged block is refreshed
  EXPECT_EQ(Bytes(), std::string(24, '\0'));

  host_.refuse_resize = false;
  ASSERT_EQ(GetProperties(), 1);
  EXPECT_EQ(Bytes().size(), 54u);
}

// ---- Values and value objects ------------------------------------------------------------

TEST_F(PropertySheetTest, TextValueObjectThroughItsSlots) {
  NewObject();
  void* value = GetPropValue(0x80000);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(Slot<ClassTagSlot>(value, 4)(value), kSTRW);
  EXPECT_EQ(TextAt(value), kOwnText);

  void* copy = Slot<DuplicateSlot>(value, 2)(value);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(At<const wchar_t*>(copy, 8), At<const wchar_t*>(value, 8));
  EXPECT_EQ(TextAt(copy), kOwnText);
  EXPECT_EQ(Slot<SameValueSlot>(value, 3)(value, copy), 1);

  // The same ID 1000 higher names the same property.
  void* again = GetPropValue(0x80000 + 1000);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(TextAt(again), kOwnText);

  // No copy into a destination of unknown size: refused, destination untouched.
  uint32_t destination[3] = {0, 0x1234, 0};
  EXPECT_EQ(Slot<CopyValueToSlot>(value, 5)(value, destination), 0);
  EXPECT_EQ(destination[1], 0x1234u);
  EXPECT_EQ(destination[2], 0u);

  Slot<DisposeSlot>(value, 1)(value);
  Slot<DisposeSlot>(copy, 1)(copy);
  // The destructor slot takes a flags word; bit 0 frees the object (its text stays).
  const wchar_t* text = At<const wchar_t*>(again, 8);
  EXPECT_EQ(Slot<DestroySlot>(again, 0)(again, 1), again);
  EXPECT_EQ(Narrow(text), kOwnText);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(PropertySheetTest, CheckBoxes) {
  NewObject();
  EXPECT_EQ(GetPropValue(0x80001), nullptr);
  EXPECT_EQ(GetPropValue(0x80002), nullptr);
  EXPECT_EQ(GetPropCheck(0x80001), 1);
  EXPECT_EQ(GetPropCheck(0x80002), 1);
  EXPECT_EQ(GetPropCheck(0x80000), 0);
  SetPropCheck(0x80000, 7);
  SetPropCheck(0x80002, 0);
  EXPECT_EQ(Bytes()[24], '\x03');
  EXPECT_EQ(GetPropCheck(0x80000), 1);
  EXPECT_EQ(GetPropCheck(0x80002), 0);
  // The folder-end ID names position 295: past the list, so nothing.
  EXPECT_EQ(GetPropCheck(0x7FFFF), 0);
  SetPropCheck(0x7FFFF, 1);
  EXPECT_EQ(GetPropValue(0x7FFFF), nullptr);
  EXPECT_EQ(Bytes(), kHeader + U32(54) + "\x03" + kOwnText + kNul);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(PropertySheetTest, ChangingTheTextReLaysTheBlockOut) {
  NewObject();
  void* const first = block_;
  SetPropValue(0x80000, HostValue::Make<kSTRW>()->Put(8, L"abc"));
  EXPECT_NE(block_, first);
  EXPECT_EQ(Bytes(), kHeader + U32(29) +
                         "\x06"
                         "abc" +
                         kNul);
  ASSERT_EQ(host_.calls.size(), 1u);
  EXPECT_EQ(host_.calls[0].code, 5);
  EXPECT_EQ(host_.calls[0].b, 29u);
  // The conversion is traced on the debugger output, piece by piece.
  EXPECT_EQ(standin::DebugOutput(),
            (std::vector<std::string>{"Converted Wide To UTF8: [", "abc", "] to [", "abc", "]\n"}));

  void* value = GetPropValue(0x80000);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(TextAt(value), "abc");
  Slot<DisposeSlot>(value, 1)(value);

  // A second change reads the size the first one wrote.
  SetPropValue(0x80000, HostValue::Make<kSTRW>()->Put(8, L"Gr\u00FC\u00DFe"));
  EXPECT_EQ(Bytes(), kHeader + U32(33) +
                         "\x06"
                         "Gr\xC3\xBC\xC3\x9F"
                         "e" +
                         kNul);

  // 28 bytes: written in place, without asking the host.
  host_.calls.clear();
  void* const before = block_;
  const std::wstring same(28, L'y');
  SetPropValue(0x80000, HostValue::Make<kSTRW>()->Put(8, L"0123456789012345678901234567"));
  SetPropValue(0x80000, HostValue::Make<kSTRW>()->Put(8, same.c_str()));
  EXPECT_EQ(Bytes(), kHeader + U32(54) + "\x06" + std::string(28, 'y') + kNul);
  EXPECT_EQ(host_.calls.size(), 1u);  // only the first of the two changed the length
  EXPECT_NE(block_, before);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(PropertySheetTest, RefusedChangesLeaveTheBlockUnchanged) {
  NewObject();
  const std::string before = Bytes();
  void* const where = block_;
  SetPropValue(0x80001, HostValue::Make<kDATA>()->Put(8, L"text"));
  SetPropValue(0x80000, HostValue::Make<0x41424344>()->Put(8, L"text"));
  SetPropValue(0x80003, HostValue::Make<kSTRW>()->Put(8, L"text"));  // past the list
  host_.refuse_resize = true;
  SetPropValue(0x80000, HostValue::Make<kSTRW>()->Put(8, L"text"));
  EXPECT_EQ(block_, where);
  EXPECT_EQ(Bytes(), before);
  EXPECT_EQ(MessageTexts(),
            (std::vector<std::string>{
                "ERROR: Got Buff type for non-string property.",
                "Assuming class ID is custom - but no custom code yet written.",
                "NULL returned from EDITDATA reallocation. Property changed cancelled."}));
  const std::vector<std::wstring> captions = {L"Mosskit - Property error", L"Mosskit - Error",
                                              L"Mosskit - Propery Error"};
  const std::vector<UINT> styles = {MB_OK, MB_OK, MB_ICONERROR};
  for (size_t k = 0; k < 3 && k < Messages().size(); ++k) {
    EXPECT_EQ(Messages()[k].caption, captions[k]);
    EXPECT_EQ(Messages()[k].style, styles[k]);
  }
}

const char kNumbers[] = R"({"Identifier": "TDWR", "L": {"About": {"Name": "N"}, "Properties": [
    {"Type": "Editbox Number", "DefaultState": 7},
    {"Type": "Combo Box", "Items": ["red", "green"], "DefaultState": "GREEN"},
    {"Type": "Editbox String", "DefaultState": "s"},
    {"Type": "Edit button", "DefaultState": "press"}]}})";

TEST_F(PropertySheetTest, NumberValueObjectThroughItsSlots) {
  NewObject(kNumbers);
  void* number = GetPropValue(0x80000);
  void* combo = GetPropValue(0x80001);
  ASSERT_NE(number, nullptr);
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(Slot<ClassTagSlot>(number, 4)(number), kDWRD);
  EXPECT_EQ(At<uint32_t>(number, 4), 7u);
  EXPECT_EQ(At<uint32_t>(combo, 4), 1u);
  EXPECT_EQ(Slot<SameValueSlot>(number, 3)(number, combo), 0);
  void* copy = Slot<DuplicateSlot>(number, 2)(number);
  EXPECT_EQ(At<uint32_t>(copy, 4), 7u);
  EXPECT_EQ(Slot<SameValueSlot>(number, 3)(number, copy), 1);
  EXPECT_EQ(Slot<CopyValueToSlot>(number, 5)(number, combo), 1);
  EXPECT_EQ(At<uint32_t>(combo, 4), 7u);
  Slot<DisposeSlot>(number, 1)(number);
  Slot<DisposeSlot>(copy, 1)(copy);
  EXPECT_EQ(Slot<DestroySlot>(combo, 0)(combo, 1), combo);

  void* button = GetPropValue(0x80003);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(TextAt(button), "press");
  Slot<DisposeSlot>(button, 1)(button);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(PropertySheetTest, ValuesByClassTag) {
  NewObject(kNumbers);
  const std::string checks(1, '\0');
  SetPropValue(0x80000, HostValue::Make<kINT>()->Put(4, 0xFFFFFFFFu));
  SetPropValue(0x80001, HostValue::Make<kDWRD>()->Put(4, 0u));
  EXPECT_EQ(Bytes(), kHeader + U32(35) + checks + U32(0xFFFFFFFF) + U32(0) + "s" + kNul);
  SetPropValue(0x80000, HostValue::Make<kFLOT>()->Put(4, 1.5f));
  EXPECT_EQ(Bytes().substr(25, 4), U32(0x3FC00000));
  SetPropValue(0x80002, HostValue::Make<kSTRA>()->Put(8, "ansi"));
  SetPropValue(0x80002, HostValue::Make<kDATA>()->Put(8, L"data!"));
  EXPECT_EQ(Bytes(), kHeader + U32(39) + checks + U32(0x3FC00000) + U32(0) + "data!" + kNul);
  EXPECT_TRUE(Messages().empty());

  // Values wider than a 4-byte slot, or a text for a number, are refused whole.
  const std::string before = Bytes();
  SetPropValue(0x80000, HostValue::Make<kDBLE>()->Put(8, 2.0));
  SetPropValue(0x80000, HostValue::Make<kINT2>()->Put(8, int64_t{5}));
  SetPropValue(0x80001, HostValue::Make<kSIZE>()->Put(4, int64_t{1}));
  SetPropValue(0x80001, HostValue::Make<kSTRW>()->Put(8, L"1"));
  EXPECT_EQ(Bytes(), before);
  const std::string too_wide =
      " bytes does not fit this property's 4-byte slot. Property change cancelled.";
  EXPECT_EQ(MessageTexts(),
            (std::vector<std::string>{"A value of 8" + too_wide, "A value of 8" + too_wide,
                                      "A value of 8" + too_wide, "A value of 2" + too_wide}));
}

TEST_F(PropertySheetTest, ElementWithoutDefinitionDoesNotShiftTheOthers) {
  NewObject(R"({"Identifier": "TDWR", "L": {"About": {"Name": "N"}, "Properties": [
      {"Type": "Editbox String", "DefaultState": "first"},
      {"Type": "Editbox Folder"},
      {"Type": "Editbox String", "DefaultState": "third", "ChkDefault": true}]}})");
  EXPECT_EQ(Bytes(), kHeader + U32(37) +
                         "\x04"
                         "first" +
                         kNul + "third" + kNul);
  host_.calls.clear();
  ASSERT_EQ(GetProperties(), 1);
  const char* defs = reinterpret_cast<const char*>(host_.calls.at(0).a);
  EXPECT_EQ(At<int32_t>(defs, 0), 0x80000);
  EXPECT_EQ(At<int32_t>(defs + 24, 0), 0x80002);  // names the third element
  EXPECT_EQ(At<int32_t>(defs + 48, 0), 0);
  void* third = GetPropValue(0x80002);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(TextAt(third), "third");
  Slot<DisposeSlot>(third, 1)(third);
  EXPECT_EQ(GetPropCheck(0x80002), 1);
}

// A type the table does not know has an empty slot: the host's store call into it is
// refused with a message, whatever the value, and the block stays as it was.
TEST_F(PropertySheetTest, StoringIntoATypeTheTableDoesNotKnowIsRefused) {
  NewObject(R"({"Identifier": "TDWR", "L": {"About": {"Name": "N"}, "Properties": [
      {"Type": "Editbox String", "DefaultState": "kept"},
      {"Type": "Slider of doom"}]}})");
  const std::string before = Bytes();
  EXPECT_EQ(before, kHeader + U32(30) + std::string(1, '\0') + "kept" + kNul);
  void* const where = block_;
  SetPropValue(0x80001, HostValue::Make<kSTRW>()->Put(8, L"text"));
  SetPropValue(0x80001, HostValue::Make<kDWRD>()->Put(4, 7u));
  EXPECT_EQ(block_, where);
  EXPECT_EQ(Bytes(), before);
  EXPECT_TRUE(host_.calls.empty());
  ASSERT_EQ(Messages().size(), 2u);
  for (const auto& m : Messages()) {
    EXPECT_EQ(Narrow(m.text.c_str()), "Don't understand JSON property type, can't return Prop.");
    EXPECT_EQ(m.caption, L"Mosskit Fatal Error");
    EXPECT_EQ(m.style, static_cast<UINT>(MB_OK | MB_ICONERROR));
  }
}

TEST_F(PropertySheetTest, OutOfMemoryWhileChangingLeavesTheBlockUnchanged) {
  NewObject();
  std::string text = "a";
  bool out_of_memory_seen = false;
  for (int successes = 0; successes < 64; ++successes) {
    standin::ClearCaptures();
    const std::string before = Bytes();
    const std::wstring wide(text.begin(), text.end());
    HostValue* value = HostValue::Make<kSTRW>()->Put(8, wide.c_str());
    lib_->FailAllocationAfter(successes);
    SetPropValue(0x80000, value);
    const bool failed = standin::AllocationFailureInjected();
    lib_->FailAllocationAfter(-1);
    if (Bytes() != before) {
      // Changed: the text is stored whole and nothing was reported (an allocation the
      // change can do without, such as the language's settings file, may have failed).
      EXPECT_EQ(Bytes(),
                kHeader + U32(static_cast<uint32_t>(26 + text.size())) + "\x06" + text + kNul);
      EXPECT_TRUE(Messages().empty()) << "after " << successes << " allocations";
      if (!failed) break;  // the change needs no more allocations than these
    } else {
      ASSERT_EQ(Messages().size(), 1u) << "after " << successes << " allocations";
      out_of_memory_seen |=
          Messages()[0].text == L"Out of memory attempting to rewrite properties!";
    }
    // Always another length than the stored text's, so that the block is laid out again.
    text += text.size() == 27 ? "aa" : "a";
  }
  EXPECT_TRUE(out_of_memory_seen);
}

// ---- A damaged saved block --------------------------------------------------------------

// Two pages of address space of which only the first is committed: a block placed at
// the end of the first page is followed by memory that no read may touch, so a read
// past the block ends the test program.
class PageEnd {
 public:
  PageEnd() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    page_ = info.dwPageSize;
    base_ = static_cast<char*>(VirtualAlloc(nullptr, 2 * page_, MEM_RESERVE, PAGE_NOACCESS));
    if (base_ != nullptr && VirtualAlloc(base_, page_, MEM_COMMIT, PAGE_READWRITE) == nullptr) {
      VirtualFree(base_, 0, MEM_RELEASE);
      base_ = nullptr;
    }
  }
  ~PageEnd() {
    if (base_ != nullptr) VirtualFree(base_, 0, MEM_RELEASE);
  }
  PageEnd(const PageEnd&) = delete;
  PageEnd& operator=(const PageEnd&) = delete;

  bool Ok() const { return base_ != nullptr; }
  // `bytes` at the very end of the committed page.
  void* Place(const std::string& bytes) {
    char* at = base_ + page_ - bytes.size();
    std::memcpy(at, bytes.data(), bytes.size());
    return at;
  }

 private:
  char* base_ = nullptr;
  size_t page_ = 0;
};

TEST_F(PropertySheetTest, DamagedBlockAtThePageEndIsNeitherReadPastNorChanged) {
  Load();
  ASSERT_EQ(Initialize(), 0);
  const std::string kDamaged =
      "The object's stored properties are damaged: the size they record does not fit the "
      "object's data. Property change cancelled.";
  const std::string area = "\x06" + kOwnText;  // the text's zero byte is missing
  const std::pair<const char*, std::string> blocks[] = {
      {"claims more than it holds", kHeader + U32(4096) + area},
      {"claims one byte more", kHeader + U32(static_cast<uint32_t>(25 + area.size())) + area},
      {"size below the fixed part", kHeader + U32(12) + area},
      {"shorter than the size field", kHeader + "\x36"},
  };
  for (const auto& [name, bytes] : blocks) {
    SCOPED_TRACE(name);
    PageEnd page;
    ASSERT_TRUE(page.Ok());
    void* const block = page.Place(bytes);
    block_ = block;
    host_.calls.clear();
    standin::ClearCaptures();

    EXPECT_EQ(GetPropValue(0x80000), nullptr);
    EXPECT_EQ(GetPropCheck(0x80001), 0);
    SetPropValue(0x80000, HostValue::Make<kSTRW>()->Put(8, L"abc"));
    SetPropCheck(0x80001, 0);
    EXPECT_EQ(GetProperties(), 1);  // no defaults written over the damaged area

    // At run time the object reads the text of property 0 from the same block.
    alignas(8) unsigned char header[1024] = {};
    alignas(8) unsigned char run_block[188] = {};
    void* header_address = header;
    std::memcpy(run_block + 8, &header_address, 4);
    EXPECT_EQ(Export<exports::CreateRunObjectFn>("CreateRunObject")(run_block, block, nullptr), 0);
    EXPECT_EQ(Export<exports::DestroyRunObjectFn>("DestroyRunObject")(run_block, 0), 0);

    EXPECT_EQ(block_, block);
    EXPECT_EQ(std::string(static_cast<const char*>(block), bytes.size()), bytes);
    for (const auto& call : host_.calls) EXPECT_NE(call.code, 5) << "a resize was asked for";
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{kDamaged, kDamaged}));
    block_ = nullptr;  // the page is not the host's edit data
  }
}

}  // namespace
}  // namespace twtest
