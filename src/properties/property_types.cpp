#include "properties/property_types.h"

#include "description/document.h"
#include "host/messages.h"

namespace tw {

namespace {
using S = ValueStorage;
using C = DefaultCheck;
using V = SheetValue;
}  // namespace

// "Color" has a definition with a check box and a checked integer default but no value
// slot, so the edit data's size counts nothing for it. The other types without a slot
// and without a layout ("Size", "Group", ...) are shown in the sheet but store nothing;
// the size computation reports them, as a document using them is not laid out.
const PropertyType kPropertyTypes[kPropertyTypeCount] = {
    {"!Start item", 0, S::kEmptySlot, false, C::kNone, V::kUnknown},
    {"Text", 1, S::kNoValue, true, C::kNone, V::kDefaultText},
    {"Folder", 2, S::kNoValue, true, C::kNone, V::kNone},
    {"FolderEnd", 3, S::kNoValue, true, C::kNone, V::kNone},
    {"Edit button", 4, S::kEmptySlot, true, C::kNone, V::kDefaultText},
    {"Editbox String", 5, S::kText, true, C::kText, V::kStoredText},
    {"Editbox Number", 6, S::kFourBytes, true, C::kInteger, V::kStoredNumber},
    {"Combo Box", 7, S::kFourBytes, true, C::kComboItem, V::kStoredNumber},
    {"Size", 8, S::kEmptySlot, false, C::kNone, V::kUnknown},
    {"Color", 9, S::kEmptySlot, true, C::kInteger, V::kUnknown},
    {"Checkbox", 10, S::kNoValue, true, C::kBoolean, V::kNone},
    {"Edit slider", 11, S::kEmptySlot, false, C::kNone, V::kUnknown},
    {"Edit spin", 12, S::kEmptySlot, false, C::kNone, V::kUnknown},
    {"Edit direction", 13, S::kEmptySlot, false, C::kNone, V::kUnknown},
    {"Group", 14, S::kEmptySlot, false, C::kNone, V::kUnknown},
    {"!List button", 15, S::kEmptySlot, false, C::kNone, V::kUnknown},
    {"Editbox File", 16, S::kEmptySlot, false, C::kNone, V::kUnknown},
    {"Font", 17, S::kEmptySlot, false, C::kNone, V::kUnknown},
    {"Custom", 18, S::kEmptySlot, false, C::kNone, V::kUnknown},
    {"Editbox Image File", 19, S::kEmptySlot, false, C::kNone, V::kUnknown},
    {"Combo Box Button", 20, S::kEmptySlot, false, C::kNone, V::kUnknown},
    {"Editbox Float", 21, S::kEmptySlot, false, C::kNone, V::kUnknown},
    {"Editbox String Multiline", 22, S::kEmptySlot, false, C::kNone, V::kUnknown},
    {"Image List", 23, S::kEmptySlot, false, C::kNone, V::kUnknown},
    {"Combo Box Icons", 24, S::kEmptySlot, false, C::kNone, V::kUnknown},
    {"URL button", 25, S::kEmptySlot, false, C::kNone, V::kUnknown},
    {"Editbox Folder", 26, S::kEmptySlot, false, C::kNone, V::kUnknown},
    {"Edit spin float", 27, S::kEmptySlot, false, C::kNone, V::kUnknown},
};

int ClassifyPropertyType(const char* type) {
  if (type[0] == '!') return kTypeRefused;
  if (doc::StartsWithNoCase(type, "Custom")) return kTypeCustom;
  if (doc::EqualsNoCase(type, kPropertyTypes[kTypeFolderEnd].name)) return kTypeFolderEnd;
  for (int t = 1; t <= 25; ++t) {
    if (doc::EqualsNoCase(type, kPropertyTypes[t].name)) return t;
  }
  return kTypeUnrecognised;
}

const PropertyType* LayoutTypeOf(const char* type) {
  for (const PropertyType& t : kPropertyTypes) {
    if (doc::EqualsNoCase(type, t.name)) return &t;
  }
  if (doc::StartsWithNoCase(type, kPropertyTypes[kTypeFolder].name)) {
    return &kPropertyTypes[kTypeFolder];
  }
  return nullptr;
}

int64_t DefaultComboItem(const doc::Value& element) {
  const doc::Value& state = doc::Member(element, "DefaultState");
  if (!doc::IsString(state)) return -1;
  const doc::Value& items = doc::Member(element, "Items");
  const uint32_t n = doc::IsArray(items) ? doc::Count(items) : 0;
  for (uint32_t k = 0; k < n; ++k) {
    const doc::Value& item = doc::Element(items, k);
    if (doc::IsString(item) && doc::EqualsNoCase(doc::Text(item), doc::Text(state))) return k;
  }
  return -1;
}

const Message* DefaultStateFault(int type, const doc::Value& element) {
  const doc::Value& state = doc::Member(element, "DefaultState");
  switch (type >= 0 ? kPropertyTypes[type].check : DefaultCheck::kNone) {
    case DefaultCheck::kText:
      return doc::IsString(state) ? nullptr : &messages::kNoDefaultText;
    case DefaultCheck::kInteger:
      return doc::IsInteger(state) ? nullptr : &messages::kNoDefaultNumber;
    case DefaultCheck::kComboItem:
      if (!doc::IsString(state)) return &messages::kNoDefaultComboText;
      return DefaultComboItem(element) >= 0 ? nullptr : &messages::kDefaultNotAnItem;
    case DefaultCheck::kBoolean:
      return doc::IsBoolean(state) ? nullptr : &messages::kNoDefaultCheck;
    case DefaultCheck::kNone:
      break;
  }
  return nullptr;
}

uint32_t ComboItemCount(const doc::Value& element) {
  const doc::Value& items = doc::Member(element, "Items");
  return doc::IsArray(items) ? doc::Count(items) : 0;
}

}  // namespace tw
