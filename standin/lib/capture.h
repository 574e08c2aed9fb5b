// What the library shows: the stand-in replaces a module's imports of the message-box
// and debugger-output calls, so that it sees every message and nothing is shown.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace standin {

struct Message {
  std::wstring text;
  std::wstring caption;
  UINT style;
};

std::vector<Message>& Messages();
// Captures the message boxes and debugger output of `module` (any module of this
// process that imports them), as Library does for the loaded Tidewire.mfx.
void CaptureMessagesOf(HMODULE module);
std::vector<std::string>& DebugOutput();  // each debugger-output call, as UTF-8
void ClearCaptures();

}  // namespace standin
