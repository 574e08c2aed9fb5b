// The dispatch machinery with linked routines, in a program that links the same code
// as the library: parameters come from a stand-in run header whose runtime functions
// record every call, and results go back through the run block.
#include <windows.h>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/parse.h"
#include "description/language.h"
#include "runtime/ace_table.h"
#include "capture.h"
#include "host/at.h"
#include "runtime/entry_points.h"
#include "runtime/run_object.h"

namespace {

using tw::ACEInfo;

// For function 3 the value field holds the requested byte count, and flags_at_call is a plain 0,
// since Rf3 does not read the run block.
struct RuntimeCall {
  int function;
  uint32_t selector;
  uint32_t value;
  uint16_t flags_at_call;  // the run block's flags word when the call was made
};

// The host side of one instance: a run header with runtime functions 3, 4, 5 and 17
// at offset 860, and a 188-byte run block pointing at it.
struct StandInInstance {
  // The highest slot filled is function 17 at 860 + 4 * 17 = 928, well inside the 1024 bytes. The
  // 4-byte spacing assumes 32-bit pointers.
  alignas(8) unsigned char header[1024] = {};
  // The run object pointer at offset 184 takes the last four bytes, so the size cannot shrink
  // without the write in SetRunObject running past the end.
  alignas(8) unsigned char block[188] = {};
  std::vector<RuntimeCall> calls;
  // Each call through Next takes one answer from the front; once the queue is empty, the remaining
  // calls get 0. Function 3 takes none.
  std::deque<uint32_t> answers;  // what the parameter functions give, in order
  // Owns the text buffers handed out by Rf3. When the outer vector grows it moves the inner
  // vectors, whose buffers stay where they are, so addresses already returned remain valid for the
  // life of the instance.
  std::vector<std::vector<char16_t>> string_space;

  // The runtime functions are static and get only the run block, so they find their recording
  // instance here. The constructor sets it, so the instance constructed last receives the calls.
  static StandInInstance* current;

  // Records the call before looking at the queue, so a call that finds no answer is still counted.
  // With answers {7}, a first call gives 7 and a second gives 0, and both appear in calls.
  static uint32_t Next(int function, void* run_block, uint32_t selector, uint32_t value) {
    // Read at the time of the call, not afterwards, so a test can tell whether the dispatch
    // changed the flags before or after it fetched a parameter.
    const uint16_t flags = tw::At<uint16_t>(run_block, 124);
    current->calls.push_back({function, selector, value, flags});
    if (current->answers.empty()) return 0;
    const uint32_t answer = current->answers.front();
    current->answers.pop_front();
    return answer;
  }
  // WINAPI has to match the convention the dispatch calls through: in a 32-bit build the callee
  // pops these arguments, and a mismatch would unbalance the stack.
  static uint32_t WINAPI Rf4(void* rb, uint32_t s, uint32_t v) { return Next(4, rb, s, v); }
  static uint32_t WINAPI Rf5(void* rb, uint32_t s, uint32_t v) { return Next(5, rb, s, v); }
  static uint32_t WINAPI Rf17(void* rb, uint32_t s, uint32_t v) { return Next(17, rb, s, v); }
  // The size is in bytes, so size / 2 + 1 units leave one to spare: a request for 2 bytes gives 2
  // units. The '?' fill makes a terminator that the caller failed to write visible.
  static uint32_t WINAPI Rf3(void* rb, uint32_t s, uint32_t size) {
    current->calls.push_back({3, s, size, 0});
    current->string_space.emplace_back(size / 2 + 1, u'?');
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(current->string_space.back().data()));
  }

