// Runs the host stand-in program (tidewire-host.exe, beside the test programs), or
// another program, as a user or a script does, and gives its exit status and its
// output.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "host.h"

namespace twtest {

struct HostProgram {
  DWORD status = 0;
  std::string output;  // standard output and error together, line ends as LF
};

// Runs the program `exe` with `arguments`.
inline HostProgram RunProgram(const std::wstring& exe, const std::wstring& arguments,
                              const standin::TempFolder& scratch) {
  const std::wstring out_path = scratch / L"output.txt";
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE out = CreateFileW(out_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                           CREATE_ALWAYS, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = out;
  startup.hStdError = out;
  PROCESS_INFORMATION process{};
  std::wstring command = L"\"" + exe + L"\" " + arguments;
  HostProgram result;
  if (!CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process)) {
    CloseHandle(out);
    ADD_FAILURE() << "cannot start " << standin::Utf8(exe) << ", error " << GetLastError();
    return result;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  GetExitCodeProcess(process.hProcess, &result.status);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  CloseHandle(out);
  std::string raw;
  standin::ReadBytes(out_path, &raw);
  for (char c : raw) {
    if (c != '\r') result.output.push_back(c);
  }
  return result;
}

inline HostProgram RunHost(const std::wstring& arguments, const standin::TempFolder& scratch) {
  return RunProgram(standin::FolderOf(standin::BuiltLibraryPath()) + L"\\tidewire-host.exe", arguments, scratch);
}

}  // namespace twtest
