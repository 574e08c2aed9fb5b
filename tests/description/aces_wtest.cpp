// The ACE records and ACE texts the editor reads, through the real Tidewire.mfx.
// Records are read at the byte offsets the host uses, not through the library's
// own declarations.
#include <malloc.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "library_test.h"
#include "exports/export_signatures.h"
#include "host/at.h"

namespace exports = tw::exports;

namespace twtest {
namespace {

using tw::At;
using InfosFn = const uint8_t*(WINAPI*)(void*, int32_t);
using StringFn = exports::GetConditionStringFn;
using TitleFn = exports::GetConditionTitleFn;

// A record as the host sees it, starting at the address it was handed.
struct Record {
  uint16_t float_flags;  // the two bytes before the host's view
  int16_t code;
  uint16_t flags;
  int16_t param_count;
  std::vector<uint16_t> types;
  std::vector<uint16_t> reserved;
  size_t block_size;  // the whole heap block, FloatFlags included
};

// host_part points two bytes into the heap block, so the float flags lie at -2 and _msize must be
// given host_part - 2. From host_part on come code, flags and count, two bytes apiece, then the
// type words, then as many reserved words. With two parameters the types are at 6 and 8 and the
// reserved words at 10 and 12.
Record Read(const uint8_t* host_part) {
  Record r{};
  r.float_flags = At<uint16_t>(host_part - 2, 0);
  r.code = static_cast<int16_t>(At<uint16_t>(host_part, 0));
  r.flags = At<uint16_t>(host_part, 2);
  r.param_count = static_cast<int16_t>(At<uint16_t>(host_part, 4));
  // The count comes from the record itself and decides how far the reads go. Zero or a negative
  // count reads nothing and leaves both lists empty.
  for (int i = 0; i < r.param_count; ++i) {
    r.types.push_back(At<uint16_t>(host_part, 6 + 2 * i));
    // The reserved words start after the last type, so their offset depends on the count as well
    // as on i: with three parameters, 6 + 2 * 3 = 12 for the first.
    r.reserved.push_back(At<uint16_t>(host_part, 6 + 2 * r.param_count + 2 * i));
  }
  // The library allocates its records from the same C runtime as this program.
  r.block_size = _msize(const_cast<uint8_t*>(host_part - 2));
  return r;
}

// For tests in which the three record exports must behave alike.
const char* const kKinds[] = {"GetActionInfos", "GetConditionInfos", "GetExpressionInfos"};

class AceTest : public LibraryTest {
 protected:
  // Asks for codes 0, 1, 2 and so on until the export gives null. A refused entry therefore ends
  // the list, and what follows it in the document does not show up here. The bound of 1000 makes
  // the loop end even if an export gives a record for every code.
  std::vector<Record> Records(const char* infos_export) {
    auto infos = Export<InfosFn>(infos_export);
    std::vector<Record> records;
    for (int32_t code = 0; code < 1000; ++code) {
      const uint8_t* p = infos(host_.Get(), code);
      if (p == nullptr) break;
      records.push_back(Read(p));
    }
    return records;
  }

  // The default capacity of 260 is more than the expected texts need, so a test that leaves it out
  // sees the text uncut. Capacity is passed on exactly as given, while the buffer has at least one
  // element so that data() points at something.
  std::string String(const char* name, int32_t code, int32_t capacity = 260) {
    std::vector<wchar_t> buffer(capacity > 0 ? capacity : 1, L'#');
    Export<StringFn>(name)(host_.Get(), code, buffer.data(), capacity);
    return Narrow(buffer.data());
  }
  // The buffer starts as the text "#". An export that returns without writing gives "#" back, so
  // it cannot be mistaken for one that wrote an empty text.
  std::string Title(const char* name, int32_t code, int32_t param) {
    wchar_t buffer[260];
    buffer[0] = L'#';
    buffer[1] = 0;
    Export<TitleFn>(name)(host_.Get(), code, param, buffer, 260);
    return Narrow(buffer);
  }

