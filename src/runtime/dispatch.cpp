// The entry points of the entry tables and the machinery that calls linked routines
// with parameters fetched from the host.
#include "host/messages.h"
#include "runtime/dispatch.h"

#include <array>
#include <optional>

#include "host/guard.h"
#include "host/platform.h"
#include "document/ace_types.h"
#include "runtime/entry_points.h"
#include "runtime/run_block.h"
#include "runtime/run_object.h"

namespace tw {

namespace {
constexpr uint32_t kSelectorInteger = 0;
constexpr uint32_t kSelectorText = 1;
constexpr uint32_t kSelectorFloat = 2;
constexpr uint32_t kSelectorRaw = 0xFFFFFFFFu;

constexpr uint16_t kFlagResultText = 0x8000;
constexpr uint16_t kFlagResultFloat = 0x4000;

LinkedRoutine LinkedAt(const std::vector<LinkedRoutine>& list, uint32_t n) {
  return n < list.size() ? list[n] : nullptr;
}

const ACEInfo* InfoAt(const std::vector<ACEInfo*>& list, uint32_t n) {
  return n < list.size() ? list[n] : nullptr;
}

// How many leading parameters are fetched: the record's count, or the ACE's integer
// "NumAutoProps", kept within 0 and the record's count so that no type code past the
// record is ever read.
// The ACE is read in the language object the records were built from.
size_t ParameterCount(const AceLists& lists, const ACEInfo& info, const char* list_name,
                      uint32_t n) {
  const int count = info.ParamCount < 0 ? 0 : info.ParamCount;
  const doc::Value& language = lists.Language != nullptr ? *lists.Language : doc::Empty();
  const doc::Value& automatic =
      doc::Member(doc::Element(doc::Member(language, list_name), n), "NumAutoProps");
  if (!doc::IsInteger(automatic)) return static_cast<size_t>(count);
  const int64_t wanted = doc::Integer(automatic);
  if (wanted < 0) return 0;
  return static_cast<size_t>(wanted < count ? wanted : count);
}

// The routine linked to ACE `n` of one kind in the run object's lists; null without
// lists (no SDK object) or past the list.
LinkedRoutine LinkedRoutineOf(const RunObject& object, std::vector<LinkedRoutine> AceLists::*list,
                              uint32_t n) {
  return object.aces != nullptr ? LinkedAt(object.aces->*list, n) : nullptr;
}

bool FloatParameter(const ACEInfo& info, size_t i) { return (info.FloatFlags >> i) & 1u; }
}  // namespace

uintptr_t ActionOrCondition(LinkedRoutine routine, uint32_t n, void* run_block, uint32_t,
                            uint32_t) {
  RunObject* object = RunObjectOf(run_block);
  if (object == nullptr || object->aces == nullptr) return 0;
  const AceLists& lists = *object->aces;
  const bool is_condition = LinkedAt(lists.LinkedConditions, n) == routine;
  const ACEInfo* info = InfoAt(is_condition ? lists.ConditionInfoList : lists.ActionInfoList, n);
  if (info == nullptr) return 0;
  const size_t count = ParameterCount(lists, *info, is_condition ? "Conditions" : "Actions", n);
  std::array<uint32_t, kMaxAceParameters> args{};
  for (size_t i = 0; i < count; ++i) {
    switch (ParamTypes(info)[i]) {
      case kParameterInteger:
        args[i] = CallRuntime(run_block, kRfNextParameter,
                              FloatParameter(*info, i) ? kSelectorFloat : kSelectorInteger, 0);
        break;
      case kParameterFile:
      case kParameterText:
        args[i] = CallRuntime(run_block, kRfNextParameter, kSelectorRaw, 0);
        if (args[i] == 0) {
          Show(messages::kActionNullText);
          return 0;
        }
        break;
      default: args[i] = CallRuntime(run_block, kRfNextParameter, kSelectorRaw, 0); break;
    }
  }
  return routine(*object, args.data(), count);
}

namespace {
uint32_t RunAction(void* run_block, uint32_t param1, uint32_t param2) {
  const uint32_t n = At<uint32_t>(run_block, kRbAceNumber);
  RunObject* object = RunObjectOf(run_block);
  if (object == nullptr) return 0;
  object->services.param1 = param1;
  object->services.param2 = param2;
  const LinkedRoutine routine = LinkedRoutineOf(*object, &AceLists::LinkedActions, n);
  if (routine == nullptr) {
    object->DefaultAction(static_cast<int32_t>(n), run_block, param1, param2);
  } else {
    ActionOrCondition(routine, n, run_block, param1, param2);
  }
  return 0;
}

uint32_t RunCondition(void* run_block, uint32_t param1, uint32_t param2) {
  const uint32_t n = At<uint32_t>(run_block, kRbAceNumber);
  RunObject* object = RunObjectOf(run_block);
  if (object == nullptr) return 0;
  object->services.param1 = param1;
  object->services.param2 = param2;
  const LinkedRoutine routine = LinkedRoutineOf(*object, &AceLists::LinkedConditions, n);
  if (routine == nullptr) {
    return static_cast<uint32_t>(
        object->DefaultCondition(static_cast<int32_t>(n), run_block, param1, param2));
  }
  // A linked condition gives a one-byte truth value.
  const auto truth = static_cast<int8_t>(ActionOrCondition(routine, n, run_block, param1, param2));
  return static_cast<uint32_t>(static_cast<int32_t>(truth));
}

// What an abandoned expression gives: the empty host text for an expression that
// returns text (the host reads its result as a text's address), else 0.
uint32_t AbandonedExpression(void* run_block, uint16_t result_type) {
  RunObject* object = RunObjectOf(run_block);
  if (result_type != kResultText || object == nullptr) return 0;
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(object->services.CopyToHostString(u"")));
}

// `result_type` receives the expression's return type as soon as it is known, so that
// a call that fails after it can still give the host a result of that type.
uint32_t RunExpression(void* run_block, uint32_t param, uint16_t* result_type) {
  const uint32_t n = At<uint32_t>(run_block, kRbAceNumber);
  RunObject* object = RunObjectOf(run_block);
  if (object == nullptr) return 0;
  object->services.param1 = param;
  object->services.param2 = 0;
  const LinkedRoutine routine = LinkedRoutineOf(*object, &AceLists::LinkedExpressions, n);
  if (routine == nullptr) {
    return object->DefaultExpression(static_cast<int32_t>(n), run_block, param);
  }
  const ACEInfo* info = InfoAt(object->aces->ExpressionInfoList, n);
  if (info == nullptr) return 0;
  *result_type = info->Flags;
  uint16_t flags = At<uint16_t>(run_block, kRbFlags);
  if (*result_type == kResultFloat) flags |= kFlagResultFloat;
  if (*result_type == kResultText) flags |= kFlagResultText;
  WriteAt<uint16_t>(run_block, kRbFlags, flags);

  const size_t count = ParameterCount(*object->aces, *info, "Expressions", n);
  std::array<uint32_t, kMaxAceParameters> args{};
  for (size_t i = 0; i < count; ++i) {
    const size_t fn = i == 0 ? kRfFirstExpressionParameter : kRfNextExpressionParameter;
    switch (ParamTypes(info)[i]) {
      case kExpressionParameterNumber:
        args[i] = CallRuntime(run_block, fn,
                              FloatParameter(*info, i) ? kSelectorFloat : kSelectorInteger, param);
        break;
      case kExpressionParameterText:
        args[i] = CallRuntime(run_block, fn, kSelectorText, param);
        if (args[i] == 0) {
          Show(messages::kExpressionNullText);
          return AbandonedExpression(run_block, *result_type);
        }
        break;
      default:
        // Other codes have nothing to fetch; the routine receives 0 for them.
        break;
    }
  }
  return static_cast<uint32_t>(routine(*object, args.data(), count));
}
}  // namespace

// The entry points run everything they call through the guard, linked routines
// included: whatever escapes ends the call as an abandoned call ends (an action gives
// 0, a condition false, an expression 0 or the empty host text) and never reaches the
// host.
uint32_t TW_STDCALL Action(void* run_block, uint32_t param1, uint32_t param2) {
  return Guard(0u, [&] { return RunAction(run_block, param1, param2); });
}

uint32_t TW_STDCALL Condition(void* run_block, uint32_t param1, uint32_t param2) {
  return Guard(0u, [&] { return RunCondition(run_block, param1, param2); });
}

uint32_t TW_STDCALL Expression(void* run_block, uint32_t param) {
  uint16_t result_type = 0;
  const std::optional<uint32_t> result = Guard(std::optional<uint32_t>(), [&] {
    return std::optional<uint32_t>(RunExpression(run_block, param, &result_type));
  });
  if (result.has_value()) return *result;
  return Guard(0u, [&] { return AbandonedExpression(run_block, result_type); });
}

}  // namespace tw
