// The system calls of the platform seam, filled with Win32.
#include <windows.h>

#include <cstdint>

#include "host/platform.h"
#include "host/wide.h"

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

void Win32DebugOutputW(const char16_t* text) { OutputDebugStringW(AsWide(text)); }

void Win32DebugOutputA(const char* text) { OutputDebugStringA(text); }

int Win32MultiByteToWide(unsigned code_page, const char* src, int src_len, char16_t* dst,
                         int dst_capacity) {
  return MultiByteToWideChar(code_page, 0, src, src_len, AsWide(dst), dst_capacity);
}

int Win32WideToMultiByte(unsigned code_page, const char16_t* src, int src_len, char* dst,
                         int dst_capacity) {
  return WideCharToMultiByte(code_page, 0, AsWide(src), src_len, dst, dst_capacity, nullptr,
                             nullptr);
}
// Walks the regions VirtualQuery reports from `at` on until `count` bytes are covered;
// any region that is not committed, is a guard page or cannot be read ends the walk.
bool Win32Readable(const void* at, size_t count) {
  constexpr DWORD kReadable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                              PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
  const auto start = reinterpret_cast<uintptr_t>(at);
  if (count == 0) return true;
  if (count - 1 > UINTPTR_MAX - start) return false;
  const uintptr_t last = start + (count - 1);
  uintptr_t next = start;
  for (;;) {
    MEMORY_BASIC_INFORMATION info;
    if (VirtualQuery(reinterpret_cast<const void*>(next), &info, sizeof info) == 0) return false;
    if (info.State != MEM_COMMIT || (info.Protect & (PAGE_GUARD | PAGE_NOACCESS)) != 0 ||
        (info.Protect & kReadable) == 0) {
      return false;
    }
    const uintptr_t base = reinterpret_cast<uintptr_t>(info.BaseAddress);
    // The region's last byte; a region reaching the top of the address space ends there.
    const uintptr_t region_last = base + (info.RegionSize - 1);
    if (region_last >= last || region_last < base) return true;
    next = region_last + 1;
  }
}
}  // namespace

SystemCalls& Sys() {
  static SystemCalls calls = {Win32MessageBox,      Win32DebugOutputW,    Win32DebugOutputA,
                              Win32MultiByteToWide, Win32WideToMultiByte, Win32Readable};
  return calls;
}

}  // namespace tw