  // Fills function slot n at 860 + 4 * n, so 3, 4, 5 and 17 land at 872, 876, 880 and 928; the
  // other slots stay null. The block then holds the address of this object's own header, so a
  // copied instance would still point at the header of the one it was copied from.
  StandInInstance() {
    current = this;
    tw::WriteAt(header, 860 + 4 * 3, &Rf3);
    tw::WriteAt(header, 860 + 4 * 4, &Rf4);
    tw::WriteAt(header, 860 + 4 * 5, &Rf5);
    tw::WriteAt(header, 860 + 4 * 17, &Rf17);
    void* header_address = header;
    tw::WriteAt(block, 8, header_address);
  }
  // The entry points take no ACE number as an argument. They read it from offset 60, so it must be
  // set before each call that targets another ACE.
  void SetAce(uint32_t n) { tw::WriteAt(block, 60, n); }
  void SetFlags(uint16_t flags) { tw::WriteAt(block, 124, flags); }
  uint16_t Flags() const { return tw::At<uint16_t>(block, 124); }
  // The entry points reach the run object through this pointer. The block does not own it; the
  // fixture deletes it.
  void SetRunObject(tw::RunObject* object) { tw::WriteAt(block, 184, object); }
};
StandInInstance* StandInInstance::current = nullptr;

// What linked routines saw.
struct RoutineCall {
  // A copy of the arguments, so that the test can inspect them after the dispatch has returned and
  // its own array may be gone.
  std::vector<uint32_t> args;
};
// Linked routines are plain function pointers without state of their own, so what they saw and
// what they should return live in globals. SetUp resets both, or one test would see the calls of
// another.
std::vector<RoutineCall> g_routine_calls;
uintptr_t g_routine_result = 0;

// Does no work on the arguments: they are kept as raw 32-bit values, so a float shows up as its
// bit pattern and a text as its address.
uintptr_t Recording(tw::RunObject&, const uint32_t* args, size_t count) {
  g_routine_calls.push_back({std::vector<uint32_t>(args, args + count)});
  return g_routine_result;
}

// A linked routine that fails the way a routine of the extension could: out of memory.
// One per kind, as a routine linked both as an action and as a condition is a condition.
template <int Kind>
uintptr_t Throwing(tw::RunObject&, const uint32_t* args, size_t count) {
  // Recorded before the throw, so a test can tell a routine that was reached and failed from one
  // that was never called.
  g_routine_calls.push_back({std::vector<uint32_t>(args, args + count)});
  throw std::bad_alloc();
}

// The run object class an extension would derive, with members to link.
class TestRunObject : public tw::RunObject {
 public:
  TestRunObject(void* block, const tw::AceLists* aces)
      : tw::RunObject(block, nullptr, tw::doc::Empty(), aces) {}
  // Returns a double on purpose: the host's result is a 32-bit value, so the dispatch must narrow
  // it. For 5 the result 2.5 is exact in both precisions.
  double Half(int32_t x) { return x / 2.0; }
  // Gives back the very pointer it received, so a test can compare addresses. The unused integer
  // makes the dispatch fetch a second parameter.
  const char16_t* Echo(const char16_t* text, int32_t) { return text; }
};

// The record ends in a list of type codes whose length varies, so it is allocated by size rather
// than with new, and TearDown must release it with std::free. For expressions, flags 0, 1 and 2
// stand for an integer, text and float result; bit i of float_flags marks parameter i as a float.
ACEInfo* Record(uint16_t flags, std::vector<uint16_t> types, uint16_t float_flags = 0) {
  auto* info =
      static_cast<ACEInfo*>(std::calloc(1, tw::AceInfoSize(static_cast<int>(types.size()))));
  info->FloatFlags = float_flags;
  info->Flags = flags;
  info->ParamCount = static_cast<int16_t>(types.size());
  for (size_t i = 0; i < types.size(); ++i) tw::ParamTypes(info)[i] = types[i];
  return info;
}

