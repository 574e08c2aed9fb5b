/*
 * Turns type names into numeric codes by scanning one of three constant tables, ignoring letter
 * case. The public functions differ in the table they pass to the shared lookup, and only the
 * action and condition one goes on to try the "Custom" prefix when the table has no match. Nothing
 * here keeps state, and an unmatched name comes back as a default result rather than an error.
 */
#include "document/ace_types.h"

#include <cstddef>

#include "document/document.h"

namespace tw {

namespace {

struct TypeName {
  const char* name;
  uint16_t code;
  // Float and integer names share one code in the parameter tables, so this flag is all that
  // separates them.
  bool is_float;
};

// Action and condition parameter types, in the order they are tried.
constexpr TypeName kParameterTypes[] = {
    {"Text", kParameterText, false},
    {"String", kParameterText, false},
    {"Filename", kParameterFile, false},
    {"File", kParameterFile, false},
    {"Float", kParameterInteger, true},
    {"Integer", kParameterInteger, false},
    {"Unsigned Integer", kParameterInteger, false},
    {"Object", kParameterObject, false},
    {"Position", kParameterPosition, false},
    {"Create", 9, false},
    {"SysCreate", 20, false},
    {"Animation", 10, false},
    {"Nop", 11, false},
    {"Player", 12, false},
    {"Every", 13, false},
    {"Key", 14, false},
    {"Speed", 15, false},
    {"JoyDirection", 17, false},
    {"Shoot", 18, false},
    {"Zone", 19, false},
    {"Comparison", 23, false},
    {"StringComparison", 46, false},
    {"Colour", kParameterColour, false},
    {"Color", kParameterColour, false},
    {"Frame", 26, false},
    {"SampleLoop", 27, false},
    {"MusicLoop", 28, false},
    {"NewDirection", 29, false},
    {"TextNumber", 30, false},
    {"Click", 31, false},
    {"Program", 33, false},
};

constexpr TypeName kExpressionParameterTypes[] = {
    {"Text", kExpressionParameterText, false},
    {"String", kExpressionParameterText, false},
    {"Float", kExpressionParameterNumber, true},
    {"Integer", kExpressionParameterNumber, false},
    {"Unsigned Integer", kExpressionParameterNumber, false},
};

// Integer results have code 0, the same as an unmatched name, so a caller must test known and not
// the code.
constexpr TypeName kReturnTypes[] = {
    {"Integer", kResultInteger, false}, {"Float", kResultFloat, false},
    {"Text", kResultText, false},       {"String", kResultText, false},
    {"Short", kResultInteger, false},   {"Unsigned Integer", kResultInteger, false},
};

template <size_t N>
const TypeName* Find(const TypeName (&table)[N], const char* name) {
  for (const TypeName& t : table) {
    if (doc::EqualsNoCase(name, t.name)) return &t;
  }
  return nullptr;
}

// Reads a decimal integer the way the C library's text-to-int conversion does:
// leading blanks, an optional sign, digits up to the first non-digit; no digits
// give 0. Values beyond the 32-bit range are held at its ends.
int32_t ReadDecimal(const char* p) {
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    // Holding the value at 2147483648 on each digit keeps the next multiplication within 64 bits
    // however long the digit run is. One above INT32_MAX is allowed so that negation can reach
    // INT32_MIN; a positive value is cut back below.
    if (value > int64_t{INT32_MAX} + 1) value = int64_t{INT32_MAX} + 1;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  return static_cast<int32_t>(value);
}

template <size_t N>
AceTypeCode LookUp(const TypeName (&table)[N], const char* name) {
  if (const TypeName* t = Find(table, name == nullptr ? "" : name))
    return {t->code, t->is_float, true};
  return {};
}

}  // namespace

AceTypeCode LookUpParameterType(const char* name) {
  // Replaced here as well as in LookUp, because the prefix test and name + 6 below use the pointer
  // directly.
  if (name == nullptr) name = "";
  const AceTypeCode t = LookUp(kParameterTypes, name);
  if (t.known || !doc::StartsWithNoCase(name, "Custom")) return t;
  // Skips the six letters of "Custom". "Custom5" gives 1005, "Custom" alone 1000 and "Custom-1"
  // 999. The sum is made in 64 bits, as 1000 plus INT32_MAX would overflow 32; the cast then
  // wraps, so "Custom65000" gives 66000 - 65536 = 464.
  return {static_cast<uint16_t>(1000 + int64_t{ReadDecimal(name + 6)}), false, true};
}

AceTypeCode LookUpExpressionParameterType(const char* name) {
  return LookUp(kExpressionParameterTypes, name);
}

AceTypeCode LookUpExpressionReturnType(const char* name) { return LookUp(kReturnTypes, name); }

}  // namespace tw
