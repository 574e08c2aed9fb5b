// The platform-free rules of the language choice, which the library and the document
// checker share.
#pragma once

#include <cstddef>

#include "document/document.h"

namespace tw {

// Platform-free part of the settings lookup: finds the "Languages=" (or
// "Languages =") list in the settings file text and returns the first root member
// whose value is an object and whose name matches an item, ignoring letter case.
// `list_found` tells whether a list was present at all. Returns null when no item
// matches.
const doc::Value* PickLanguageFromSettings(const char* text, size_t length, const doc::Value& root,
                                           bool* list_found);

// The default language of `root`: the platform-free half of DefaultLanguageIndex
// (description/language.h).
const doc::Value& DefaultLanguageOf(const doc::Value& root);

}  // namespace tw
