// Runs the host stand-in program (tidewire-host.exe, beside the test programs), or
// another program, as a user or a script does, and gives its exit status and its
// output.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

#include "files.h"
#include "library.h"

namespace twtest {

struct HostProgram {
  DWORD status = 0;
  std::string output;  // standard output and error together, line ends as LF
};

// The exit status of a program that RunProgram stopped at its time limit.
inline constexpr DWORD kStoppedAtTimeLimit = 259;

// Runs the program `exe` with `arguments`, with the environment variables of
// `environment` ("NAME=VALUE" each) set for it. A program still running after
// `limit_seconds` is stopped and counts as a failure of the test: a hang ends the test.
inline HostProgram RunProgram(const std::wstring& exe, const std::wstring& arguments,
                              const standin::TempFolder& scratch,
                              const std::vector<std::wstring>& environment = {},
                              DWORD limit_seconds = 300) {
  const std::wstring out_path = scratch / L"output.txt";
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE out = CreateFileW(out_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                           CREATE_ALWAYS, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = out;
  startup.hStdError = out;
  // This process's environment with the given variables in place of its own.
  std::wstring block;
  if (!environment.empty()) {
    wchar_t* own = GetEnvironmentStringsW();
    for (const wchar_t* v = own; v != nullptr && *v != L'\0'; v += wcslen(v) + 1) {
      const std::wstring entry = v;
      bool replaced = false;
      for (const std::wstring& e : environment) {
        const size_t eq = e.find(L'=');
        replaced = replaced || _wcsnicmp(entry.c_str(), e.c_str(), eq + 1) == 0;
      }
      if (!replaced) block.append(entry).push_back(L'\0');
    }
    FreeEnvironmentStringsW(own);
    for (const std::wstring& e : environment) block.append(e).push_back(L'\0');
    block.push_back(L'\0');
  }
  PROCESS_INFORMATION process{};
  std::wstring command = L"\"" + exe + L"\" " + arguments;
  HostProgram result;
  if (!CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, TRUE,
                      CREATE_UNICODE_ENVIRONMENT, block.empty() ? nullptr : block.data(), nullptr,
                      &startup, &process)) {
    CloseHandle(out);
    ADD_FAILURE() << "cannot start " << standin::Utf8(exe) << ", error " << GetLastError();
    return result;
  }
  if (WaitForSingleObject(process.hProcess, limit_seconds * 1000) == WAIT_TIMEOUT) {
    TerminateProcess(process.hProcess, kStoppedAtTimeLimit);
    WaitForSingleObject(process.hProcess, INFINITE);
    ADD_FAILURE() << standin::Utf8(command) << " did not end within " << limit_seconds << " s";
  }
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

inline HostProgram RunHost(const std::wstring& arguments, const standin::TempFolder& scratch,
                           const std::vector<std::wstring>& environment = {}) {
  return RunProgram(standin::FolderOf(standin::BuiltLibraryPath()) + L"\\tidewire-host.exe",
                    arguments, scratch, environment);
}

}  // namespace twtest
