// The build-script file's reading and writing (Windows only).
#pragma once

#include "build_prep/gradle_patch.h"

namespace tw::build {

// The whole file as a text, or no text when it can't be opened or read whole or
// memory can't be had. An empty file gives an empty text.
ScriptText ReadTextFile(const char16_t* path);

// Replaces the file's text with `text`, whole or not at all: false, with the file as it
// was byte for byte and nothing left beside it, when the text cannot be written whole.
// A file that is a link has its text replaced where the link leads; one marked
// read-only or with more than one name (a hard link) is left as it is (false). The
// file keeps its hidden, system, archive and not-indexed attributes, its creation time
// (where the file system keeps one) and its security (owner, group and access list;
// the access list alone where the owner may not be given); a script whose security
// cannot be read or given is left as it is (false).
bool WriteTextFile(const char16_t* path, const ScriptText& text);

}  // namespace tw::build
