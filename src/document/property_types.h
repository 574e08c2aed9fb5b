// The property types: every name the "Type" key of a property may hold, with its type
// number and what the definitions, the edit data's layout and the property sheet do
// with it. The one place where the types are named.
#pragma once

#include <cstdint>
#include <string>

#include "document/document.h"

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
  kUnknown,       // the type is not understood (a message)
  kNone,          // no value
  kDefaultText,   // the "DefaultState" text
  kStoredText,    // the stored text
  kStoredNumber,  // the stored number
};

struct PropertyType {
  const char* name;  // compared ignoring ASCII letter case
  int number;        // position in the vocabulary; the host's type code is 1000 + number
  ValueStorage storage;
  bool sized;  // the edit data's initial size has a layout for it
  DefaultCheck check;
  SheetValue sheet;
};

inline constexpr int kPropertyTypeCount = 28;
// Row t of the table is type number t (checked where the table is defined).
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
  kTypeCustomName = 18,  // "Custom", which every custom property's type begins with
  kTypeEditboxStringMultiline = 22,
  kTypeUrlButton = 25,  // the last type a definition can be made for
  // Types that get no type number from the table.
  kTypeRefused = -1,       // begins with "!"
  kTypeCustom = -2,        // begins with "Custom"
  kTypeUnrecognised = -3,  // no name of type numbers 1 to 25 matches
};

// What a "Type" text is, read once for every reader: what the definitions make of it
// and what the edit data holds for it. The two differ on purpose:
// - a name that begins with "Folder" (other than "Folder" and "FolderEnd") gets no
//   definition, yet is laid out as a folder, taking no room (as saved objects expect);
// - a name that begins with "!" is refused, and one that begins with "Custom" is a
//   custom property, yet the layout reads either by its row when the table names it
//   ("!Start item", "!List button", "Custom": empty slots), like any other name;
// - "Editbox Folder" and "Edit spin float" (types 26 and 27) get no definition: only
//   type numbers 1 to 25 are searched for one. The layout reads them by their rows;
// - a name the table does not know gets no definition and has an empty slot, no size
//   and no sheet value: storing into it is refused with a message.
struct PropertyTypeReading {
  // The type number the definition is made with, or kTypeRefused, kTypeCustom or
  // kTypeUnrecognised (no definition of a table type).
  int definition;
  // The type the edit data's layout and the property sheet read it as; null for a
  // name that the table does not know and that does not begin with "Folder".
  const PropertyType* type;
  ValueStorage storage;  // what its slot holds (kEmptySlot when `type` is null)
  bool sized;            // the size computation knows the type; otherwise it says so
};
// Names compare ignoring ASCII letter case.
PropertyTypeReading ReadPropertyType(const char* type);

// The reading of an element of "Properties" by its "Type" (absent or not a text: the
// empty text). The writer of the defaults, the size computation, the reader of saved
// blocks, the definitions and the document checker all take it from here, so that
// the size announced for a new object is the size its defaults are written with, and
// a saved block is read with the layout it was written with.
PropertyTypeReading ReadElementType(const doc::Value& element);

// What the defaults write for an element: the size of its slot (the text and its zero
// byte, 4 bytes, or none, by its storage), its check bit, and the warning its
// "DefaultState" gets from its type's default check (null when the default passes or
// the type checks none). A default the check refuses is still written, as its type
// reads it. `bytes`, when given, receives the slot's bytes, exactly `size` of them;
// without it nothing is allocated, so that the size of a new object can be worked out
// when memory is short.
struct ElementDefault {
  uint64_t size = 0;
  bool check = false;
  const Message* fault = nullptr;
};
ElementDefault DefaultOfElement(const doc::Value& element, std::string* bytes = nullptr);

// The position of the element of `element`'s "Items" that its "DefaultState" text
// names, ignoring ASCII letter case; -1 when the default is not a text or names none.
int64_t DefaultComboItem(const doc::Value& element);

// The number of choices of a combo box `element`: the element count of its "Items"
// when that is an array, else 0 (a combo box without items, which is reported).
uint32_t ComboItemCount(const doc::Value& element);

}  // namespace tw