  // Keeps the order in which the messages appeared, so that one comparison checks their number,
  // order and wording together.
  std::vector<std::wstring> MessageTexts() {
    std::vector<std::wstring> texts;
    for (const auto& m : Messages()) texts.push_back(m.text);
    return texts;
  }
};

// Pastes members unchanged behind "About" in the language object "L". It has to be one or more
// JSON members separated by commas, with no comma at either end. A test about the "About" section
// passes its own object instead of the default.
std::string WithLanguage(const std::string& members,
                         const std::string& about = R"({"Name": "x"})") {
  return R"({"Identifier": "TDWR", "Dependencies": "", "L": {"About": )" + about + ", " + members +
         "}}";
}

// Parameters(2, "Text") gives [["Text", "p"], ["Text", "p"]], and n = 0 gives an empty array.
std::string Parameters(int n, const char* type) {
  std::string list = "[";
  for (int i = 0; i < n; ++i) list += std::string(i ? ", " : "") + "[\"" + type + "\", \"p\"]";
  return list + "]";
}

// ---- Records ----------------------------------------------------------------------------

TEST_F(AceTest, RecordsOfThisDocument) {
  Load();
  ASSERT_EQ(Initialize(), 0);
  EXPECT_TRUE(Messages().empty());

  // One list of type codes for each action, in the order of the action codes. An empty list is an
  // action without parameters, such as action 5. Adding or reordering actions in the document
  // means changing this table and the count below.
  const std::vector<std::vector<uint16_t>> action_types = {{22}, {45, 45}, {45, 45}, {45}, {45},
                                                           {},   {45, 45}, {45},     {},   {45}};
  const std::vector<Record> actions = Records("GetActionInfos");
  ASSERT_EQ(actions.size(), 10u);
  for (size_t i = 0; i < actions.size(); ++i) {
    const Record& r = actions[i];
    // An entry's code is its position in the list, counted from 0.
    EXPECT_EQ(r.code, static_cast<int16_t>(i));
    EXPECT_EQ(r.flags, 0);
    EXPECT_EQ(r.float_flags, 0);
    EXPECT_EQ(r.types, action_types[i]) << "action " << i;
    EXPECT_EQ(r.reserved, std::vector<uint16_t>(action_types[i].size(), 0));
    // The 8 fixed bytes are the float flags, code, flags and count; a parameter adds two bytes of
    // type and two of reserved. Action 0 with one parameter takes 12 bytes, action 1 with two
    // takes 16, action 5 with none takes 8.
    EXPECT_EQ(r.block_size, 8 + 4 * action_types[i].size()) << "action " << i;
  }
  const std::vector<Record> conditions = Records("GetConditionInfos");
  ASSERT_EQ(conditions.size(), 2u);
  const std::vector<Record> expressions = Records("GetExpressionInfos");
  ASSERT_EQ(expressions.size(), 4u);
  for (const auto* list : {&conditions, &expressions}) {
    for (size_t i = 0; i < list->size(); ++i) {
      const Record& r = (*list)[i];
      EXPECT_EQ(r.code, static_cast<int16_t>(i));
      // The two lists share this loop because their records differ here in nothing but the flags.
      EXPECT_EQ(r.flags, list == &conditions ? 0 : 1);
      EXPECT_EQ(r.param_count, 0);
      EXPECT_EQ(r.block_size, 8u);
    }
  }

  // Codes outside a list, 16-bit codes taken as signed included.
  const std::pair<const char*, int32_t> outside[] = {
      {"GetActionInfos", 10},   {"GetActionInfos", -1},    {"GetActionInfos", 0xFFFF},
      {"GetConditionInfos", 2}, {"GetExpressionInfos", 4}, {"GetExpressionInfos", 0x7FFF}};
  // Cut to 16 bits and read as signed, 0xFFFF is -1 and so lies before the list, while 0x7FFF
  // stays 32767 and lies beyond it.
  for (const auto& [name, code] : outside) {
    EXPECT_EQ(Export<InfosFn>(name)(host_.Get(), code), nullptr) << name << " " << code;
  }
}

// The third action has one parameter more than the 16 that fit, and the fourth has none, which
// shows that the refusal carries over to an action that would be fine alone. Parentheses around
// the vector literals below keep their commas from splitting the macro arguments.
TEST_F(AceTest, RecordsOfAFixtureDocument) {
  const std::string doc = WithLanguage(R"(
    "Actions": [
      {"Parameters": )" + Parameters(16, "Text") +
                                       R"(},
      {"Parameters": [["float", "a"], ["Integer", "b"], ["FLOAT", "c"], ["Custom7", "d"]]},
      {"Parameters": )" + Parameters(17, "Text") +
                                       R"(},
      {"Parameters": []}],
    "Conditions": [{}, {"Triggered": 1}, {"Triggered": true}],
    "Expressions": [{"Returns": "Float", "Parameters": [["Integer", "a"], ["FLOAT", "b"]]},
                    {"Returns": "string"}])");
  ASSERT_EQ(LoadWithDocument(doc), 0);

  const std::vector<Record> actions = Records("GetActionInfos");
  // Four actions are written and two come back: the third gives null, and Records stops there.
  ASSERT_EQ(actions.size(), 2u);
  EXPECT_EQ(actions[0].param_count, 16);
  // 8 + 4 * 16 = 72, the largest action record this test accepts.
  EXPECT_EQ(actions[0].block_size, 72u);
  EXPECT_EQ(actions[0].types, std::vector<uint16_t>(16, 45));
  // Type names match whatever their letter case. Float and integer parameters share the code 22 in
  // an action, and "Custom7" becomes 1000 + 7.
  EXPECT_EQ(actions[1].types, (std::vector<uint16_t>{22, 22, 22, 1007}));
  // Bit i stands for parameter i and is set when it is a float. Parameters 0 and 2 are, which
  // gives 1 + 4 = 0b0101; the integer at 1 has the same type code, and this clear bit is what
  // tells it apart.
  EXPECT_EQ(actions[1].float_flags, 0b0101);
  // The action with 17 parameters, and every action after it, is refused.
  EXPECT_EQ(MessageTexts(), std::vector<std::wstring>(2, L"Too many parameters in action."));
  for (const auto& m : Messages()) {
    EXPECT_EQ(m.caption, L"Mosskit - Error reading action");
    EXPECT_EQ(m.style, static_cast<UINT>(MB_ICONERROR));
  }

  const std::vector<Record> conditions = Records("GetConditionInfos");
  ASSERT_EQ(conditions.size(), 3u);
  // A missing "Triggered" and the number 1 give the same flags. The third condition, with a JSON
  // true, is the one that gets 0.
  EXPECT_EQ(conditions[0].flags, 0x0220);
  EXPECT_EQ(conditions[1].flags, 0x0220);
  EXPECT_EQ(conditions[2].flags, 0);

  const std::vector<Record> expressions = Records("GetExpressionInfos");
  ASSERT_EQ(expressions.size(), 2u);
  // The flags of an expression hold its return type: 2 for "Float" and 1 for "string", whose small
  // first letter does not matter.
  EXPECT_EQ(expressions[0].flags, 2);
  // The same names give other codes than in an action: integer and float are both 1 here, where an
  // action has 22. The float flags work alike, so the float in second place sets bit 1.
  EXPECT_EQ(expressions[0].types, (std::vector<uint16_t>{1, 1}));
  EXPECT_EQ(expressions[0].float_flags, 0b10);
  EXPECT_EQ(expressions[1].flags, 1);
}

TEST_F(AceTest, UnknownTypesAreReportedAndGiveZero) {
  ASSERT_EQ(LoadWithDocument(WithLanguage(R"(
    "Actions": [{"Parameters": [["Text", "a"], ["Bogus", "b"]]}],
    "Expressions": [{"Returns": "Double", "Parameters": [["Object", "a"]]}, {}])")),
            0);
  // The order is part of the check: actions come before expressions, and within an expression the
  // return type comes before the parameters. The second expression has no "Returns", which is
  // reported as an empty name.
  EXPECT_EQ(MessageTexts(),
            (std::vector<std::wstring>{
                L"Error reading Parameter type \"Bogus\"; text did not match anything.",
                L"Error reading expression return; returns 'Double', which is unrecognised.",
                L"Error reading Parameter type \"Object\"; text did not match anything.",
                L"Error reading expression return; returns '', which is unrecognised."}));
  for (const auto& m : Messages()) {
    EXPECT_EQ(m.caption, L"Mosskit - Error");
    EXPECT_EQ(m.style, static_cast<UINT>(MB_ICONERROR));
  }
  // The records are made all the same, with code 0 where the name was not known.
  const std::vector<Record> actions = Records("GetActionInfos");
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0].types, (std::vector<uint16_t>{45, 0}));
  const std::vector<Record> expressions = Records("GetExpressionInfos");
  ASSERT_EQ(expressions.size(), 2u);
  EXPECT_EQ(expressions[0].flags, 0);
  EXPECT_EQ(expressions[0].types, (std::vector<uint16_t>{0}));
}

TEST_F(AceTest, TemplateTextsAreWarnedAbout) {
  const std::string abouts[] = {
      R"({"Name": "mosskit template", "Author": "me"})",
      R"({"Name": "Mine", "Copyright": "(C) 2026 BY YOUR NAME"})",
  };
  for (const std::string& about : abouts) {
    // Starts the round without the messages of the one before, since exactly one is expected per
    // document.
    standin::ClearCaptures();
    ASSERT_EQ(LoadWithDocument(WithLanguage(R"("Actions": [{}])", about)), 0);
    ASSERT_EQ(Messages().size(), 1u) << about;
    EXPECT_EQ(Messages()[0].text,
              L"Template properties are unedited in JSON. Please amend them.\n\nYou need to "
              L"update the About section of your JSON file. Make sure to do it for all "
              L"languages in the JSON.");
    EXPECT_EQ(Messages()[0].caption, L"Tidewire - Mosskit SDK warning");
    EXPECT_EQ(Messages()[0].style, static_cast<UINT>(MB_ICONWARNING));
    EXPECT_EQ(Records("GetActionInfos").size(), 1u);  // the construction was complete
  }
}

TEST_F(AceTest, DocumentWithoutLanguageObject) {
  // Loading still returns 0: a document without the language object costs a message, not the load.
  ASSERT_EQ(LoadWithDocument(R"({"Identifier": "TDWR", "Dependencies": ""})"), 0);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].text, L"The JSON parser could not find the current language object.");
  EXPECT_EQ(Messages()[0].caption, L"Mosskit - Internal JSON error.");
  EXPECT_EQ(Messages()[0].style, static_cast<UINT>(MB_OK));
  // Drops the message of the load, so that the check at the end covers just the queries made from
  // here on.
  standin::ClearCaptures();
  // The host is offered no records, empty texts and empty menus.
  for (const char* kind : kKinds) EXPECT_EQ(Export<InfosFn>(kind)(host_.Get(), 0), nullptr);
  EXPECT_EQ(String("GetActionString", 0), "");
  // The title export ends an expression's text in "(" even when the text is empty, unlike the
  // string export.
  EXPECT_EQ(String("GetExpressionTitle", 0), "(");
  for (const char* name : {"GetActionMenu", "GetConditionMenu", "GetExpressionMenu"}) {
    HMENU menu = Export<HMENU(WINAPI*)(void*, void*, void*)>(name)(host_.Get(), nullptr, nullptr);
    ASSERT_NE(menu, nullptr) << name;
    EXPECT_EQ(GetMenuItemCount(menu), 0) << name;
    // The menu is not attached to a window, so nothing but this call frees it.
    DestroyMenu(menu);
  }
  EXPECT_TRUE(Messages().empty());
}

