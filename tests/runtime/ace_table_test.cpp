/*
 * Checks the action, condition and expression lists built from a description's default language:
 * info records, tables of entry points and linked routines. The fixture parses a JSON text, builds
 * the lists from it and releases both afterwards, while the tests compare records, tables and
 * shown messages. The last two tests need no document; they hold the functions that turn type
 * names into codes against expected results. Shown messages are shared state, so they are cleared
 * between tests and, where a loop expects exact counts, between rounds.
 */
#include "runtime/ace_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "description/language.h"
#include "document/parse.h"
#include "fake_platform.h"
#include "host/platform.h"
#include "runtime/entry_points.h"
#include "source_file.h"

namespace tw {
namespace {

// A parsed document and the ACE lists built from its default language.
class AceTable : public ::testing::Test {
 protected:
  void SetUp() override { fake::Reset(); }
  // When parsing failed, document_ is null and no lists were built, so there is nothing to
  // release. Otherwise the lists go first, while the document they were built from still exists.
  void TearDown() override {
    if (document_ != nullptr) {
      ReleaseAceTable(lists_);
      FreeDescription(document_);
    }
    fake::Reset();
  }

  // A failed ASSERT leaves just this function: the lists stay unbuilt and document_ stays null,
  // the case TearDown tests for.
  void Build(const std::string& text) {
    std::string error;
    document_ = ParseDescription(text.data(), text.size(), &error);
    ASSERT_NE(document_, nullptr) << error;
    BuildAceTable(lists_, Language());
  }
  const doc::Value& Language() { return DefaultLanguageOf(*document_); }

  // Every message text shown so far, in order.
  std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    for (const auto& m : fake::Messages()) texts.push_back(m.text);
    return texts;
  }
  std::vector<uint16_t> Types(const ACEInfo* info) {
    return std::vector<uint16_t>(ParamTypes(info), ParamTypes(info) + info->ParamCount);
  }

  json_value* document_ = nullptr;
  AceLists lists_;
};

// The members are pasted in after About and its comma, so pass at least one JSON member, without a
// comma in front.
std::string WithLanguage(const std::string& members) {
  return R"({"Identifier": "TDWR", "L": {"About": {"Name": "x"}, )" + members + "}}";
}

// Parameters(2) gives [["Text", "p"], ["Text", "p"]]. The comma goes in front of each entry but
// the first, so n = 0 yields a valid empty list.
std::string Parameters(int n, const char* type = "Text") {
  std::string list = "[";
  for (int i = 0; i < n; ++i) list += std::string(i ? ", " : "") + "[\"" + type + "\", \"p\"]";
  return list + "]";
}

TEST_F(AceTable, ThisExtensionsDocument) {
  Build(test::SourceFile("resources/Tidewire.json"));
  EXPECT_TRUE(fake::Messages().empty());

  // One row per action in document order: 22 is the code of numeric parameters and 45 that of
  // texts, and an empty row is an action without parameters.
  const std::vector<std::vector<uint16_t>> action_types = {{22}, {45, 45}, {45, 45}, {45}, {45},
                                                           {},   {45, 45}, {45},     {},   {45}};
  ASSERT_EQ(lists_.ActionInfoList.size(), action_types.size());
  for (size_t i = 0; i < action_types.size(); ++i) {
    const ACEInfo* info = lists_.ActionInfoList[i];
    // The code is the position in the list, so moving an action within the document changes its
    // code.
    EXPECT_EQ(info->Code, static_cast<int16_t>(i));
    EXPECT_EQ(info->Flags, 0);
    EXPECT_EQ(info->FloatFlags, 0);
    EXPECT_EQ(Types(info), action_types[i]) << "action " << i;
    // Behind the types lie as many more 16-bit values, all 0: a record with 2 parameters holds 4
    // values.
    for (int k = 0; k < info->ParamCount; ++k) EXPECT_EQ(ParamTypes(info)[info->ParamCount + k], 0);
  }
  ASSERT_EQ(lists_.ConditionInfoList.size(), 2u);
  ASSERT_EQ(lists_.ExpressionInfoList.size(), 4u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(lists_.ConditionInfoList[i]->Code, static_cast<int16_t>(i));
    EXPECT_EQ(lists_.ConditionInfoList[i]->Flags, 0);
    EXPECT_EQ(lists_.ConditionInfoList[i]->ParamCount, 0);
  }
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(lists_.ExpressionInfoList[i]->Code, static_cast<int16_t>(i));
    // 1 marks an expression that returns text; an integer would give 0 and a float 2.
    EXPECT_EQ(lists_.ExpressionInfoList[i]->Flags, 1);
    EXPECT_EQ(lists_.ExpressionInfoList[i]->ParamCount, 0);
  }