class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A null module name gives the program itself, which is where the linked dispatch code shows
    // its messages from in this test.
    standin::CaptureMessagesOf(GetModuleHandleW(nullptr));
    standin::ClearCaptures();
    g_routine_calls.clear();
    g_routine_result = 0;
    std::string error;
    document_ = tw::ParseDescription(kDocument, std::strlen(kDocument), &error);
    ASSERT_NE(document_, nullptr) << error;
    // The lists as the construction leaves them: built from the default language.
    lists_.Language = &tw::DefaultLanguageOf(*document_);
    // The object is handed the address of lists_, so the lists a test fills in later, after SetUp,
    // are the ones the dispatch uses.
    object_ = new TestRunObject(instance_.block, &lists_);
    instance_.SetRunObject(object_);
  }
  void TearDown() override {
    // The object goes first, while the lists and the document behind it still exist.
    delete object_;
    for (auto* list :
         {&lists_.ActionInfoList, &lists_.ConditionInfoList, &lists_.ExpressionInfoList}) {
      // Only the info lists own memory. The linked lists hold function pointers, so they need no
      // cleanup.
      for (ACEInfo* info : *list) std::free(info);
    }
    tw::FreeDescription(document_);
  }

  // Actions 0-3, conditions 0-1 and expressions 0-2 of this document carry the
  // "NumAutoProps" values the tests need.
  static constexpr const char* kDocument = R"({"Identifier": "TEST", "Dependencies": "",
    "L": {"About": {"Name": "t"},
      "Actions": [{}, {"NumAutoProps": 0}, {"NumAutoProps": 1}, {"NumAutoProps": -3},
                  {"NumAutoProps": 99}],
      "Conditions": [{}, {}],
      "Expressions": [{}, {}, {}]}})";

  StandInInstance instance_;
  json_value* document_ = nullptr;
  tw::AceLists lists_;  // the SDK object's ACE lists, which the run object is handed
  TestRunObject* object_ = nullptr;
};

TEST_F(DispatchTest, UnlinkedAcesFallToTheDefaultsWithoutAskingTheHost) {
  // ACE 0 is a null entry in all three lists. ACE 1 is a null entry for actions but already past
  // the end for conditions and expressions, so both ways of being unlinked are covered. The info
  // lists stay empty, so this path must not depend on a record.
  lists_.LinkedActions = {nullptr, nullptr};
  lists_.LinkedConditions = {nullptr};
  lists_.LinkedExpressions = {nullptr};
  instance_.SetFlags(0x0123);
  for (uint32_t n : {0u, 1u, 2u, 7u}) {  // 2 and 7 lie past the lists
    instance_.SetAce(n);
    EXPECT_EQ(tw::Action(instance_.block, 11, 22), 0u);
    EXPECT_EQ(object_->services.param1, 11u);
    EXPECT_EQ(object_->services.param2, 22u);
    EXPECT_EQ(tw::Condition(instance_.block, 33, 44), 0u);
    EXPECT_EQ(object_->services.param2, 44u);
    EXPECT_EQ(tw::Expression(instance_.block, 55), 0u);
    EXPECT_EQ(object_->services.param1, 55u);
    // The condition just before left 44 here, so the 0 proves that an expression, which has one
    // parameter only, clears the second.
    EXPECT_EQ(object_->services.param2, 0u);
  }
  // Neither result mark, 0x8000 for text nor 0x4000 for float, may be added when no routine is
  // linked.
  EXPECT_EQ(instance_.Flags(), 0x0123);
  EXPECT_TRUE(instance_.calls.empty());
  EXPECT_TRUE(standin::Messages().empty());
}

TEST_F(DispatchTest, ActionParametersAreFetchedInOrderWithTheirSelectors) {
  static char16_t text[] = u"hello";
  const uint32_t text_address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(text));
  lists_.ActionInfoList = {Record(0, {22, 22, 45, 40, 9})};
  lists_.ActionInfoList[0]->FloatFlags = 0x0002;  // parameter 1 is a float
  lists_.LinkedActions = {&Recording};
  // Five answers for five type codes. The float travels as its bits, 0x3FC00000 for 1.5, and must
  // reach the routine unconverted.
  instance_.answers = {7, std::bit_cast<uint32_t>(1.5f), text_address, text_address, 0xABCD};
  instance_.SetAce(0);
  EXPECT_EQ(tw::Action(instance_.block, 1, 2), 0u);
  ASSERT_EQ(instance_.calls.size(), 5u);
  // An integer of code 22 asks with selector 0 and a float of the same code with 2. Codes 45, 40
  // and 9 ask with all bits set.
  const uint32_t expected_selectors[] = {0, 2, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(instance_.calls[i].function, 17) << i;
    EXPECT_EQ(instance_.calls[i].selector, expected_selectors[i]) << i;
    EXPECT_EQ(instance_.calls[i].value, 0u) << i;
  }
  ASSERT_EQ(g_routine_calls.size(), 1u);
  EXPECT_EQ(g_routine_calls[0].args, (std::vector<uint32_t>{7, std::bit_cast<uint32_t>(1.5f),
                                                            text_address, text_address, 0xABCD}));
}