// ---- Texts --------------------------------------------------------------------------------

struct TextCase {
  const char* export_name;
  int32_t code;
  int32_t param;  // -1000: a string export without parameter number
  const char* expected;
};

TEST_F(AceTest, TextsOfThisDocument) {
  Load();
  ASSERT_EQ(Initialize(), 0);
  // "PushID$(" already ends in "(" and the title export does not add a second one. 0x00010003 is
  // read as code 3 and 0x00050001 as parameter 1, since the low 16 bits are what counts.
  const TextCase cases[] = {
      {"GetActionString", 0, -1000, "Set Subscription to %0"},
      {"GetActionString", 9, -1000, "SetAPIKey. APIKey %0"},
      {"GetConditionString", 1, -1000, "%o : On Push Notification Received"},
      {"GetExpressionString", 2, -1000, "PushID$("},
      {"GetExpressionTitle", 2, -1000, "PushID$("},
      {"GetActionTitle", 1, 1, "Value"},
      {"GetActionTitle", 0, 0, "Mode. 0 to disable 1 to enable"},
      {"GetActionTitle", 2, 0, "Keys (Example: Key1,Key2,Key3)"},
      {"GetConditionTitle", 0, 0, ""},
      {"GetExpressionParam", 3, 0, ""},
      // Outside the lists, negative numbers included.
      {"GetActionString", 10, -1000, ""},
      {"GetActionString", -1, -1000, ""},
      {"GetExpressionTitle", 10, -1000, "("},
      {"GetExpressionTitle", -3, -1000, "("},
      {"GetActionTitle", 1, 2, ""},
      {"GetActionTitle", 1, -1, ""},
      {"GetActionTitle", -1, 0, ""},
      // Codes and parameter numbers are 16-bit: the high half of the slot is ignored.
      {"GetActionString", 0x00010003, -1000, "Delete Tag. Key %0"},
      {"GetActionTitle", 1, 0x00050001, "Value"},
  };
  for (const TextCase& c : cases) {
    // The marker is -1000 rather than -1 because -1 is itself one of the parameter numbers tested.
    const std::string got =
        c.param == -1000 ? String(c.export_name, c.code) : Title(c.export_name, c.code, c.param);
    EXPECT_EQ(got, c.expected) << c.export_name << "(" << c.code << ", " << c.param << ")";
  }
  EXPECT_TRUE(Messages().empty());
}

