// The build-script file's reading and writing (Windows only).
#pragma once

#include "build/gradle_patch.h"

namespace tw::build {

// The whole file as a text, or no text when it can't be opened or read whole or
// memory can't be had. An empty file gives an empty text.
ScriptText ReadTextFile(const char16_t* path);

// Writes `text` over the file, creating it or cutting it to length 0 first. Failures
// are ignored.
void WriteTextFile(const char16_t* path, const ScriptText& text);

}  // namespace tw::build