TEST_F(DispatchTest, NullTextAbandonsActionsAndConditions) {
  lists_.ActionInfoList = {Record(0, {45, 22})};
  lists_.ConditionInfoList = {Record(0, {40})};
  lists_.LinkedActions = {&Recording};
  lists_.LinkedConditions = {&Recording};
  // Had the condition's routine run, the result would be 1, so the 0 below comes from the
  // abandoned call.
  g_routine_result = 1;
  instance_.SetAce(0);
  instance_.answers = {0, 5};
  EXPECT_EQ(tw::Action(instance_.block, 0, 0), 0u);
  // Assigning the queue also drops the 5 that was left unfetched, which the condition would
  // otherwise receive as its text address.
  instance_.answers = {0};
  EXPECT_EQ(tw::Condition(instance_.block, 0, 0), 0u);
  EXPECT_TRUE(g_routine_calls.empty());
  EXPECT_EQ(instance_.calls.size(), 2u);  // the integer after the null text is not fetched
  ASSERT_EQ(standin::Messages().size(), 2u);
  for (const auto& m : standin::Messages()) {
    EXPECT_EQ(m.text, L"Error calling action/condition: null pointer given as string parameter.");
    EXPECT_EQ(m.caption, L"Mosskit - ActionOrCondition() error");
    EXPECT_EQ(m.style, static_cast<UINT>(MB_OK));
  }
}

TEST_F(DispatchTest, LinkedConditionsGiveAOneByteTruth) {
  lists_.ConditionInfoList = {Record(0, {})};
  lists_.LinkedConditions = {&Recording};
  instance_.SetAce(0);
  // Only the low byte counts, and it is sign-extended: 256 has low byte 0 and gives 0, while 0x1FF
  // has low byte 0xFF, which is -1 and widens to 0xFFFFFFFF.
  const std::pair<uintptr_t, uint32_t> cases[] = {{1, 1}, {256, 0}, {0x1FF, 0xFFFFFFFF}, {0, 0}};
  for (const auto& [result, expected] : cases) {
    g_routine_result = result;
    EXPECT_EQ(tw::Condition(instance_.block, 0, 0), expected) << "routine gave " << result;
  }
}

TEST_F(DispatchTest, NumAutoPropsLimitsTheParametersFetched) {
  std::vector<uint16_t> two_integers = {22, 22};
  lists_.ActionInfoList = {Record(0, two_integers), Record(0, two_integers),
                           Record(0, two_integers), Record(0, two_integers),
                           Record(0, two_integers)};
  lists_.LinkedActions = {&Recording, &Recording, &Recording, &Recording, &Recording};
  // Document: action 1 has 0, action 2 has 1, action 3 has -3, action 4 has 99.
  const std::pair<uint32_t, size_t> cases[] = {{0, 2}, {1, 0}, {2, 1}, {3, 0}, {4, 2}};
  for (const auto& [n, fetched] : cases) {
    instance_.calls.clear();
    g_routine_calls.clear();
    instance_.SetAce(n);
    tw::Action(instance_.block, 0, 0);
    EXPECT_EQ(instance_.calls.size(), fetched) << "action " << n;
    ASSERT_EQ(g_routine_calls.size(), 1u);
    EXPECT_EQ(g_routine_calls[0].args.size(), fetched) << "action " << n;
  }
}

