// Choosing the language object that every reader of the document uses.
#pragma once

#include <cstddef>

#include "document/document.h"

namespace tw {

// The current language object of the parsed `document` (null while there is none):
// the first language of Mosskit.ini's list that the document holds, otherwise
// DefaultLanguageIndex(document). `*chosen` (when `chosen` is not null) remembers a
// language found in Mosskit.ini, and a remembered one is given without reading the
// file again; the SDK object keeps it, as it keeps the document it points into.
const doc::Value& CurrentLanguage(const doc::Value* document, const doc::Value** chosen);

// The first root member of `document` that is an object with an "About" object
// holding a string "Name"; else the root's last member; the empty value (after a
// message) when there is no document yet (no SDK object).
const doc::Value& DefaultLanguageIndex(const doc::Value* document);

// Platform-free part of the settings lookup: finds the "Languages=" (or
// "Languages =") list in the settings file text and returns the first root member
// whose value is an object and whose name matches an item, ignoring letter case.
// `list_found` tells whether a list was present at all. Returns null when no item
// matches.
const doc::Value* PickLanguageFromSettings(const char* text, size_t length, const doc::Value& root,
                                           bool* list_found);

// The platform-free half of DefaultLanguageIndex, for a given root.
const doc::Value& DefaultLanguageOf(const doc::Value& root);

}  // namespace tw
