// What the package's checker writes where a user reads it: in a console of its own (a
// real console window, which needs the display that scripts/test.sh gives this
// program), and redirected to a file under the console's code page; and what both
// programs do when their output cannot be written.
#include <windows.h>

#include <string>
#include <vector>

#include "host_program.h"
#include "library_test.h"

namespace twtest {
namespace {

std::wstring BuiltFolder() { return standin::FolderOf(standin::BuiltLibraryPath()); }

size_t Count(const std::string& text, char c) {
  size_t n = 0;
  for (char x : text) n += x == c;
  return n;
}

std::string WithoutCarriageReturns(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c != '\r') out.push_back(c);
  }
  return out;
}

struct ProbeRun {
  bool real_console = false;
  unsigned code_page = 0;
  unsigned status = 0;
  std::string screen;  // UTF-8, one line per row
};

// The library with the translated documents beside it, as in the package, and the
// checker run in consoles of its own through tw-console-probe.
class CheckerOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const wchar_t* name : {L"Tidewire.FR.json", L"Tidewire.JP.json"}) {
      ASSERT_TRUE(CopyFileW((std::wstring(TW_SOURCE_DIR L"\\resources\\") + name).c_str(),
                            (library_folder_ / name).c_str(), FALSE));
    }
    ASSERT_TRUE(CopyFileW(standin::BuiltLibraryPath().c_str(), Library().c_str(), FALSE));
  }

  std::wstring Library() const { return library_folder_ / L"Tidewire.mfx"; }
  std::wstring Checker() const { return BuiltFolder() + L"\\tidewire-check.exe"; }
  std::wstring CheckerCommand(const std::wstring& arguments) const {
    return L"\"" + Checker() + L"\" --library \"" + Library() + L"\" " + arguments;
  }

  // A console needs a display; without one the console tests cannot run at all and
  // say so, and with one a console that is not real is a failure, never a pass.
  static bool HaveDisplay() { return GetEnvironmentVariableW(L"DISPLAY", nullptr, 0) > 0; }

  // The checker with `arguments`, in a new console of code page `code_page`; standard
  // output to `output` ("-": the console).
  ProbeRun InConsole(unsigned code_page, const std::wstring& arguments,
                     const std::wstring& output = L"-") {
    return CommandInConsole(code_page, CheckerCommand(arguments), output);
  }
  ProbeRun CommandInConsole(unsigned code_page, const std::wstring& command,
                            const std::wstring& output) {
    const std::wstring report = scratch_ / L"probe.txt";
    DeleteFileW(report.c_str());
    const std::wstring probe = BuiltFolder() + L"\\tw-console-probe.exe";
    const HostProgram run = RunProgram(probe,
                                       L"\"" + report + L"\" " + std::to_wstring(code_page) +
                                           L" \"" + output + L"\" \"" + Escaped(command) + L"\"",
                                       scratch_);
    ProbeRun result;
    std::string text;
    if (run.status != 0 || !standin::ReadBytes(report, &text)) {
      ADD_FAILURE() << "tw-console-probe gave status " << run.status << ": " << run.output;
      return result;
    }
    unsigned real = 0;
    if (std::sscanf(text.c_str(), "console %u\ncode page %u\nstatus %u\n", &real, &result.code_page,
                    &result.status) != 3) {
      ADD_FAILURE() << "unreadable probe report: " << text;
    }
    result.real_console = real == 1;
    const size_t screen = text.find("screen:\n");
    if (screen != std::string::npos) result.screen = text.substr(screen + 8);
    return result;
  }

  // A command line as one argument of the probe's command line.
  static std::wstring Escaped(const std::wstring& command) {
    std::wstring out;
    for (wchar_t c : command) {
      if (c == L'"') out += L'\\';
      out += c;
    }
    return out;
  }

  standin::TempFolder library_folder_, scratch_, files_;
};

#define REQUIRE_CONSOLE(run, page)                                      \
  do {                                                                  \
    ASSERT_TRUE((run).real_console)                                     \
        << "no real console could be made for the checker (DISPLAY is " \
           "set): this test cannot pass without one";                   \
    ASSERT_EQ((run).code_page, (page));                                 \
  } while (false)

