// Playing a host of another language: the Windows language identifier of a language
// code, running a copy of this program that carries it as the host's string 720, and
// the `languages` command, which lists the host languages for the release scripts.
#include "host_language.h"

#include <windows.h>

#include <cstdio>

#include "commands.h"
#include "files.h"
#include "host/host_languages.h"
#include "text/ascii.h"

namespace standin {
namespace {

// One argument as the C runtime of the started program splits it back.
std::wstring Quoted(const std::wstring& arg) {
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(2 * backslashes, L'\\');
  return out + L"\"";
}

// Gives the program file at `path` a string table holding `text` as string 720, in
// the language `language_id`, as a host of that language carries it.
bool WriteLanguageString(const std::wstring& path, unsigned language_id, const std::wstring& text) {
  // Strings are stored in blocks of 16: block 720 / 16 + 1, entry 720 % 16, each entry
  // its length in characters and then its characters.
  std::vector<WORD> block;
  for (UINT i = 0; i < 16; ++i) {
    if (i == tw::kHostLanguageString % 16) {
      block.push_back(static_cast<WORD>(text.size()));
      block.insert(block.end(), text.begin(), text.end());
    } else {
      block.push_back(0);
    }
  }
  HANDLE update = BeginUpdateResourceW(path.c_str(), FALSE);
  if (update == nullptr) return false;
  const bool written =
      UpdateResourceW(update, RT_STRING, MAKEINTRESOURCEW(tw::kHostLanguageString / 16 + 1),
                      static_cast<WORD>(language_id), block.data(),
                      static_cast<DWORD>(block.size() * sizeof(WORD)));
  return EndUpdateResourceW(update, !written) && written;
}

}  // namespace

unsigned HostLanguageId(const std::wstring& code) {
  const std::u16string_view given(reinterpret_cast<const char16_t*>(code.c_str()), code.size());
  for (const tw::HostLanguage& language : tw::kHostLanguages) {
    if (tw::SameIgnoringAsciiCase(given, std::u16string_view(language.code))) return language.id;
  }
  return 0;
}

namespace {
// `tidewire-host languages`: the code and Windows language identifier of each host
// language, as one JSON object ({"EN": 1033, ...}), for the release scripts.
int PrintHostLanguages(const std::vector<std::wstring>& args) {
  if (!args.empty()) {
    std::fprintf(stderr, "tidewire-host: languages takes no argument\n");
    return 2;
  }
  JsonWriter out(stdout);
  out.BeginObject();
  for (const tw::HostLanguage& language : tw::kHostLanguages) {
    std::string code;
    for (const char16_t* c = language.code; *c != u'\0'; ++c) code.push_back(static_cast<char>(*c));
    out.Member(code.c_str(), static_cast<unsigned>(language.id));
  }
  out.EndObject();
  return 0;
}

RegisterCommand g_languages_command(
    {L"languages",
     "languages   (each host language's code and Windows language identifier, as JSON)",
     PrintHostLanguages});
}  // namespace

int RunAsHostOfLanguage(unsigned language_id, const std::wstring& library_path,
                        const std::vector<std::wstring>& args, const std::wstring& folder) {
  wchar_t self[MAX_PATH * 4] = {};
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
  if (n == 0 || n >= MAX_PATH * 4) {
    std::fprintf(stderr, "%s: cannot find this program's own file\n", Program().name);
    return 2;
  }
  // By default the copy lies beside this program, so that the host's folder (which the
  // library searches for its files) and the surface library beside it are the same.
  std::wstring name = self;
  name.erase(0, FolderOf(name).size() + 1);
  if (name.size() > 4) name.resize(name.size() - 4);  // without ".exe"
  const std::wstring copy = (folder.empty() ? FolderOf(self) : folder) + L"\\" + name + L"." +
                            std::to_wstring(language_id) + L"." +
                            std::to_wstring(GetCurrentProcessId()) + L".exe";
  if (!CopyFileW(self, copy.c_str(), FALSE) ||
      !WriteLanguageString(copy, language_id, std::to_wstring(language_id))) {
    std::fprintf(stderr,
                 "%s: cannot make a host of language %u from this program (%s), error %lu\n",
                 Program().name, language_id, Utf8(copy).c_str(), GetLastError());
    DeleteFileW(copy.c_str());
    return 2;
  }
  std::wstring command = Quoted(copy) + L" --library " + Quoted(library_path);
  for (const std::wstring& a : args) command += L" " + Quoted(a);
  std::fflush(stdout);
  std::fflush(stderr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  DWORD status = 2;
  if (CreateProcessW(copy.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                     &startup, &process)) {
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  } else {
    std::fprintf(stderr, "%s: cannot start %s, error %lu\n", Program().name, Utf8(copy).c_str(),
                 GetLastError());
  }
  // The program file may stay locked for a moment after its process ends.
  for (int attempt = 0; attempt < 50 && !DeleteFileW(copy.c_str()); ++attempt) Sleep(100);
  return static_cast<int>(status);
}

}  // namespace standin
