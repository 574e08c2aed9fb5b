#include "document/property_types.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace tw {

// Failures name the storage rather than its bytes.
void PrintTo(ValueStorage storage, std::ostream* out) {
  constexpr const char* kNames[] = {"kText", "kFourBytes", "kNoValue", "kEmptySlot"};
  *out << kNames[static_cast<int>(storage)];
}

namespace {

// One reading of a "Type" text gives both what the definition is and what the edit
// data holds. The rows are the spellings where the two differ, a name the table does
// not know, and a few where they agree; the expected values are written from the
// rules of the definitions and of the layout, not read from the table.
struct TypeRow {
  const char* type;
  int definition;        // type number, or kTypeRefused / kTypeCustom / kTypeUnrecognised
  int layout;            // the table row the layout reads it as; -1: none
  ValueStorage storage;  // what the edit data holds for it
  bool sized;
};

constexpr int kNoRow = -1;
using S = ValueStorage;

const TypeRow kTypeRows[] = {
    // A name beginning with "Folder" gets no definition but is laid out as a folder.
    {"Folder of settings", kTypeUnrecognised, 2, S::kNoValue, true},
    {"FOLDERS", kTypeUnrecognised, 2, S::kNoValue, true},
    // A leading "!" is refused; the layout still reads a name of the table by its row.
    {"!Start item", kTypeRefused, 0, S::kEmptySlot, false},
    {"!list BUTTON", kTypeRefused, 15, S::kEmptySlot, false},
    {"!Editbox String", kTypeRefused, kNoRow, S::kEmptySlot, false},
    // "Custom..." is a custom property; only "Custom" itself is a row of the table.
    {"Custom", kTypeCustom, 18, S::kEmptySlot, false},
    {"custom colour picker", kTypeCustom, kNoRow, S::kEmptySlot, false},
    // Types 26 and 27 get no definition (only 1 to 25 are searched) but have rows.
    {"Editbox Folder", kTypeUnrecognised, 26, S::kEmptySlot, false},
    {"edit spin FLOAT", kTypeUnrecognised, 27, S::kEmptySlot, false},
    // A name the table does not know: no definition, an empty slot, no size.
    {"Slider of doom", kTypeUnrecognised, kNoRow, S::kEmptySlot, false},
    {"", kTypeUnrecognised, kNoRow, S::kEmptySlot, false},
    // Where the two agree.
    {"editbox string", 5, 5, S::kText, true},
    {"Combo Box", 7, 7, S::kFourBytes, true},
    {"FolderEnd", 3, 3, S::kNoValue, true},
    {"folder", 2, 2, S::kNoValue, true},
    {"Size", 8, 8, S::kEmptySlot, false},
    {"URL button", 25, 25, S::kEmptySlot, false},
};

TEST(PropertyTypes, OneReadingGivesTheDefinitionAndTheLayout) {
  for (const TypeRow& row : kTypeRows) {
    SCOPED_TRACE(std::string("\"") + row.type + "\"");
    const PropertyTypeReading r = ReadPropertyType(row.type);
    EXPECT_EQ(r.definition, row.definition);
    EXPECT_EQ(r.type == nullptr ? kNoRow : r.type->number, row.layout);
    EXPECT_EQ(r.storage, row.storage);
    EXPECT_EQ(r.sized, row.sized);
  }
}

}  // namespace
}  // namespace tw
