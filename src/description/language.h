// Choosing the language object that every reader of the document uses.
#pragma once

#include "document/document.h"
#include "document/language_pick.h"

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

}  // namespace tw
