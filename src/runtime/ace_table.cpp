#include "runtime/ace_table.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "host/host_services.h"
#include "host/messages.h"
#include "host/platform.h"
#include "document/ace_types.h"
#include "runtime/entry_points.h"

namespace tw {

namespace {

void ReportUnknownParameterType(const char* name) { Show(messages::kUnknownParameterType, name); }

// What differs between the three lists of ACE records.
struct AceList {
  const char* list_key;  // "Actions", ...
  std::vector<ACEInfo*> AceLists::*infos;
  const Message& not_object;
  const Message& too_many;
  const Message& no_memory;  // record cannot be allocated
};

constexpr AceList kAction = {"Actions", &AceLists::ActionInfoList, messages::kActionNotObject,
                             messages::kActionTooManyParameters, messages::kActionOutOfMemory};
constexpr AceList kCondition = {
    "Conditions", &AceLists::ConditionInfoList, messages::kConditionNotObject,
    messages::kConditionTooManyParameters, messages::kConditionOutOfMemory};
constexpr AceList kExpression = {
    "Expressions", &AceLists::ExpressionInfoList, messages::kExpressionNotObject,
    messages::kExpressionTooManyParameters, messages::kExpressionOutOfMemory};

bool CreateInfo(AceLists& lists, const AceList& kind, const doc::Value& language) {
  std::vector<ACEInfo*>& list = lists.*kind.infos;
  // The position is the number of records already made: an element that fails stops
  // the list, and every later call looks at that same element again.
  const size_t position = list.size();
  const doc::Value& entry =
      doc::Element(doc::Member(language, kind.list_key), static_cast<int64_t>(position));
  switch (FaultOfAceEntry(entry)) {
    case AceEntryFault::kNotObject: Show(kind.not_object); return false;
    case AceEntryFault::kTooManyParameters: Show(kind.too_many); return false;
    case AceEntryFault::kNone: break;
  }
  const doc::Value& params = doc::Member(entry, "Parameters");
  const uint32_t n = doc::Count(params);
  auto* info = static_cast<ACEInfo*>(std::calloc(1, AceInfoSize(static_cast<int>(n))));
  if (info == nullptr) {
    Show(kind.no_memory);
    return false;
  }
  info->Code = static_cast<int16_t>(position);
  info->ParamCount = static_cast<int16_t>(n);
  try {
    // The message about an unknown type may run out of memory: the record is not kept
    // then, and the construction ends as for any other lack of memory.
    if (&kind == &kCondition) {
      info->Flags = doc::Truth(doc::Member(entry, "Triggered")) ? kTriggeredConditionFlags
                                                                : kEvaluatedConditionFlags;
    } else if (&kind == &kExpression) {
      info->Flags = ReadExpressionReturnType(doc::Text(doc::Member(entry, "Returns")));
    }
    uint16_t* types = ParamTypes(info);
    for (uint32_t i = 0; i < n; ++i) {
      const char* type_name = doc::Text(doc::Element(doc::Element(params, i), 0));
      bool is_float = false;
      types[i] = &kind == &kExpression ? ReadExpressionParameterType(type_name, &is_float)
                                       : ReadParameterType(type_name, &is_float);
      if (is_float) info->FloatFlags = static_cast<uint16_t>(info->FloatFlags | (1u << i));
    }
  } catch (...) {
    std::free(info);
    throw;
  }
  try {
    list.push_back(info);
  } catch (const std::bad_alloc&) {
    std::free(info);
    Show(kind.no_memory);
    return false;
  }
  return true;
}

EntryPoint* NewEntryTable(uint32_t count, EntryPoint entry) {
  // Keeps `count` + 1 entries from overflowing the size computation where size_t has 32 bits.
  if (size_t{count} >= SIZE_MAX / sizeof(EntryPoint)) return nullptr;
  auto* table = static_cast<EntryPoint*>(std::calloc(size_t{count} + 1, sizeof(EntryPoint)));
  if (table == nullptr) return nullptr;
  for (uint32_t i = 0; i < count; ++i) table[i] = entry;
  // The null entry ends the table. A count of 0 therefore still gives a table of one entry, and a
  // null result can only mean failure.
  table[count] = nullptr;
  return table;
}

}  // namespace

// An unknown name gives a message, yet the code from the lookup is still returned and the caller
// carries on. `is_float` is written in either case.
uint16_t ReadParameterType(const char* name, bool* is_float) {
  const AceTypeCode t = LookUpParameterType(name);
  *is_float = t.is_float;
  if (!t.known) ReportUnknownParameterType(name == nullptr ? "" : name);
  return t.code;
}

uint16_t ReadExpressionParameterType(const char* name, bool* is_float) {
  const AceTypeCode t = LookUpExpressionParameterType(name);
  *is_float = t.is_float;
  if (!t.known) ReportUnknownParameterType(name == nullptr ? "" : name);
  return t.code;
}

uint16_t ReadExpressionReturnType(const char* name) {
  const AceTypeCode t = LookUpExpressionReturnType(name);
  if (!t.known) Show(messages::kUnknownReturnType, name == nullptr ? "" : name);
  return t.code;
}

bool CreateActionInfo(AceLists& lists, const doc::Value& language) {
  return CreateInfo(lists, kAction, language);
}
bool CreateConditionInfo(AceLists& lists, const doc::Value& language) {
  return CreateInfo(lists, kCondition, language);
}
bool CreateExpressionInfo(AceLists& lists, const doc::Value& language) {
  return CreateInfo(lists, kExpression, language);
}

void BuildAceTable(AceLists& lists, const doc::Value& language) {
  lists.Language = &language;
  const uint32_t actions = doc::Count(doc::Member(language, "Actions"));
  const uint32_t conditions = doc::Count(doc::Member(language, "Conditions"));
  const uint32_t expressions = doc::Count(doc::Member(language, "Expressions"));

  // The tables are owned by the lists (and so by the SDK object) as soon as they
  // exist, so that a failure further on leaves nothing behind at unload.
  lists.ActionEntryTable = NewEntryTable(actions, reinterpret_cast<EntryPoint>(&Action));
  lists.ConditionEntryTable = NewEntryTable(conditions, reinterpret_cast<EntryPoint>(&Condition));
  lists.ExpressionEntryTable =
      NewEntryTable(expressions, reinterpret_cast<EntryPoint>(&Expression));
  if (lists.ActionEntryTable == nullptr || lists.ConditionEntryTable == nullptr ||
      lists.ExpressionEntryTable == nullptr) {
    ReleaseAceTable(lists);
    throw std::bad_alloc();
  }
  // With the room taken up front, appending below cannot fail half-way.
  lists.LinkedActions.reserve(actions);
  lists.LinkedConditions.reserve(conditions);
  lists.LinkedExpressions.reserve(expressions);
  lists.ActionInfoList.reserve(actions);
  lists.ConditionInfoList.reserve(conditions);
  lists.ExpressionInfoList.reserve(expressions);

  // One call per element; a failing element is reported again by every later call.
  for (uint32_t i = 0; i < actions; ++i) {
    lists.LinkedActions.push_back(nullptr);
    CreateInfo(lists, kAction, language);
  }
  for (uint32_t i = 0; i < conditions; ++i) {
    lists.LinkedConditions.push_back(nullptr);
    CreateInfo(lists, kCondition, language);
  }
  for (uint32_t i = 0; i < expressions; ++i) {
    lists.LinkedExpressions.push_back(nullptr);
    CreateInfo(lists, kExpression, language);
  }
}

void ReleaseAceTable(AceLists& lists) {
  lists.Language = nullptr;
  for (auto* list : {&lists.ActionInfoList, &lists.ConditionInfoList, &lists.ExpressionInfoList}) {
    for (ACEInfo* info : *list) std::free(info);
    list->clear();
  }
  lists.LinkedActions.clear();
  lists.LinkedConditions.clear();
  lists.LinkedExpressions.clear();
  for (EntryPoint** table :
       {&lists.ActionEntryTable, &lists.ConditionEntryTable, &lists.ExpressionEntryTable}) {
    std::free(*table);
    *table = nullptr;
  }
}

void* AceInfoForHost(const HostServices* host, const AceLists* lists, AceKind kind, int32_t code) {
  if (!HostIsCompatible(host) || lists == nullptr) return nullptr;
  const std::vector<ACEInfo*>& infos = kind == AceKind::kAction      ? lists->ActionInfoList
                                       : kind == AceKind::kCondition ? lists->ConditionInfoList
                                                                     : lists->ExpressionInfoList;
  // Codes arrive as 16-bit signed values in 32-bit argument slots.
  const auto index = static_cast<int16_t>(code & 0xFFFF);
  if (index < 0 || static_cast<size_t>(index) >= infos.size()) return nullptr;
  return reinterpret_cast<unsigned char*>(infos[static_cast<size_t>(index)]) + kHostViewOffset;
}

}  // namespace tw
