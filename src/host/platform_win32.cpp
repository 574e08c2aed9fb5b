// The system calls of the platform seam, filled with Win32.
#include <windows.h>


#include "host/platform.h"

namespace tw {

namespace {
// Converts into a fixed buffer, cutting what does not fit: a message must still be
// shown when memory has run out.
template <size_t N>
void WideFromUtf8(const char* text, wchar_t (&out)[N]) {
  out[0] = L'\0';
  if (MultiByteToWideChar(CP_UTF8, 0, text, -1, out, N) == 0) {
    const int fits = MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(N / 2), out, N - 1);
    out[fits > 0 ? fits : 0] = L'\0';
  }
}

void Win32MessageBox(const char* text, const char* caption, unsigned style) {
  wchar_t wide_text[4096];
  wchar_t wide_caption[512];
  WideFromUtf8(text, wide_text);
  WideFromUtf8(caption, wide_caption);
  MessageBoxW(nullptr, wide_text, wide_caption, style);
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
