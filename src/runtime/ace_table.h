// The ACE table: one ACEInfo record per action, condition and expression, the entry
// tables and linked-routine lists of the runtime, built here from the document and read
// here (by the host's record requests and by the dispatch); a type name that the
// vocabularies of document/ace_types.h do not know is reported here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "document/ace_info.h"
#include "document/document.h"

namespace tw {

struct HostServices;
class RunObject;

// ACE entry points, placed in every slot of the entry tables.
using EntryPoint = void*;

// A linked routine: the code that implements one ACE on the run object. It receives
// the parameters fetched from the host as 32-bit values in parameter order (`count`
// of them) and gives its 32-bit result (a float result as its single-precision bit
// pattern, a text as its address). Member functions are linked through
// `LinkedMember` (runtime/run_object.h), which adapts them to this form.
using LinkedRoutine = uintptr_t (*)(RunObject& self, const uint32_t* args, size_t count);

// The ACE records, entry tables and linked routines of one SDK object, which owns
// them. The field names are the host interface's.
struct AceLists {
  // The language object the records were built from (it lives in the SDK object's
  // document); the dispatch reads the ACEs' "NumAutoProps" there. Null before a build.
  const doc::Value* Language = nullptr;
  std::vector<ACEInfo*> ActionInfoList;  // one record per action, owned
  std::vector<ACEInfo*> ConditionInfoList;
  std::vector<ACEInfo*> ExpressionInfoList;
  EntryPoint* ActionEntryTable = nullptr;  // count + 1 slots, last null
  EntryPoint* ConditionEntryTable = nullptr;
  EntryPoint* ExpressionEntryTable = nullptr;
  std::vector<LinkedRoutine> LinkedActions;
  std::vector<LinkedRoutine> LinkedConditions;
  std::vector<LinkedRoutine> LinkedExpressions;
};

// Fills the entry tables, linked-routine lists and ACE records of `lists` from the
// language object's "Actions", "Conditions" and "Expressions", and remembers the
// language. Entry tables hold count + 1 slots, the last null; every other slot holds
// the kind's entry point. Throws std::bad_alloc when the tables themselves cannot be
// had.
void BuildAceTable(AceLists& lists, const doc::Value& language);

// Releases the records and entry tables and empties the lists.
void ReleaseAceTable(AceLists& lists);

// Each builds the record of the next ACE of its kind in `language` (the element at
// the position equal to the number of records already made), appends it to the list
// of `lists` and returns true; on a bad element it shows a message and returns false,
// so a failing element stops the list there.
bool CreateActionInfo(AceLists& lists, const doc::Value& language);
bool CreateConditionInfo(AceLists& lists, const doc::Value& language);
bool CreateExpressionInfo(AceLists& lists, const doc::Value& language);

// The host's view of ACE `code`'s record in `lists` (past its FloatFlags word, at
// Code), or null for an incompatible host, no lists (no SDK object) or a code outside
// the list. The code is the low 16 bits of `code`, taken as signed.
void* AceInfoForHost(const HostServices* host, const AceLists* lists, AceKind kind, int32_t code);

// Type code of an action or condition parameter; sets `is_float` for "Float".
// An unrecognised name is reported and gives 0.
uint16_t ReadParameterType(const char* name, bool* is_float);
// Type code of an expression parameter: 3 text, 1 number; 0 (reported) otherwise.
uint16_t ReadExpressionParameterType(const char* name, bool* is_float);
// Return type code of an expression: 0 integer, 1 text, 2 floating-point. An
// unrecognised or missing name is reported and gives 0.
uint16_t ReadExpressionReturnType(const char* name);

}  // namespace tw
