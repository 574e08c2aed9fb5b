/*
 * Records a module's message boxes and debugger output in two process-wide lists.
 * CaptureMessagesOf points the module's imports at the functions here, which append in call order.
 * The lists grow until ClearCaptures empties them, so a caller clears before the calls it wants to
 * observe.
 */
#include "capture.h"

#include "files.h"
#include "iat_hook.h"

namespace standin {

std::vector<Message>& Messages() {
  static std::vector<Message> messages;
  return messages;
}

std::vector<std::string>& DebugOutput() {
  static std::vector<std::string> lines;
  return lines;
}

void ClearCaptures() {
  Messages().clear();
  DebugOutput().clear();
}

namespace {
int WINAPI CaptureMessageBoxW(HWND, LPCWSTR text, LPCWSTR caption, UINT style) {
  // Null becomes empty text, since a std::wstring cannot be built from a null pointer.
  Messages().push_back({text ? text : L"", caption ? caption : L"", style});
  // The module goes on as if the user had pressed OK.
  return IDOK;
}
int WINAPI CaptureMessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT style) {
  Messages().push_back({Wide(text ? text : ""), Wide(caption ? caption : ""), style});
  return IDOK;
}
void WINAPI CaptureDebugW(LPCWSTR text) { DebugOutput().push_back(Utf8(text ? text : L"")); }
void WINAPI CaptureDebugA(LPCSTR text) { DebugOutput().push_back(text ? text : ""); }

}  // namespace

void CaptureMessagesOf(HMODULE module) {
  PatchImport(module, "user32.dll", "MessageBoxW", reinterpret_cast<void*>(&CaptureMessageBoxW));
  PatchImport(module, "user32.dll", "MessageBoxA", reinterpret_cast<void*>(&CaptureMessageBoxA));
  PatchImport(module, "kernel32.dll", "OutputDebugStringW",
              reinterpret_cast<void*>(&CaptureDebugW));
  PatchImport(module, "kernel32.dll", "OutputDebugStringA",
              reinterpret_cast<void*>(&CaptureDebugA));
}

}  // namespace standin