TEST_F(DispatchTest, RoutineLinkedAsActionAndConditionIsTheCondition) {
  lists_.ActionInfoList = {Record(0, {})};
  lists_.ConditionInfoList = {Record(0, {22})};
  lists_.LinkedActions = {&Recording};
  lists_.LinkedConditions = {&Recording};
  instance_.answers = {42};
  instance_.SetAce(0);
  // The action's own record declares no parameters, so the 42 can only arrive if the dispatch used
  // the condition's record, even though the host called the action entry point.
  tw::Action(instance_.block, 0, 0);
  ASSERT_EQ(g_routine_calls.size(), 1u);
  EXPECT_EQ(g_routine_calls[0].args, std::vector<uint32_t>{42});
}

TEST_F(DispatchTest, FloatExpressionReturnsSinglePrecisionBits) {
  lists_.ExpressionInfoList = {Record(2, {1})};
  lists_.LinkedExpressions = {&tw::LinkedMember<&TestRunObject::Half>};
  instance_.answers = {5};
  // A bit that is already set must survive: 0x0001 becomes 0x4001 when the float mark is added.
  instance_.SetFlags(0x0001);
  instance_.SetAce(0);
  EXPECT_EQ(tw::Expression(instance_.block, 77), std::bit_cast<uint32_t>(2.5f));
  EXPECT_EQ(instance_.Flags(), 0x4001);
  ASSERT_EQ(instance_.calls.size(), 1u);
  EXPECT_EQ(instance_.calls[0].function, 4);
  EXPECT_EQ(instance_.calls[0].selector, 0u);
  // The entry point's own parameter is passed on to the runtime function as its third argument.
  EXPECT_EQ(instance_.calls[0].value, 77u);
}

TEST_F(DispatchTest, TextExpressionMarksTheResultBeforeFetching) {
  static char16_t text[] = u"abc";
  const uint32_t text_address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(text));
  lists_.ExpressionInfoList = {Record(1, {3, 1})};
  lists_.LinkedExpressions = {&tw::LinkedMember<&TestRunObject::Echo>};
  instance_.answers = {text_address, 9};
  instance_.SetAce(0);
  EXPECT_EQ(tw::Expression(instance_.block, 3), text_address);
  ASSERT_EQ(instance_.calls.size(), 2u);
  // The text mark must already be in the flags word when the first parameter is requested, not
  // just when the expression returns.
  EXPECT_EQ(instance_.calls[0].flags_at_call & 0x8000, 0x8000);
  EXPECT_EQ(instance_.calls[0].function, 4);
  // Text is requested with selector 1, the integer after it with 0.
  EXPECT_EQ(instance_.calls[0].selector, 1u);
  EXPECT_EQ(instance_.calls[1].function, 5);
  EXPECT_EQ(instance_.calls[1].selector, 0u);
}

TEST_F(DispatchTest, NullTextInATextExpressionGivesEmptyHostText) {
  lists_.ExpressionInfoList = {Record(1, {3}), Record(0, {3})};
  lists_.LinkedExpressions = {&Recording, &Recording};
  instance_.SetAce(0);
  instance_.answers = {0};
  const uint32_t result = tw::Expression(instance_.block, 0);
  ASSERT_NE(result, 0u);
  // Rf3 fills its buffer with '?', so a zero here was written by the dispatch.
  EXPECT_EQ(*reinterpret_cast<const char16_t*>(static_cast<uintptr_t>(result)), u'\0');
  EXPECT_EQ(instance_.calls.back().function, 3);
  EXPECT_EQ(instance_.calls.back().value, 2u);  // one terminator, two bytes
  EXPECT_EQ(instance_.Flags() & 0x8000, 0x8000);
  instance_.SetAce(1);  // an integer expression gives 0
  instance_.answers = {0};
  EXPECT_EQ(tw::Expression(instance_.block, 0), 0u);
  EXPECT_TRUE(g_routine_calls.empty());
  ASSERT_EQ(standin::Messages().size(), 2u);
  EXPECT_EQ(standin::Messages()[0].text,
            L"Error calling expression: null pointer given as string parameter.");
  EXPECT_EQ(standin::Messages()[0].caption, L"Mosskit - Expression() error");
  EXPECT_EQ(standin::Messages()[0].style, static_cast<UINT>(MB_OK));
}

