// The system calls of the platform seam, filled with Win32.
#include <windows.h>

#include <string>

#include "host/platform.h"

namespace tw {

namespace {
std::wstring WideFromUtf8(const char* text) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), n);
  out.resize(static_cast<size_t>(n - 1));
  return out;
}

void Win32MessageBox(const char* text, const char* caption, unsigned style) {
  MessageBoxW(nullptr, WideFromUtf8(text).c_str(), WideFromUtf8(caption).c_str(), style);
}

void Win32DebugOutputW(const char16_t* text) {
  OutputDebugStringW(reinterpret_cast<const wchar_t*>(text));
}

void Win32DebugOutputA(const char* text) { OutputDebugStringA(text); }

int Win32MultiByteToWide(unsigned code_page, const char* src, int src_len, char16_t* dst,
                         int dst_capacity) {
  return MultiByteToWideChar(code_page, 0, src, src_len, reinterpret_cast<wchar_t*>(dst),
                             dst_capacity);
}

int Win32WideToMultiByte(unsigned code_page, const char16_t* src, int src_len, char* dst,
                         int dst_capacity) {
  return WideCharToMultiByte(code_page, 0, reinterpret_cast<const wchar_t*>(src), src_len, dst,
                             dst_capacity, nullptr, nullptr);
}
}  // namespace

SystemCalls& sys() {
  static SystemCalls calls = {Win32MessageBox, Win32DebugOutputW, Win32DebugOutputA,
                              Win32MultiByteToWide, Win32WideToMultiByte};
  return calls;
}

}  // namespace tw
