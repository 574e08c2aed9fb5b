// The three vocabularies that turn the description's parameter and return type names
// into the host's type codes, looked up without a message, so that the ACE table and
// the stand-in's document checker read a type name alike.
#pragma once

#include <cstdint>

namespace tw {

// The host's codes of the parameter types that the run-time dispatch fetches in its
// own way; every other code is fetched as a raw value.
enum ParameterTypeCode : uint16_t {
  kParameterObject = 1,
  kParameterPosition = 8,
  kParameterInteger = 22,  // whole or floating-point number (float flags tell which)
  kParameterColour = 24,
  kParameterFile = 40,
  kParameterText = 45,
};

// An expression's parameter types.
enum ExpressionParameterCode : uint16_t {
  kExpressionParameterNumber = 1,  // whole or floating-point (float flags tell which)
  kExpressionParameterText = 3,
};

// An expression's result type, held in its record's Flags.
enum ResultTypeCode : uint16_t {
  kResultInteger = 0,
  kResultText = 1,
  kResultFloat = 2,
};

// A condition's Flags: a triggered condition's event runs when the extension says
// so; any other is tested each time its event is read (host event flags 0x0020 and
// 0x0200).
inline constexpr uint16_t kTriggeredConditionFlags = 0;
inline constexpr uint16_t kEvaluatedConditionFlags = 0x0220;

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
