// The ACE table: one ACEInfo record per action, condition and expression, the entry
// tables and linked-routine lists of the runtime, the type vocabularies that turn
// the document's type names into the host's codes, and the check for unedited
// template texts.
#pragma once

#include <cstdint>

#include "description/document.h"

namespace tw {

struct SDK;

// Fills the entry tables, linked-routine lists and ACE records of `sdk` from the
// language object's "Actions", "Conditions" and "Expressions". Entry tables hold
// count + 1 slots, the last null; every other slot holds the kind's entry point.
// Throws std::bad_alloc when the tables themselves cannot be had.
void BuildAceTable(SDK* sdk, const doc::Value& language);

// Releases the records and entry tables and empties the lists.
void ReleaseAceTable(SDK* sdk);

// Each builds the record of the next ACE of its kind (the element at the position
// equal to the number of records already made), appends it to the SDK's list and
// returns true; on a bad element it shows a message and returns false, so a failing
// element stops the list there. Without a language the current language is used.
bool CreateActionInfo();
bool CreateConditionInfo();
bool CreateExpressionInfo();
bool CreateActionInfo(const doc::Value& language);
bool CreateConditionInfo(const doc::Value& language);
bool CreateExpressionInfo(const doc::Value& language);

// Type code of an action or condition parameter; sets `is_float` for "Float".
// An unrecognised name is reported and gives 0.
uint16_t ReadParameterType(const char* name, bool* is_float);
// Type code of an expression parameter: 3 text, 1 number; 0 (reported) otherwise.
uint16_t ReadExpressionParameterType(const char* name, bool* is_float);
// Return type code of an expression: 0 integer, 1 text, 2 floating-point. An
// unrecognised or missing name is reported and gives 0.
uint16_t ReadExpressionReturnType(const char* name);

// Warns when the language's "About" texts are still those of the unedited template.
// Returns true when the warning was shown.
bool CheckTemplateTexts(const doc::Value& language);

}  // namespace tw
