// Portable stand-ins for the system calls, for native builds of the platform-free
// code. Messages and debugger output are recorded for the tests to read.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "document/document.h"

namespace tw::fake {

struct Message {
  std::string text;
  std::string caption;
  unsigned style;
};

std::vector<Message>& Messages();
std::vector<std::string>& DebugLines();  // debugger output, as UTF-8 pieces
void Reset();

// Readable memory as the seam reports it. With no region recorded every address
// reads as readable; once a region is recorded, only bytes inside a single recorded
// region are (so that a block can be given exactly its own size, as a block ending
// at the end of a committed page would have).
void AddReadableRegion(const void* at, size_t count);
void RemoveReadableRegion(const void* at);

// The language object CurrentLanguage() gives in native builds; null means the
// default language of the document it is given.
void SetCurrentLanguage(const doc::Value* language);

// The "Properties" of the language set above (the empty value when none is set):
// what the tests hand to the property code.
const doc::Value& Properties();

}  // namespace tw::fake
