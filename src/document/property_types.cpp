#include "document/property_types.h"

#include "document/document.h"
#include "host/messages.h"
#include "text/ascii.h"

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
constexpr PropertyType kPropertyTypes[kPropertyTypeCount] = {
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

namespace {
constexpr bool NumbersAreRows() {
  for (int t = 0; t < kPropertyTypeCount; ++t) {
    if (kPropertyTypes[t].number != t) return false;
  }
  return true;
}

constexpr bool Named(int t, const char* name) {
  const char* a = kPropertyTypes[t].name;
  for (; *a != '\0' && *a == *name; ++a, ++name) {
  }
  return *a == *name;
}
}  // namespace

// A type's number is its row: the host's type code (1000 + number) and the reading
// index the table by it.
static_assert(NumbersAreRows(), "a row of the property type table is not its type number");
static_assert(Named(kTypeText, "Text") && Named(kTypeFolder, "Folder") &&
                  Named(kTypeFolderEnd, "FolderEnd") && Named(kTypeEditButton, "Edit button") &&
                  Named(kTypeEditboxString, "Editbox String") &&
                  Named(kTypeEditboxNumber, "Editbox Number") &&
                  Named(kTypeComboBox, "Combo Box") && Named(kTypeSize, "Size") &&
                  Named(kTypeColor, "Color") && Named(kTypeCheckbox, "Checkbox") &&
                  Named(kTypeCustomName, "Custom") &&
                  Named(kTypeEditboxStringMultiline, "Editbox String Multiline") &&
                  Named(kTypeUrlButton, "URL button"),
              "a named type number does not name its row");

PropertyTypeReading ReadPropertyType(const char* type) {
  // The row of that name (the names differ from one another ignoring case).
  const PropertyType* named = nullptr;
  for (const PropertyType& t : kPropertyTypes) {
    if (doc::EqualsNoCase(type, t.name)) {
      named = &t;
      break;
    }
  }

  PropertyTypeReading r{};
  if (type[0] == '!') {
    r.definition = kTypeRefused;
  } else if (doc::StartsWithNoCase(type, kPropertyTypes[kTypeCustomName].name)) {
    r.definition = kTypeCustom;
  } else if (named != nullptr && named->number >= kTypeText && named->number <= kTypeUrlButton) {
    r.definition = named->number;
  } else {
    r.definition = kTypeUnrecognised;
  }

  r.type = named;
  if (r.type == nullptr && doc::StartsWithNoCase(type, kPropertyTypes[kTypeFolder].name)) {
    r.type = &kPropertyTypes[kTypeFolder];
  }
  r.storage = r.type != nullptr ? r.type->storage : ValueStorage::kEmptySlot;
  r.sized = r.type != nullptr && r.type->sized;
  return r;
}

PropertyTypeReading ReadElementType(const doc::Value& element) {
  return ReadPropertyType(doc::Text(doc::Member(element, "Type")));
}

int64_t DefaultComboItem(const doc::Value& element) {
  const doc::Value& state = doc::Member(element, "DefaultState");
  if (!doc::IsString(state)) return -1;
  const doc::Value& items = doc::Member(element, "Items");
  const uint32_t n = ComboItemCount(element);
  for (uint32_t k = 0; k < n; ++k) {
    const doc::Value& item = doc::Element(items, k);
    if (doc::IsString(item) && doc::EqualsNoCase(doc::Text(item), doc::Text(state))) return k;
  }
  return -1;
}

namespace {
const Message* DefaultFault(DefaultCheck check, const doc::Value& element) {
  const doc::Value& state = doc::Member(element, "DefaultState");
  switch (check) {
    case DefaultCheck::kText: return doc::IsString(state) ? nullptr : &messages::kNoDefaultText;
    case DefaultCheck::kInteger:
      return doc::IsInteger(state) ? nullptr : &messages::kNoDefaultNumber;
    case DefaultCheck::kComboItem:
      if (!doc::IsString(state)) return &messages::kNoDefaultComboText;
      return DefaultComboItem(element) >= 0 ? nullptr : &messages::kDefaultNotAnItem;
    case DefaultCheck::kBoolean:
      return doc::IsBoolean(state) ? nullptr : &messages::kNoDefaultCheck;
    case DefaultCheck::kNone: break;
  }
  return nullptr;
}

// "Case" "Upper" or "Lower" changes the ASCII letters only, so the length stays.
void ConvertCase(std::string* text, const doc::Value& element) {
  const char* mode = doc::Text(doc::Member(element, "Case"));
  const bool upper = doc::EqualsNoCase(mode, "Upper");
  const bool lower = !upper && doc::EqualsNoCase(mode, "Lower");
  if (!upper && !lower) return;
  for (char& c : *text) c = upper ? RaiseAscii(c) : FoldAscii(c);
}

void AppendU32(std::string* out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out->push_back(static_cast<char>(value >> shift));
}
}  // namespace

ElementDefault DefaultOfElement(const doc::Value& element, std::string* bytes) {
  const PropertyTypeReading layout = ReadElementType(element);
  const DefaultCheck check = layout.type != nullptr ? layout.type->check : DefaultCheck::kNone;
  const doc::Value& state = doc::Member(element, "DefaultState");
  // "ChkDefault" sets the check bit of a property that stores a value.
  const bool check_default = doc::Truth(doc::Member(element, "ChkDefault"));
  ElementDefault d;
  d.fault = DefaultFault(check, element);
  if (bytes != nullptr) bytes->clear();
  switch (layout.storage) {
    case ValueStorage::kText:
      // The text up to its first zero byte (the length TextLength counts), then a zero.
      d.size = uint64_t{doc::TextLength(state)} + 1;
      if (bytes != nullptr) {
        *bytes = doc::Text(state);
        ConvertCase(bytes, element);
        bytes->push_back('\0');
      }
      d.check = check_default;
      break;
    case ValueStorage::kFourBytes: {
      // A combo box stores its selection (the first item when the default names none),
      // a number its value's low 32 bits.
      int64_t value = doc::Integer(state);
      if (check == DefaultCheck::kComboItem) {
        const int64_t item = DefaultComboItem(element);
        value = item < 0 ? 0 : item;
      }
      d.size = 4;
      if (bytes != nullptr) AppendU32(bytes, static_cast<uint32_t>(static_cast<uint64_t>(value)));
      d.check = check_default;
      break;
    }
    case ValueStorage::kNoValue:
    case ValueStorage::kEmptySlot:
      // A check box's bit is its value; a colour's integer default is checked but has
      // no slot to go to.
      d.check = check == DefaultCheck::kBoolean && doc::Truth(state);
      break;
  }
  return d;
}

uint32_t ComboItemCount(const doc::Value& element) {
  const doc::Value& items = doc::Member(element, "Items");
  return doc::IsArray(items) ? doc::Count(items) : 0;
}

}  // namespace tw
