// The build-script file's reading and writing (Windows only).
#pragma once

#include "build_prep/gradle_patch.h"

namespace tw::build {

// The whole file as a text, or no text when it can't be opened or read whole or
// memory can't be had. An empty file gives an empty text.
ScriptText ReadTextFile(const char16_t* path);

// Replaces the file's text with `text`, whole or not at all: false (and the file as it
// was) when the text cannot be written.
bool WriteTextFile(const char16_t* path, const ScriptText& text);

}  // namespace tw::build
