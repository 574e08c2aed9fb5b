// tw-console-probe REPORT CODE_PAGE OUTPUT COMMAND_LINE
//
// Gives a program a console of its own, as a user's command prompt does, and reads back
// what the console shows. It leaves the console it was started with, makes a new one
// (a real console window needs a display: under Wine, DISPLAY naming an X server),
// sets the console's output code page to CODE_PAGE (what `chcp` does), runs
// COMMAND_LINE in it with standard output on the console (OUTPUT "-") or redirected
// to the file OUTPUT, standard error on the console, and writes REPORT in UTF-8:
//
//   console 1|0        1 when the console is a real one whose code page could be set
//   code page N        the console's output code page while the command ran
//   status N           the command's exit status
//   screen:            then each line of the console's screen, trailing spaces cut
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string out(n > 0 ? n : 0, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: tw-console-probe REPORT CODE_PAGE OUTPUT COMMAND_LINE\n");
    return 2;
  }
  const UINT code_page = static_cast<UINT>(_wtoi(argv[2]));
  FreeConsole();
  const bool made = AllocConsole() != 0;
  const bool code_page_set =
      made && SetConsoleOutputCP(code_page) && GetConsoleOutputCP() == code_page;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE screen =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &inherit, OPEN_EXISTING, 0, nullptr);
  DWORD mode = 0;
  const bool real =
      code_page_set && screen != INVALID_HANDLE_VALUE && GetConsoleMode(screen, &mode);
  // Wide enough that no line of the checker's wraps, tall enough for a whole report.
  if (real) SetConsoleScreenBufferSize(screen, COORD{300, 2000});

  HANDLE output = screen;
  const std::wstring output_path = argv[3];
  if (output_path != L"-") {
    output = CreateFileW(output_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                         CREATE_ALWAYS, 0, nullptr);
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = output;
  startup.hStdError = screen;
  PROCESS_INFORMATION process{};
  std::wstring command = argv[4];
  DWORD status = 9999;
  if (real && output != INVALID_HANDLE_VALUE &&
      CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                     &process)) {
    if (WaitForSingleObject(process.hProcess, 120000) != WAIT_OBJECT_0)
      TerminateProcess(process.hProcess, 9998);
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
  if (output != screen && output != INVALID_HANDLE_VALUE) CloseHandle(output);

  std::string report = "console " + std::string(real ? "1" : "0") + "\ncode page " +
                       std::to_string(GetConsoleOutputCP()) + "\nstatus " + std::to_string(status) +
                       "\nscreen:\n";
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (real && GetConsoleScreenBufferInfo(screen, &info)) {
    std::wstring row(info.dwSize.X, L' ');
    for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
      DWORD n = 0;
      if (!ReadConsoleOutputCharacterW(screen, row.data(), info.dwSize.X, COORD{0, y}, &n)) break;
      std::wstring line = row.substr(0, n);
      line.erase(line.find_last_not_of(L' ') + 1);
      report += Utf8(line) + "\n";
    }
  }
  if (screen != INVALID_HANDLE_VALUE) CloseHandle(screen);
  FreeConsole();
  FILE* file = _wfopen(argv[1], L"wb");
  if (file == nullptr) return 3;
  const bool written = std::fwrite(report.data(), 1, report.size(), file) == report.size();
  return std::fclose(file) == 0 && written ? 0 : 3;
}