// Written to a console, the texts show as written whatever its code page: Japanese, and
// French letters that code page 932 has no form for.
TEST_F(CheckerOutput, TheConsoleShowsJapaneseAndFrenchAsWritten) {
  if (!HaveDisplay())
    GTEST_SKIP() << "no display (DISPLAY unset): scripts/test.sh runs this with Xvfb";
  struct Case {
    const wchar_t* arguments;
    std::vector<std::string> lines;  // as the shipped documents hold them
  };
  const Case cases[] = {
      {L"show --host-language JP",
       {"Author:    Tidewire 開発チーム", "[25001] タグの送信 -> number 1"}},
      {L"show --host-language FR",
       {"Author:    Les développeurs de Tidewire", "[25000] Définir l’abonnement -> number 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(standin::Utf8(c.arguments));
    const ProbeRun run = InConsole(932, c.arguments);
    REQUIRE_CONSOLE(run, 932u);
    EXPECT_EQ(run.status, 0u) << run.screen;
    for (const std::string& line : c.lines)
      EXPECT_NE(run.screen.find(line), std::string::npos) << line << "\n" << run.screen;
    EXPECT_EQ(run.screen.find("cannot be shown"), std::string::npos) << run.screen;
  }
}

// Redirected, the output is in the console's code page: Shift_JIS under 932,
// Windows-1252 under 1252, as `type` and PowerShell read it. The expected bytes are
// those encodings' own, written out here.
TEST_F(CheckerOutput, RedirectedOutputIsInTheConsolesCodePage) {
  if (!HaveDisplay())
    GTEST_SKIP() << "no display (DISPLAY unset): scripts/test.sh runs this with Xvfb";
  struct Case {
    unsigned code_page;
    const wchar_t* arguments;
    std::vector<std::string> bytes;
  };
  const Case cases[] = {
      {932,
       L"show --host-language JP",
       {"Author:    Tidewire \x8a\x4a\x94\xad\x83\x60\x81\x5b\x83\x80\r\n",
        "[25001] \x83\x5e\x83\x4f\x82\xcc\x91\x97\x90\x4d -> number 1\r\n"}},
      {1252,
       L"show --host-language FR",
       {"Author:    Les d\xe9veloppeurs de Tidewire\r\n",
        "[25000] D\xe9"
        "finir l\x92"
        "abonnement -> number 0\r\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(standin::Utf8(c.arguments) + " under code page " + std::to_string(c.code_page));
    const std::wstring file = files_ / L"out.txt";
    const ProbeRun run = InConsole(c.code_page, c.arguments, file);
    REQUIRE_CONSOLE(run, c.code_page);
    EXPECT_EQ(run.status, 0u) << run.screen;
    std::string written;
    ASSERT_TRUE(standin::ReadBytes(file, &written));
    for (const std::string& line : c.bytes)
      EXPECT_NE(written.find(line), std::string::npos) << line;
    // Every character had a form there: nothing substituted, nothing to report.
    EXPECT_EQ(Count(written, '?'), 0u);
    EXPECT_EQ(run.screen.find("cannot be shown"), std::string::npos) << run.screen;
  }
}

// French under code page 932: the letters it cannot show become "?" and their number
// is said on standard error; --utf8 gives the UTF-8 text, the same as with no console.
TEST_F(CheckerOutput, CharactersTheCodePageCannotShowAreCountedAndUtf8IsAnOption) {
  if (!HaveDisplay())
    GTEST_SKIP() << "no display (DISPLAY unset): scripts/test.sh runs this with Xvfb";
  const std::wstring substituted = files_ / L"932.txt", utf8 = files_ / L"utf8.txt";
  const ProbeRun run = InConsole(932, L"show --host-language FR", substituted);
  REQUIRE_CONSOLE(run, 932u);
  EXPECT_EQ(run.status, 0u);
  const ProbeRun asked = InConsole(932, L"show --utf8 --host-language FR", utf8);
  REQUIRE_CONSOLE(asked, 932u);
  EXPECT_EQ(asked.status, 0u);
  std::string in_932, in_utf8;
  ASSERT_TRUE(standin::ReadBytes(substituted, &in_932));
  ASSERT_TRUE(standin::ReadBytes(utf8, &in_utf8));

  // Each "?" more than the UTF-8 text holds is one counted character.
  const size_t questions = Count(in_932, '?') - Count(in_utf8, '?');
  EXPECT_GT(questions, 10u);
  const std::string note =
      std::to_string(questions) +
      " characters of standard output cannot be shown in code page 932 and were written as "
      "\"?\"; with --utf8 the output is written in UTF-8";
  EXPECT_NE(run.screen.find("tidewire-check: " + note), std::string::npos) << run.screen;
  EXPECT_NE(in_932.find("Author:    Les d?veloppeurs de Tidewire\r\n"), std::string::npos);
  EXPECT_EQ(asked.screen.find("cannot be shown"), std::string::npos) << asked.screen;

  // With no console at all (this test program has none) the output is UTF-8 too.
  const std::wstring arguments = L"--library \"" + Library() + L"\" show --host-language FR";
  const HostProgram plain = RunProgram(Checker(), arguments, scratch_);
  EXPECT_EQ(plain.status, 0u);
  EXPECT_EQ(plain.output, WithoutCarriageReturns(in_utf8));
  EXPECT_NE(plain.output.find("Author:    Les développeurs de Tidewire\n"), std::string::npos);

  // The host stand-in, whose output scripts read, writes UTF-8 under any console.
  const std::wstring host = BuiltFolder() + L"\\tidewire-host.exe",
                     host_file = files_ / L"host.txt";
  const ProbeRun host_run = CommandInConsole(932, L"\"" + host + L"\" " + arguments, host_file);
  REQUIRE_CONSOLE(host_run, 932u);
  std::string from_host;
  ASSERT_TRUE(standin::ReadBytes(host_file, &from_host));
  EXPECT_NE(from_host.find("Author:    Les développeurs de Tidewire\r\n"), std::string::npos);
  EXPECT_EQ(Count(from_host, '?'), Count(in_utf8, '?'));
}

// Output to a full device: a message on standard error and exit status 6, for both
// programs and for a run through a host of another language.
TEST_F(CheckerOutput, OutputThatCannotBeWrittenIsAFailure) {
  const std::wstring document = files_ / L"doc.json";
  ASSERT_TRUE(standin::WriteBytes(document, "{\"Identifier\": \"TDWR\"}\n"));
  struct Case {
    std::wstring exe;
    std::wstring arguments;
    const char* name;
  };
  const std::wstring library = L"--library \"" + Library() + L"\" ";
  const Case cases[] = {
      {Checker(), library + L"show", "tidewire-check"},
      {Checker(), library + L"show --host-language JP", "tidewire-check"},
      {Checker(), library + L"check \"" + document + L"\"", "tidewire-check"},
      {BuiltFolder() + L"\\tidewire-host.exe", L"show", "tidewire-host"},
      {BuiltFolder() + L"\\tidewire-host.exe", L"show --json", "tidewire-host"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(standin::Utf8(c.arguments));
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE full = CreateFileW(L"Z:\\dev\\full", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              &inherit, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(full, INVALID_HANDLE_VALUE)
        << "Z:\\dev\\full cannot be opened, error " << GetLastError();
    const std::wstring error_path = scratch_ / L"error.txt";
    HANDLE error = CreateFileW(error_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                               CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = full;
    startup.hStdError = error;
    PROCESS_INFORMATION process{};
    std::wstring command = L"\"" + c.exe + L"\" " + c.arguments;
    ASSERT_TRUE(CreateProcessW(c.exe.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                               nullptr, &startup, &process));
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    CloseHandle(full);
    CloseHandle(error);
    std::string said;
    ASSERT_TRUE(standin::ReadBytes(error_path, &said));
    EXPECT_EQ(status, 6u) << said;
    EXPECT_NE(said.find(std::string(c.name) + ": standard output could not be written: "),
              std::string::npos)
        << said;
    // The system's reason, as WriteFile gave it.
    EXPECT_NE(said.find("(error 112)"), std::string::npos) << said;  // ERROR_DISK_FULL
  }
}

}  // namespace
}  // namespace twtest
