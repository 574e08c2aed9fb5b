// The property-sheet definitions built from the current language's "Properties".
#pragma once

#include <cstdint>

#include "description/document.h"
#include "properties/prop_data.h"
#include "properties/property_types.h"

namespace tw {

struct SDK;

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
