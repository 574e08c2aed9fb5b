// Finding, reading, parsing the description document and building the SDK object.
#pragma once

#include <string>

#include "description/document.h"

namespace tw {

struct HostServices;

// Loads and parses the description document and, the first time this succeeds,
// builds the SDK object. 0 when the SDK object exists afterwards; -1 after a failure
// that has been shown to the user.
int LoadDescription(const HostServices* host);

// Removes comments and parses `text` (of `length` bytes) with json-parser. On
// failure returns null and puts the error text in `error`.
json_value* ParseDescription(const char* text, size_t length, std::string* error);

// Releases a tree that ParseDescription gave (null is ignored).
void FreeDescription(json_value* root);

// Builds the SDK object from the parsed root, which it takes over.
void ConstructSdk(const HostServices* host, json_value* root);

// Destroys the SDK object (at unload).
void DestroySdk();

}  // namespace tw