  // count + 1 slots: every one holds the kind's entry point but the last, which is null.
  const struct {
    EntryPoint* table;
    size_t count;
    EntryPoint entry;
    size_t linked;
  } tables[] = {
      {lists_.ActionEntryTable, 10, reinterpret_cast<EntryPoint>(&Action),
       lists_.LinkedActions.size()},
      {lists_.ConditionEntryTable, 2, reinterpret_cast<EntryPoint>(&Condition),
       lists_.LinkedConditions.size()},
      {lists_.ExpressionEntryTable, 4, reinterpret_cast<EntryPoint>(&Expression),
       lists_.LinkedExpressions.size()},
  };
  for (const auto& t : tables) {
    ASSERT_NE(t.table, nullptr);
    for (size_t i = 0; i < t.count; ++i) EXPECT_EQ(t.table[i], t.entry);
    EXPECT_EQ(t.table[t.count], nullptr);
    EXPECT_EQ(t.linked, t.count);
  }
  // Building makes room for the linked routines but does not fill them in.
  for (LinkedRoutine r : lists_.LinkedActions) EXPECT_EQ(r, nullptr);
}

// FloatFlags has one bit per parameter, lowest first: floats at positions 1 and 3 give 0b1010, and
// sixteen floats give 0xFFFF. Floats and integers share type code 22, so the bit is what tells
// them apart. The number after Custom is added to 1000, which makes Custom7 1007.
TEST_F(AceTable, RecordsOfEachKind) {
  Build(WithLanguage(R"(
    "Actions": [
      {"Parameters": [["Integer", "a"], ["Float", "b"], ["String", "c"], ["float", "d"],
                      ["Custom7", "e"], ["custom", "f"], ["Color", "g"], ["Program", "h"]]},
      {"Parameters": )" +
                     Parameters(16, "FLOAT") + R"(}],
    "Conditions": [{"Triggered": true}, {}, {"Triggered": 1}, {"Triggered": "true"},
                   {"Triggered": false, "Parameters": [["Zone", "z"]]}],
    "Expressions": [{"Returns": "string", "Parameters": [["FLOAT", "x"], ["Text", "y"],
                                                        ["Unsigned Integer", "z"]]},
                    {"Returns": "Float"}, {"Returns": "Short"}, {"Returns": "integer"}])"));
  // The streamed part is evaluated only when the check fails, that is when there is a message, so
  // index 0 exists.
  EXPECT_TRUE(fake::Messages().empty()) << Texts()[0];

  ASSERT_EQ(lists_.ActionInfoList.size(), 2u);
  const ACEInfo* a0 = lists_.ActionInfoList[0];
  EXPECT_EQ(Types(a0), (std::vector<uint16_t>{22, 22, 45, 22, 1007, 1000, 24, 33}));
  EXPECT_EQ(a0->FloatFlags, 0b1010);
  const ACEInfo* a1 = lists_.ActionInfoList[1];
  EXPECT_EQ(a1->ParamCount, 16);
  EXPECT_EQ(a1->FloatFlags, 0xFFFF);
  EXPECT_EQ(Types(a1), std::vector<uint16_t>(16, 22));

  ASSERT_EQ(lists_.ConditionInfoList.size(), 5u);
  // Only the JSON literal true gives 0; a missing Triggered, 1, the text "true" and false give
  // 0x0220.
  const uint16_t condition_flags[] = {0, 0x0220, 0x0220, 0x0220, 0x0220};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(lists_.ConditionInfoList[i]->Flags, condition_flags[i]);
  EXPECT_EQ(Types(lists_.ConditionInfoList[4]), (std::vector<uint16_t>{19}));

  ASSERT_EQ(lists_.ExpressionInfoList.size(), 4u);
  const ACEInfo* e0 = lists_.ExpressionInfoList[0];
  EXPECT_EQ(e0->Flags, 1);
  // Expression parameters use codes of their own: 1 for numbers and 3 for text, where actions have
  // 22 and 45.
  EXPECT_EQ(Types(e0), (std::vector<uint16_t>{1, 3, 1}));
  EXPECT_EQ(e0->FloatFlags, 0b001);
  EXPECT_EQ(lists_.ExpressionInfoList[1]->Flags, 2);
  EXPECT_EQ(lists_.ExpressionInfoList[2]->Flags, 0);
  EXPECT_EQ(lists_.ExpressionInfoList[3]->Flags, 0);
}

// Building makes one attempt per element, and a failed attempt adds no record, so the following
// ones meet the same element again. Four actions therefore give one record and 4 - 1 = 3 messages,
// three conditions 3 - 1 = 2, and the one expression 1. Seventeen parameters are one more than
// FloatFlags has bits for.
TEST_F(AceTable, FirstFailingElementStopsTheListAndIsReportedAgain) {
  Build(WithLanguage(R"(
    "Actions": [{}, {"Parameters": )" +
                     Parameters(17) + R"(}, {}, {}],
    "Conditions": [{}, "not an object", {}],
    "Expressions": [7])"));
  // The last two actions are valid but stay out: placed right behind the first record, they would
  // be one position off from their entry slots.
  EXPECT_EQ(lists_.ActionInfoList.size(), 1u);
  EXPECT_EQ(lists_.ConditionInfoList.size(), 1u);
  EXPECT_EQ(lists_.ExpressionInfoList.size(), 0u);
  // Entry slots and linked entries exist for every element all the same.
  EXPECT_EQ(lists_.LinkedActions.size(), 4u);
  EXPECT_EQ(lists_.ActionEntryTable[3], reinterpret_cast<EntryPoint>(&Action));
  EXPECT_EQ(lists_.ActionEntryTable[4], nullptr);

  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Too many parameters in action.", "Mosskit - Error reading action"},
      {"Too many parameters in action.", "Mosskit - Error reading action"},
      {"Too many parameters in action.", "Mosskit - Error reading action"},
      {"Invalid JSON reference, expected object.", "Mosskit - Error reading condition"},
      {"Invalid JSON reference, expected object.", "Mosskit - Error reading condition"},
      {"Invalid JSON reference, expected object.", "Mosskit - Error reading expression"},
  };
  ASSERT_EQ(fake::Messages().size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(fake::Messages()[i].text, expected[i].first) << i;
    EXPECT_EQ(fake::Messages()[i].caption, expected[i].second) << i;
    EXPECT_EQ(fake::Messages()[i].style, kMbIconError);
  }

  // A later call looks at the same element again.
  fake::Reset();
  EXPECT_FALSE(CreateActionInfo(lists_, Language()));
  ASSERT_EQ(Texts(), (std::vector<std::string>{"Too many parameters in action."}));
  EXPECT_FALSE(CreateConditionInfo(lists_, Language()));
  EXPECT_EQ(fake::Messages().back().caption, "Mosskit - Error reading condition");
}

// Conditions is absent and Expressions is null, and both count as empty without a message. Actions
// is an object instead of an array: it brings one message and no record.
TEST_F(AceTable, ListsThatAreMissingOrNotArrays) {
  Build(WithLanguage(R"("Actions": {"a": {}}, "Expressions": null)"));
  EXPECT_EQ(lists_.ActionInfoList.size(), 0u);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Invalid JSON reference, expected object."}));
  for (EntryPoint* table : {lists_.ConditionEntryTable, lists_.ExpressionEntryTable}) {
    ASSERT_NE(table, nullptr);
    // An empty list still gets a table, holding just the closing null.
    EXPECT_EQ(table[0], nullptr);
  }
}

// 40000 goes past 32767, the largest signed 16-bit code, so the code at position 32768 wraps to
// -32768, while lists and tables stay indexed by the full position.
TEST_F(AceTable, ManyActions) {
  std::string actions = "[";
  for (int i = 0; i < 40000; ++i) actions += i ? ", {}" : "{}";
  Build(WithLanguage("\"Actions\": " + actions + "]"));
  ASSERT_EQ(lists_.ActionInfoList.size(), 40000u);
  EXPECT_EQ(lists_.ActionInfoList[32767]->Code, 32767);
  // Codes are 16-bit: the host cannot address more ACEs than that.
  EXPECT_EQ(lists_.ActionInfoList[32768]->Code, -32768);
  EXPECT_EQ(lists_.ActionEntryTable[40000], nullptr);
  EXPECT_TRUE(fake::Messages().empty());
}

// ---- Type vocabularies --------------------------------------------------------------

struct TypeCase {
  const char* name;
  bool expression;  // expression parameter vocabulary
  uint16_t code;
  bool is_float;
  bool reported;
};

TEST(TypeVocabulary, ParameterTypes) {
  // The number after Custom is parsed leniently: a space is passed over, a minus counts (997), and
  // letters give 0, so Customer is 1000. A number too large stops at INT32_MAX, and the low 16
  // bits of 1000 + 2147483647 are 999; the table adds in 64 bits to avoid an overflow. Other names
  // must match whole apart from case, so the trailing space makes "Text " unknown.
  const TypeCase cases[] = {
      {"Text", false, 45, false, false},
      {"STRING", false, 45, false, false},
      {"filename", false, 40, false, false},
      {"File", false, 40, false, false},
      {"float", false, 22, true, false},
      {"Integer", false, 22, false, false},
      {"unsigned integer", false, 22, false, false},
      {"Object", false, 1, false, false},
      {"Position", false, 8, false, false},
      {"Create", false, 9, false, false},
      {"SysCreate", false, 20, false, false},
      {"Animation", false, 10, false, false},
      {"Nop", false, 11, false, false},
      {"Player", false, 12, false, false},
      {"Every", false, 13, false, false},
      {"Key", false, 14, false, false},
      {"Speed", false, 15, false, false},
      {"JoyDirection", false, 17, false, false},
      {"Shoot", false, 18, false, false},
      {"Zone", false, 19, false, false},
      {"Comparison", false, 23, false, false},
      {"StringComparison", false, 46, false, false},
      {"Colour", false, 24, false, false},
      {"color", false, 24, false, false},
      {"Frame", false, 26, false, false},
      {"SampleLoop", false, 27, false, false},
      {"MusicLoop", false, 28, false, false},
      {"NewDirection", false, 29, false, false},
      {"TextNumber", false, 30, false, false},
      {"Click", false, 31, false, false},
      {"Program", false, 33, false, false},
      {"Custom7", false, 1007, false, false},
      {"custom", false, 1000, false, false},
      {"CUSTOM12", false, 1012, false, false},
      {"Custom 5", false, 1005, false, false},
      {"Custom-3", false, 997, false, false},
      {"Customer", false, 1000, false, false},
      {"Custom99999999999", false, static_cast<uint16_t>(1000 + int64_t{INT32_MAX}), false, false},
      {"Text ", false, 0, false, true},
      {"", false, 0, false, true},
      {"Double", false, 0, false, true},
      {"Text", true, 3, false, false},
      {"string", true, 3, false, false},
      {"FLOAT", true, 1, true, false},
      {"Integer", true, 1, false, false},
      {"Unsigned Integer", true, 1, false, false},
      {"Custom7", true, 0, false, true},
      {"Object", true, 0, false, true},
  };
  for (const TypeCase& c : cases) {
    fake::Reset();
    // Starts as the opposite of the expected value, so a function that left the flag unset would
    // fail, for unknown names too.
    bool is_float = !c.is_float;
    const uint16_t code = c.expression ? ReadExpressionParameterType(c.name, &is_float)
                                       : ReadParameterType(c.name, &is_float);
    EXPECT_EQ(code, c.code) << c.name;
    EXPECT_EQ(is_float, c.is_float) << c.name;
    if (c.reported) {
      ASSERT_EQ(fake::Messages().size(), 1u) << c.name;
      EXPECT_EQ(fake::Messages()[0].text, std::string("Error reading Parameter type \"") + c.name +
                                              "\"; text did not match anything.");
      EXPECT_EQ(fake::Messages()[0].caption, "Mosskit - Error");
      EXPECT_EQ(fake::Messages()[0].style, kMbIconError);
    } else {
      EXPECT_TRUE(fake::Messages().empty()) << c.name;
    }
  }
}

TEST(TypeVocabulary, ReturnTypes) {
  const std::pair<const char*, uint16_t> known[] = {{"Integer", 0}, {"Float", 2},
                                                    {"Text", 1},    {"string", 1},
                                                    {"SHORT", 0},   {"Unsigned Integer", 0}};
  for (const auto& [name, code] : known) {
    fake::Reset();
    EXPECT_EQ(ReadExpressionReturnType(name), code) << name;
    EXPECT_TRUE(fake::Messages().empty()) << name;
  }
  for (const char* name : {"Double", ""}) {
    fake::Reset();
    // An unknown name gives the same 0 as an integer, so the message is what tells the two apart.
    EXPECT_EQ(ReadExpressionReturnType(name), 0);
    ASSERT_EQ(fake::Messages().size(), 1u);
    EXPECT_EQ(fake::Messages()[0].text, std::string("Error reading expression return; returns '") +
                                            name + "', which is unrecognised.");
    EXPECT_EQ(fake::Messages()[0].caption, "Mosskit - Error");
    EXPECT_EQ(fake::Messages()[0].style, kMbIconError);
  }
  // The message holds at most 255 characters.
  fake::Reset();
  const std::string long_name(1000, 'x');
  ReadExpressionReturnType(long_name.c_str());
  ASSERT_EQ(fake::Messages().size(), 1u);
  EXPECT_EQ(fake::Messages()[0].text.size(), 255u);
  // No fixture clears the messages here, so the last one is dropped by hand for the tests that
  // follow.
  fake::Reset();
}

}  // namespace
}  // namespace tw
