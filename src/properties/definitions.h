// The property-sheet definitions built from the current language's "Properties".
#pragma once

#include <cstddef>
#include <cstdint>

#include "document/document.h"
#include "properties/prop_data.h"
#include "document/property_types.h"

namespace tw {

// The texts and blocks the definitions point to. The host reads them for as long as
// the library is loaded, so the SDK object holds them beside its definitions and
// releases them with it (ReleaseDefinitionBlocks). Plain pointers, so that the list
// has no destructor of its own: it goes when the SDK object's destruction releases
// it, never at the whim of destructor order.
struct DefinitionBlocks {
  void** blocks = nullptr;
  size_t count = 0;
  size_t capacity = 0;
};

// The "Properties" value of a language object, and its element count (0 unless it
// is an array).
const doc::Value& PropertiesOf(const doc::Value& language);
uint32_t PropertyCount(const doc::Value& properties);

// Builds the definitions of `properties`, reporting problems of single elements in
// message boxes: n + 1 records (the last all zero) in a block released with
// std::free, or null when memory runs out. The texts and lists the records point to
// go into `blocks`, which keeps them (also when the records could not be had). The ID
// of the definition of element p is FirstPropertyID + p (a folder end carries
// kFolderEndID), so an ID always names the element it was built from.
PropData* MakePropertyDefinitions(const doc::Value& properties, DefinitionBlocks& blocks);

// Releases every text and list in `blocks`; no definition that points to them may be
// used afterwards. `blocks` is empty afterwards.
void ReleaseDefinitionBlocks(DefinitionBlocks& blocks);

}  // namespace tw
