// The three vocabularies that turn the description's parameter and return type names
// into the host's type codes, looked up without a message, so that the ACE table and
// the stand-in's document checker read a type name alike.
#pragma once

#include <cstdint>

namespace tw {

struct AceTypeCode {
  uint16_t code = 0;
  bool is_float = false;  // a floating-point parameter
  bool known = false;     // false: the name matches nothing (code 0)
};

// An action's or condition's parameter type, its name compared ignoring ASCII letter
// case; a name beginning with "Custom" gives 1000 + the decimal number after it, kept
// to 16 bits. A null name reads as the empty one.
AceTypeCode LookUpParameterType(const char* name);
// An expression's parameter type: 3 text, 1 number.
AceTypeCode LookUpExpressionParameterType(const char* name);
// An expression's return type: 0 integer, 1 text, 2 floating-point.
AceTypeCode LookUpExpressionReturnType(const char* name);

}  // namespace tw
