// The platform-free code's one seam to the operating system.
//
// Platform-free code (comment removal, document reading, record building, edit-data
// layout, text rules) reaches the system only through this table of calls. The DLL
// fills it with the Win32 calls (platform_win32.cpp); native builds for tests,
// fuzzers and benchmarks fill it with portable stand-ins. Nothing else in the
// platform-free code includes <windows.h>.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tw {

// Message-box styles, with the Win32 values.
enum MessageStyle : unsigned {
  kMbOk = 0x00000000u,
  kMbIconError = 0x00000010u,
  kMbIconWarning = 0x00000030u,
};

// Code pages, with the Win32 values.
enum CodePage : unsigned {
  kCodePageAnsi = 0,
  kCodePageUtf8 = 65001,
};

struct SystemCalls {
  // Shows a message box without owner window. Texts are UTF-8.
  void (*message_box)(const char* text, const char* caption, unsigned style);
  // Debugger output, wide and 8-bit.
  void (*debug_output_w)(const char16_t* text);
  void (*debug_output_a)(const char* text);
  // MultiByteToWideChar / WideCharToMultiByte with flags 0. A source length of -1
  // means "zero-terminated, terminator included". A zero capacity measures.
  int (*multibyte_to_wide)(unsigned code_page, const char* src, int src_len, char16_t* dst,
                           int dst_capacity);
  int (*wide_to_multibyte)(unsigned code_page, const char16_t* src, int src_len, char* dst,
                           int dst_capacity);
  // True when all `count` bytes from `at` lie in memory the process may read (committed
  // and readable, as the system reports it). Blocks the host hands over carry no size
  // of their own; this bounds what a damaged one can make the library read.
  bool (*readable)(const void* at, size_t count);
};

// The table in force. Platform code may replace entries (tests do, to see messages).
SystemCalls& Sys();

inline void ShowMessage(const char* text, const char* caption, unsigned style) {
  Sys().message_box(text, caption, style);
}

}  // namespace tw
