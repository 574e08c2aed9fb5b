/*
 * Reads a json-parser tree through accessors that check a value's kind before touching its union,
 * since only the field matching the kind is valid. Lookups that find nothing return the shared
 * empty value, so calls can be chained without tests between them: a member of a missing member is
 * again empty. The references point into the tree and are good only as long as it lives.
 */
#include "document/document.h"

#include <cmath>
#include <cstring>

#include "text/ascii.h"

namespace tw::doc {

namespace {
// json_none is json-parser's "no value" kind; this value is never handed out for
// writing, and never freed.
const json_value kEmpty = [] {
  json_value v{};
  v.type = json_none;
  return v;
}();
}  // namespace

const Value& Empty() { return kEmpty; }

Kind KindOf(const Value& v) {
  switch (v.type) {
    case json_object: return Kind::kObject;
    case json_array: return Kind::kArray;
    case json_integer: return Kind::kInteger;
    case json_double: return Kind::kDouble;
    case json_string: return Kind::kString;
    case json_boolean: return Kind::kBoolean;
    case json_null: return Kind::kNull;
    default: return Kind::kEmpty;
  }
}

const Value& Member(const Value& v, const char* name) {
  if (v.type != json_object || name == nullptr) return kEmpty;
  const size_t len = std::strlen(name);
  // A linear scan in document order, so the first of duplicate names wins. Comparing lengths first
  // keeps memcmp within the stored name.
  for (unsigned i = 0; i < v.u.object.length; ++i) {
    const json_object_entry& e = v.u.object.values[i];
    if (e.name_length == len && std::memcmp(e.name, name, len) == 0) return *e.value;
  }
  return kEmpty;
}

const Value& Element(const Value& v, int64_t index) {
  if (v.type != json_array || index < 0 || index >= static_cast<int64_t>(v.u.array.length)) {
    return kEmpty;
  }
  return *v.u.array.values[index];
}

const char* Text(const Value& v) { return v.type == json_string ? v.u.string.ptr : ""; }

uint32_t TextLength(const Value& v) {
  // Counted with strlen, so it can be less than Count, which gives the stored length: a string of
  // a, a zero byte and b has 1 here and 3 there.
  return v.type == json_string ? static_cast<uint32_t>(std::strlen(v.u.string.ptr)) : 0;
}

int64_t Integer(const Value& v) {
  if (v.type == json_integer) return v.u.integer;
  if (v.type == json_double) {
    const double d = v.u.dbl;
    // NaN fails both range comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(d)) return 0;
    // As a double this constant rounds to 2^63, the first value too large for the cast, so >= is
    // needed.
    if (d >= 9223372036854775807.0) return INT64_MAX;
    if (d <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(d);  // truncates toward zero
  }
  return 0;
}

bool Truth(const Value& v) { return v.type == json_boolean && v.u.boolean != 0; }

uint32_t Count(const Value& v) {
  switch (v.type) {
    case json_array: return v.u.array.length;
    case json_object: return v.u.object.length;
    case json_string: return v.u.string.length;
    default: return 0;
  }
}

const char* MemberName(const Value& v, uint32_t index) {
  if (v.type != json_object || index >= v.u.object.length) return nullptr;
  return v.u.object.values[index].name;
}

const Value& MemberValue(const Value& v, uint32_t index) {
  if (v.type != json_object || index >= v.u.object.length) return kEmpty;
  return *v.u.object.values[index].value;
}

bool EqualsNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    if (FoldAscii(*a) != FoldAscii(*b)) return false;
    if (*a == '\0') return true;
  }
}

bool StartsWithNoCase(const char* text, const char* prefix) {
  // A text shorter than the prefix mismatches at its terminating zero, so nothing past it is read.
  // An empty prefix matches every text.
  for (; *prefix != '\0'; ++text, ++prefix) {
    if (FoldAscii(*text) != FoldAscii(*prefix)) return false;
  }
  return true;
}

}  // namespace tw::doc
