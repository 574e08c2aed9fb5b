#include "properties/values.h"

#include <cstdlib>
#include <cstring>

namespace tw {

namespace {

// `length` leaves out the terminating zero, for which one more unit is allocated. With length 0
// the source is not touched and may be null.
char16_t* CopyText(const char16_t* text, size_t length) {
  auto* copy = static_cast<char16_t*>(std::malloc((length + 1) * sizeof(char16_t)));
  if (copy == nullptr) return nullptr;
  if (length != 0) std::memcpy(copy, text, length * sizeof(char16_t));
  copy[length] = 0;
  return copy;
}

size_t TextLength(const char16_t* text) {
  size_t n = 0;
  if (text != nullptr) {
    while (text[n] != 0) ++n;
  }
  return n;
}

// ---- Prop_UInt ----

void* TW_THISCALL UIntDestroy(Prop* self, uint32_t flags) {
  if (flags & 1u) std::free(self);
  return self;
}

void TW_THISCALL UIntDispose(Prop* self) { std::free(self); }

Prop* TW_THISCALL UIntDuplicate(Prop* self) {
  return reinterpret_cast<Prop*>(NewPropUInt(reinterpret_cast<Prop_UInt*>(self)->Value));
}

int32_t TW_THISCALL UIntSameValue(Prop* self, Prop* other) {
  return reinterpret_cast<Prop_UInt*>(self)->Value == reinterpret_cast<Prop_UInt*>(other)->Value;
}

uint32_t TW_THISCALL UIntClassTag(Prop*) { return kTagDWRD; }

int32_t TW_THISCALL UIntCopyValueTo(Prop* self, Prop* destination) {
  // Only the number is copied; the destination keeps its own table, and it must already be a
  // number object.
  reinterpret_cast<Prop_UInt*>(destination)->Value = reinterpret_cast<Prop_UInt*>(self)->Value;
  return 1;
}

const PropOperations kUIntOperations = {UIntDestroy,   UIntDispose,  UIntDuplicate,
                                        UIntSameValue, UIntClassTag, UIntCopyValueTo};

// ---- Prop_WStr ----

// The destructor leaves the text alone: Dispose is what releases it.
void* TW_THISCALL WStrDestroy(Prop* self, uint32_t flags) {
  if (flags & 1u) std::free(self);
  return self;
}

void TW_THISCALL WStrDispose(Prop* self) {
  auto* p = reinterpret_cast<Prop_WStr*>(self);
  std::free(p->Text);
  p->Text = nullptr;
  std::free(p);
}

Prop* TW_THISCALL WStrDuplicate(Prop* self) {
  // The copy gets its own text; a null text comes out as an empty one, because NewPropWStr
  // measures null as length 0.
  return reinterpret_cast<Prop*>(NewPropWStr(reinterpret_cast<Prop_WStr*>(self)->Text));
}

int32_t TW_THISCALL WStrSameValue(Prop* self, Prop* other) {
  const char16_t* a = reinterpret_cast<Prop_WStr*>(self)->Text;
  const char16_t* b = reinterpret_cast<Prop_WStr*>(other)->Text;
  // A null text counts as equal to whatever it is compared with.
  if (a == b || a == nullptr || b == nullptr) return 1;
  for (; *a != 0 && *a == *b; ++a, ++b) {
  }
  // The loop stops at the first difference or at the end of `a`. "ab" against "abc" stops at zero
  // against "c" and gives 0.
  return *a == *b;
}

uint32_t TW_THISCALL WStrClassTag(Prop*) { return kTagSTRW; }

// The destination would receive the text in its own storage behind its 12 bytes,
// but nothing tells how much storage it has, so no copy can be made safely: the
// destination is left untouched and the copy reported as failed.
int32_t TW_THISCALL WStrCopyValueTo(Prop*, Prop*) { return 0; }

const PropOperations kWStrOperations = {WStrDestroy,   WStrDispose,  WStrDuplicate,
                                        WStrSameValue, WStrClassTag, WStrCopyValueTo};

}  // namespace

Prop_UInt* NewPropUInt(uint32_t value) {
  auto* p = static_cast<Prop_UInt*>(std::malloc(sizeof(Prop_UInt)));
  if (p == nullptr) return nullptr;
  p->operations = &kUIntOperations;
  p->Value = value;
  return p;
}

namespace {
Prop_WStr* NewWStr(const char16_t* text, size_t length) {
  auto* p = static_cast<Prop_WStr*>(std::malloc(sizeof(Prop_WStr)));
  if (p == nullptr) return nullptr;
  p->Text = CopyText(text, length);
  // Text and object succeed together or not at all, so a caller never gets an object whose text
  // failed to allocate.
  if (p->Text == nullptr) {
    std::free(p);
    return nullptr;
  }
  p->operations = &kWStrOperations;
  p->Word = 0;
  return p;
}
}  // namespace

Prop_WStr* NewPropWStr(const char16_t* text) { return NewWStr(text, TextLength(text)); }

// Copies the full size, zeros inside the string included, whereas Duplicate and SameValue read
// only up to the first zero.
Prop_WStr* NewPropWStr(const std::u16string& text) { return NewWStr(text.data(), text.size()); }

uint32_t ClassTagOfObject(const void* object) {
  const Prop* p = static_cast<const Prop*>(object);
  // Slot 4 takes a non-const object, hence the cast. The object must not be null, as its table is
  // read first.
  return p->operations->ClassTag(const_cast<Prop*>(p));
}

}  // namespace tw
