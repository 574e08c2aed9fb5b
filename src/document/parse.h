// Parsing the description document's text.
#pragma once

#include <string>

#include "document/document.h"

namespace tw {

// Removes comments and parses `text` (of `length` bytes) with json-parser. On
// failure returns null and puts the error text in `error`. Throws std::bad_alloc when
// memory runs out, with nothing of the parse left allocated. Release the tree with
// FreeDescription.
json_value* ParseDescription(const char* text, size_t length, std::string* error);

// Releases a tree that ParseDescription gave (null is ignored).
void FreeDescription(json_value* root);

}  // namespace tw
