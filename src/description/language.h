// Choosing the language object that every reader of the document uses.
#pragma once

#include <cstddef>

#include "description/document.h"

namespace tw {

// The current language object: the first language of Mosskit.ini's list that the
// document holds (remembered by the SDK object once found), otherwise
// DefaultLanguageIndex().
const doc::Value& CurrentLanguage();

// The first root member that is an object with an "About" object holding a string
// "Name"; else the root's last member; the empty value (after a message) when the SDK
// object does not exist yet.
const doc::Value& DefaultLanguageIndex();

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
