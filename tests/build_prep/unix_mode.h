// A file's Unix mode and owner, set and read on the Linux side of Wine's drives, where
// Wine's own view of a file's security cannot be taken on trust. The Unix programs are
// started the way unix_link.h starts ln: Wine gives no handle to wait on, so each run
// leaves a mark file, written whole under another name and then renamed, and the mark
// is waited for.
#pragma once

#include <windows.h>

#include <cwchar>
#include <string>

#include "files.h"
#include "unix_link.h"

namespace twtest {

// Runs `script` with /bin/sh on the Unix side, $1 and $2 being `first` and `second`
// (Unix paths) and $3 the mark's path; the script must write its result (or nothing) to
// "$3.part" and rename it to "$3" at its end. Gives what the mark holds, or "(no answer)"
// when none came within 30 s.
inline std::string RunUnixShell(const std::string& script, const std::string& first,
                                const std::string& second = "-") {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring mark = std::wstring(temp) + L"tw-unix-mark-" +
                            std::to_wstring(GetCurrentProcessId()) + L"-" +
                            std::to_wstring(GetTickCount());
  // The mark's Unix name: its folder's Unix path and the file name.
  const std::string mark_unix = UnixPath(temp) + "/" + standin::Utf8(mark.substr(wcslen(temp)));
  std::wstring command = L"/bin/sh -c \"" + standin::Wide(script) + L"\" sh";
  for (const std::string& arg : {first, second, mark_unix})
    command += L" \"" + standin::Wide(arg) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(L"Z:\\bin\\sh", command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return "(no answer)";
  }
  if (process.hProcess != nullptr) CloseHandle(process.hProcess);
  if (process.hThread != nullptr) CloseHandle(process.hThread);
  for (int waited = 0; waited < 300; ++waited) {
    std::string answer;
    if (standin::ReadBytes(mark, &answer)) {
      DeleteFileW(mark.c_str());
      while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r')) answer.pop_back();
      return answer;
    }
    Sleep(100);
  }
  return "(no answer)";
}

// The file's Unix mode in octal ("600") and its owner's user id, as stat(1) tells them.
inline std::string UnixModeAndOwner(const std::wstring& path) {
  return RunUnixShell(
      "stat -c '%a %u' \\\"$1\\\" > \\\"$3.part\\\" && mv \\\"$3.part\\\" \\\"$3\\\"",
      UnixPath(path));
}

// Sets the file's Unix mode ("600"); true once chmod(1) has done it.
inline bool SetUnixMode(const std::wstring& path, const std::string& mode) {
  return RunUnixShell(
             "chmod \\\"$2\\\" \\\"$1\\\" && echo done > \\\"$3.part\\\" && mv \\\"$3.part\\\" "
             "\\\"$3\\\"",
             UnixPath(path), mode) == "done";
}

}  // namespace twtest
