// Calling conventions at the host boundary. The host calls every export, every ACE
// entry point and every callback with the Win32 stdcall convention; value objects are
// called with thiscall. On native (64-bit) builds of the platform-free code these
// attributes have no meaning and are left out.
#pragma once

#if defined(_WIN32) && defined(__i386__)
#define TW_STDCALL __attribute__((stdcall))
#define TW_THISCALL __attribute__((thiscall))
#else
#define TW_STDCALL
#define TW_THISCALL
#endif

#define TW_EXPORT extern "C" __attribute__((used))