TEST_F(AceTest, TextsOfAFixtureDocument) {
  // Covers entries that are incomplete or of the wrong kind: a pair with no description, a
  // parameter that is a bare string, a missing title and a title that is a number. They read as
  // empty texts and do not stop the load.
  ASSERT_EQ(LoadWithDocument(WithLanguage(R"(
    "Actions": [{"Title": "Zählen 😀 %0", "Parameters": [["Text", "Ünïcødé"], ["Text"], "x"]}],
    "Expressions": [{"Title": "Size", "Returns": "Integer"}, {"Returns": "Text"},
                    {"Title": 5, "Returns": "Text"}])")),
            0);
  EXPECT_EQ(String("GetActionString", 0), "Zählen 😀 %0");
  EXPECT_EQ(Title("GetActionTitle", 0, 0), "Ünïcødé");
  EXPECT_EQ(Title("GetActionTitle", 0, 1), "");  // a pair without description
  EXPECT_EQ(Title("GetActionTitle", 0, 2), "");  // a parameter that is not a pair
  EXPECT_EQ(String("GetExpressionTitle", 0), "Size(");
  EXPECT_EQ(String("GetExpressionString", 0), "Size");
  EXPECT_EQ(String("GetExpressionTitle", 1), "(");
  EXPECT_EQ(String("GetExpressionString", 1), "");
  EXPECT_EQ(String("GetExpressionTitle", 2), "(");
}

// The host's buffer is never written past the capacity it names; a text that does
// not fit becomes its longest zero-terminated prefix that does.
TEST_F(AceTest, CapacityIsHonoured) {
  ASSERT_EQ(LoadWithDocument(WithLanguage(R"json(
    "Actions": [{"Title": "Send Tag. Key %0 and Value %1",
                 "Parameters": [["Text", "Keys (Example: Key1,Key2,Key3)"]]},
                {"Title": "ab😀"}],
    "Expressions": [{"Title": "PushTitle", "Returns": "Text"}])json")),
            0);
  // Fills the whole buffer before the call. As the value occurs in none of the texts, a changed
  // element shows a write.
  constexpr wchar_t kGuard = 0xBEEF;
  constexpr int kGuards = 8;
  struct CapacityCase {
    const char* export_name;
    int32_t code;
    int32_t capacity;      // as passed; only its low 16 bits count
    int32_t written;       // capacity the buffer really has
    const char* expected;  // null: the buffer stays untouched
  };
  // The first text is 29 characters long, so it needs a capacity of 30 with its zero. "ab😀" takes
  // four UTF-16 units: a capacity of 4 leaves room for three and would cut the pair in half, so
  // the text ends after "ab".
  const CapacityCase cases[] = {
      {"GetActionString", 0, 30, 30, "Send Tag. Key %0 and Value %1"},
      {"GetActionString", 0, 29, 29, "Send Tag. Key %0 and Value %"},
      {"GetActionString", 0, 5, 5, "Send"},
      {"GetActionString", 0, 1, 1, ""},
      {"GetActionString", 0, 0, 0, nullptr},
      {"GetActionString", 0, -4, 0, nullptr},
      {"GetActionString", 0, 0x10000, 0, nullptr},
      {"GetActionString", 0, 0x10005, 5, "Send"},
      {"GetActionString", 1, 4, 4, "ab"},  // a surrogate pair is not split
      {"GetActionString", 1, 5, 5, "ab😀"},
      {"GetExpressionTitle", 0, 10, 10, "PushTitle"},  // "(" did not fit
      {"GetExpressionTitle", 0, 11, 11, "PushTitle("},
      {"GetActionTitle", 0, 8, 8, "Keys (E"},
  };
  for (const CapacityCase& c : cases) {
    // With written = 0 the buffer consists of guard words alone, and the loop over them below then
    // checks that nothing was written.
    std::vector<wchar_t> buffer(c.written + kGuards, kGuard);
    if (std::strcmp(c.export_name, "GetActionTitle") == 0) {
      Export<TitleFn>(c.export_name)(host_.Get(), c.code, 0, buffer.data(), c.capacity);
    } else {
      Export<StringFn>(c.export_name)(host_.Get(), c.code, buffer.data(), c.capacity);
    }
    const std::string where =
        std::string(c.export_name) + " capacity " + std::to_string(c.capacity);
    for (int i = c.written; i < c.written + kGuards; ++i) {
      EXPECT_EQ(buffer[i], kGuard) << where << ": written at " << i;
    }
    if (c.expected == nullptr) {
      continue;  // the guard words cover the whole buffer
    }
    // Looks for the zero within the capacity only, and the assertion must come before the
    // comparison, which builds a string up to that zero.
    const auto end = std::find(buffer.begin(), buffer.begin() + c.written, L'\0');
    ASSERT_NE(end, buffer.begin() + c.written) << where << ": not terminated";
    EXPECT_EQ(Narrow(std::wstring(buffer.begin(), end).c_str()), c.expected) << where;
  }
}

TEST_F(AceTest, IncompatibleHostGetsNothing) {
  Load();
  ASSERT_EQ(Initialize(), 0);
  for (int variant = 0; variant < 3; ++variant) {
    // The high half of the word is the version and the low half the build. 253 fails on the build
    // alone, and the next variant fails on the version alone, its build of 300 being above this
    // one.
    if (variant == 0) host_.SetVersionWord(0x02000000u | 253u);  // build too old
    if (variant == 1) host_.SetVersionWord(0x01FF0000u | 300u);  // version too old
    // Comes last because nothing in this test gives the host its version query back.
    if (variant == 2) host_.RemoveVersionQuery();
    // Set to "#" again for each variant. The exports have to leave it so: an empty text would
    // already be a write.
    wchar_t buffer[16] = {L'#', 0};
    for (const char* name :
         {"GetActionString", "GetConditionString", "GetExpressionString", "GetExpressionTitle"}) {
      Export<StringFn>(name)(host_.Get(), 0, buffer, 16);
      EXPECT_STREQ(buffer, L"#") << name << " variant " << variant;
    }
    for (const char* name : {"GetActionTitle", "GetConditionTitle", "GetExpressionParam"}) {
      Export<TitleFn>(name)(host_.Get(), 0, 0, buffer, 16);
      EXPECT_STREQ(buffer, L"#") << name << " variant " << variant;
    }
    for (const char* kind : kKinds) {
      EXPECT_EQ(Export<InfosFn>(kind)(host_.Get(), 0), nullptr) << kind << " variant " << variant;
    }
    for (const char* name : {"GetActionMenu", "GetConditionMenu", "GetExpressionMenu"}) {
      EXPECT_EQ(Export<HMENU(WINAPI*)(void*, void*, void*)>(name)(host_.Get(), nullptr, nullptr),
                nullptr)
          << name << " variant " << variant;
    }
  }
  EXPECT_TRUE(Messages().empty());
}

}  // namespace
}  // namespace twtest
