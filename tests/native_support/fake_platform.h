// Portable stand-ins for the system calls, for native builds of the platform-free
// code. Messages and debugger output are recorded for the tests to read.
#pragma once

#include <string>
#include <vector>

#include "description/document.h"

namespace tw::fake {

struct Message {
  std::string text;
  std::string caption;
  unsigned style;
};

std::vector<Message>& Messages();
std::vector<std::string>& DebugLines();  // debugger output, as UTF-8 pieces
void Reset();

// The language object CurrentLanguage() gives in native builds; null means the
// default language of the SDK's document.
void SetCurrentLanguage(const doc::Value* language);

}  // namespace tw::fake