TEST_F(DispatchTest, ExpressionParametersAfterTheFirstComeFromFunctionFive) {
  // Float bit 3 counts positions in the type list, including the code 7 entry that fetches
  // nothing, so it marks the last parameter.
  lists_.ExpressionInfoList = {Record(0, {1, 7, 3, 1}, 0x0008)};
  lists_.LinkedExpressions = {&Recording};
  static char16_t text[] = u"x";
  instance_.answers = {1, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(text)), 4};
  instance_.SetAce(0);
  tw::Expression(instance_.block, 0);
  ASSERT_EQ(instance_.calls.size(), 3u);  // code 7 fetches nothing
  EXPECT_EQ(instance_.calls[0].function, 4);
  EXPECT_EQ(instance_.calls[1].function, 5);
  EXPECT_EQ(instance_.calls[1].selector, 1u);
  EXPECT_EQ(instance_.calls[2].function, 5);
  EXPECT_EQ(instance_.calls[2].selector, 2u);  // float bit of parameter 3
  ASSERT_EQ(g_routine_calls.size(), 1u);
  // The code 7 entry still takes its place among the arguments as 0, which keeps the later ones at
  // their declared positions.
  EXPECT_EQ(g_routine_calls[0].args[1], 0u);
}

}  // namespace

namespace {

// A linked routine that throws: every entry point ends the call as an abandoned call
// ends, and nothing reaches the host (here, the test that called the entry point).
TEST_F(DispatchTest, ThrowingRoutineGivesTheFallbackAndNothingEscapes) {
  lists_.ActionInfoList = {Record(0, {22})};
  lists_.ConditionInfoList = {Record(0, {})};
  lists_.ExpressionInfoList = {Record(1, {1}), Record(0, {}), Record(2, {})};
  lists_.LinkedActions = {&Throwing<0>};
  lists_.LinkedConditions = {&Throwing<1>};
  lists_.LinkedExpressions = {&Throwing<2>, &Throwing<2>, &Throwing<2>};
  instance_.SetAce(0);
  instance_.answers = {5};
  // Starts at a value no call should give, so the 0 must come from the entry point.
  uint32_t result = 99;
  EXPECT_NO_THROW(result = tw::Action(instance_.block, 1, 2));
  EXPECT_EQ(result, 0u);
  EXPECT_NO_THROW(result = tw::Condition(instance_.block, 1, 2));
  EXPECT_EQ(result, 0u);

  // A text expression gives the empty host text: the host reads its result as a text.
  instance_.answers = {7};
  EXPECT_NO_THROW(result = tw::Expression(instance_.block, 3));
  ASSERT_NE(result, 0u);
  EXPECT_EQ(*reinterpret_cast<const char16_t*>(static_cast<uintptr_t>(result)), u'\0');
  EXPECT_EQ(instance_.calls.back().function, 3);
  EXPECT_EQ(instance_.Flags() & 0x8000, 0x8000);
  // An integer or float expression gives 0.
  for (uint32_t n : {1u, 2u}) {
    instance_.SetAce(n);
    result = 99;
    EXPECT_NO_THROW(result = tw::Expression(instance_.block, 0)) << "expression " << n;
    EXPECT_EQ(result, 0u) << "expression " << n;
  }
  // The float mark stays set although the routine failed, so the host reads the 0 bits as 0.0.
  EXPECT_EQ(instance_.Flags() & 0x4000, 0x4000);
  // Every routine was reached (the failure is the routine's, not the dispatch's).
  ASSERT_EQ(g_routine_calls.size(), 5u);
  // Calls were recorded in the order action, condition, then the three expressions, so index 2 is
  // the text expression with its fetched 7.
  EXPECT_EQ(g_routine_calls[0].args, std::vector<uint32_t>{5});
  EXPECT_EQ(g_routine_calls[2].args, std::vector<uint32_t>{7});
  // Unlike a null text parameter, a throwing routine shows no message box.
  EXPECT_TRUE(standin::Messages().empty());
}

}  // namespace
