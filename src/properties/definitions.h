// The property-sheet definitions built from the current language's "Properties".
#pragma once

#include <cstdint>

#include "description/document.h"
#include "properties/prop_data.h"

namespace tw {

struct SDK;

// The vocabulary of the "Type" key: the position of a name is its type number.
inline constexpr int kPropertyTypeCount = 28;
extern const char* const PropertyTypeNames[kPropertyTypeCount];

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

// How a "Type" text is classified, in the order the definitions test it: a leading
// "!", a leading "Custom", "FolderEnd", then the names of type numbers 1 to 25, all
// ignoring ASCII letter case.
int ClassifyPropertyType(const char* type);

// The "Properties" value of the current language, and its element count (0 unless it
// is an array).
const doc::Value& CurrentProperties();
uint32_t PropertyCount(const doc::Value& properties);

// Builds the definitions of `properties`, reporting problems of single elements in
// message boxes: n + 1 records (the last all zero) in a block released with
// std::free, or null when memory runs out. The ID of the definition of element p is
// FirstPropertyID + p (a folder end carries kFolderEndID), so an ID always names the
// element it was built from.
PropData* MakePropertyDefinitions(const doc::Value& properties);

// Builds the definitions of the current language into `sdk`.
void BuildPropertyDefinitions(SDK* sdk);

// Releases the SDK object's definitions and every text and list that the definitions
// built so far point to; none of them may be used afterwards.
void ReleasePropertyDefinitions(SDK* sdk);

}  // namespace tw
