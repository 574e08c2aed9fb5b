// Finding and reading the description document, and building the SDK object from it
// with every subsystem's part (ACE table, property definitions, menus, icon).
#pragma once

#include "document/document.h"

namespace tw {

struct HostServices;

// Loads and parses the description document and, the first time this succeeds,
// builds the SDK object. 0 when the SDK object exists afterwards; -1 after a failure
// that has been shown to the user.
int LoadDescription(const HostServices* host);

class PlatformParts;

// The Win32 parts of the SDK object: the icon surface and the cached menus.
PlatformParts& LibraryParts();

}  // namespace tw
