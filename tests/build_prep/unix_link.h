// Symbolic links made on the Linux side of Wine's drives, for the tests of scripts and
// folders that are links. Wine's CreateSymbolicLinkW reports success and makes
// nothing, so the link is made by the Unix program ln, which Wine starts as a Unix
// process when asked to run it; such a process gives no handle to wait on, so the link
// is waited for.
#pragma once

#include <windows.h>

#include <string>

namespace twtest {

// The Unix path Wine gives `path`, or empty outside Wine.
inline std::string UnixPath(const std::wstring& path) {
  using UnixName = char*(CDECL*)(const wchar_t*);
  const auto unix_name = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (unix_name == nullptr) return {};
  char* name = unix_name(path.c_str());
  if (name == nullptr) return {};
  std::string result = name;
  HeapFree(GetProcessHeap(), 0, name);
  return result;
}

// Makes `link` (which must not exist) a symbolic link to the existing `target`; true once
// the link is there, false when it could not be made within 30 s.
inline bool MakeUnixSymlink(const std::wstring& target, const std::wstring& link) {
  const std::string from = UnixPath(target);
  const std::string to = UnixPath(link);
  if (from.empty() || to.empty()) return false;
  std::wstring command = L"/bin/ln -s \"";
  for (const char c : from) command += static_cast<wchar_t>(static_cast<unsigned char>(c));
  command += L"\" \"";
  for (const char c : to) command += static_cast<wchar_t>(static_cast<unsigned char>(c));
  command += L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(L"Z:\\bin\\ln", command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return false;
  }
  if (process.hProcess != nullptr) CloseHandle(process.hProcess);
  if (process.hThread != nullptr) CloseHandle(process.hThread);
  for (int waited = 0; waited < 300; ++waited) {
    if (GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    Sleep(100);
  }
  return false;
}

}  // namespace twtest
