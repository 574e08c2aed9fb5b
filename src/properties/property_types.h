// The property types: every name the "Type" key of a property may hold, with its type
// number and what the definitions, the edit data's layout and the property sheet do
// with it. The one place where the types are named.
#pragma once

#include <cstdint>

#include "description/document.h"

namespace tw {

struct Message;

// What the edit data holds for a property of the type.
enum class ValueStorage {
  kText,       // UTF-8 text and a zero byte
  kFourBytes,  // a 32-bit number
  kNoValue,    // nothing, and nothing to locate
  kEmptySlot,  // an empty slot: a value cannot be stored
};

// How the default value ("DefaultState") is checked when the defaults are written.
enum class DefaultCheck { kNone, kText, kInteger, kComboItem, kBoolean };

// What the property sheet shows as the property's value.
enum class SheetValue {
  kUnknown,      // the type is not understood (a message)
  kNone,         // no value
  kDefaultText,  // the "DefaultState" text
  kStoredText,   // the stored text
  kStoredNumber, // the stored number
};

struct PropertyType {
  const char* name;      // compared ignoring ASCII letter case
  int number;            // position in the vocabulary; the host's type code is 1000 + number
  ValueStorage storage;
  bool sized;            // the edit data's initial size has a layout for it
  DefaultCheck check;
  SheetValue sheet;
};

inline constexpr int kPropertyTypeCount = 28;
extern const PropertyType kPropertyTypes[kPropertyTypeCount];

enum PropertyTypeNumber : int {
  kTypeText = 1,
  kTypeFolder = 2,
  kTypeFolderEnd = 3,
  kTypeEditButton = 4,
  kTypeEditboxString = 5,
  kTypeEditboxNumber = 6,
  kTypeComboBox = 7,
  kTypeSize = 8,
  kTypeColor = 9,
  kTypeCheckbox = 10,
  kTypeEditboxStringMultiline = 22,
  // Types that get no type number from the table.
  kTypeRefused = -1,       // begins with "!"
  kTypeCustom = -2,        // begins with "Custom"
  kTypeUnrecognised = -3,  // no name of type numbers 1 to 25 matches
};

// How a "Type" text is classified for the definitions, in the order they test it: a
// leading "!", a leading "Custom", "FolderEnd", then the names of type numbers 1 to 25,
// all ignoring ASCII letter case.
int ClassifyPropertyType(const char* type);

// The type the edit data's layout and the property sheet read a "Type" text as: the
// type of that name, else, for a name that begins with "Folder", the folder's (saved
// objects were laid out that way); null for any other name, which has an empty slot,
// no size and no sheet value.
const PropertyType* LayoutTypeOf(const char* type);

// The message the writing of the defaults shows for the "DefaultState" of `element`, a
// property of type number `type` (ClassifyPropertyType), by its type's default check:
// a text, a whole number, a text naming one of its "Items", true or false. Null when
// the default passes, or when the type checks none.
const Message* DefaultStateFault(int type, const doc::Value& element);

// The position of the element of `element`'s "Items" that its "DefaultState" text
// names, ignoring ASCII letter case; -1 when the default is not a text or names none.
int64_t DefaultComboItem(const doc::Value& element);

// The number of choices of a combo box `element`: the element count of its "Items"
// when that is an array, else 0 (a combo box without items, which is reported).
uint32_t ComboItemCount(const doc::Value& element);

}  // namespace tw
