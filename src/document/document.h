// Reading the parsed description document.
//
// Every reader goes through these rules, so a missing member or element, or a value
// of another kind, never fails: it reads as "", 0, false or count 0. They all hand
// back references; where nothing is found they hand back the one shared empty value.
#pragma once

#include <cstdint>

#include "json.h"

namespace tw::doc {

using Value = json_value;

enum class Kind { kEmpty, kObject, kArray, kInteger, kDouble, kString, kBoolean, kNull };

// The shared, unchangeable value of kind "empty".
const Value& Empty();

Kind KindOf(const Value& v);
inline bool IsObject(const Value& v) { return KindOf(v) == Kind::kObject; }
inline bool IsArray(const Value& v) { return KindOf(v) == Kind::kArray; }
inline bool IsString(const Value& v) { return KindOf(v) == Kind::kString; }
inline bool IsInteger(const Value& v) { return KindOf(v) == Kind::kInteger; }
inline bool IsBoolean(const Value& v) { return KindOf(v) == Kind::kBoolean; }
inline bool IsNull(const Value& v) { return KindOf(v) == Kind::kNull; }

// The first member whose name equals `name` byte for byte.
const Value& Member(const Value& v, const char* name);
// The element at `index` when 0 <= index < count.
const Value& Element(const Value& v, int64_t index);
// A string's bytes, zero-terminated; "" for every other kind.
const char* Text(const Value& v);
// A string's length in bytes (up to its first zero byte); 0 for other kinds.
uint32_t TextLength(const Value& v);
// An integer's value; a floating-point number truncated toward zero (saturated at
// the 64-bit range); 0 for every other kind.
int64_t Integer(const Value& v);
// The value of true or false; false for every other kind.
bool Truth(const Value& v);
// Elements of an array, members of an object, bytes of a string; 0 otherwise.
uint32_t Count(const Value& v);

// Name and value of the member at `index` of an object (null name when absent).
const char* MemberName(const Value& v, uint32_t index);
const Value& MemberValue(const Value& v, uint32_t index);

// ASCII-only letter-case folding comparisons used for type names and keywords.
bool EqualsNoCase(const char* a, const char* b);
bool StartsWithNoCase(const char* text, const char* prefix);

}  // namespace tw::doc
