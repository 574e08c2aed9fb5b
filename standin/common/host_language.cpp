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
// the language `language_id`, as a host of that language carries it. On failure
// `error` holds the system's error code (often none: the resource writer may fail
// without one).
bool WriteLanguageString(const std::wstring& path, unsigned language_id, const std::wstring& text,
                         DWORD* error) {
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
  SetLastError(ERROR_SUCCESS);
  HANDLE update = BeginUpdateResourceW(path.c_str(), FALSE);
  if (update == nullptr) {
    *error = GetLastError();
    return false;
  }
  const bool written =
      UpdateResourceW(update, RT_STRING, MAKEINTRESOURCEW(tw::kHostLanguageString / 16 + 1),
                      static_cast<WORD>(language_id), block.data(),
                      static_cast<DWORD>(block.size() * sizeof(WORD)));
  *error = written ? ERROR_SUCCESS : GetLastError();
  const bool ended = EndUpdateResourceW(update, !written);
  if (written && !ended) *error = GetLastError();
  return ended && written;
}

// Why the resource writer failed on a program of `size` bytes at `copy`. It works on a
// whole copy of the program in the temporary folder and often gives no error code when
// that folder (or the copy's own) has no room for it: the room is measured then.
std::string WhyResourcesNotWritten(const std::wstring& copy, size_t size, DWORD error) {
  if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) {
    return "the system's resource writer could not finish it: the disk is full";
  }
  // Room for the program's bytes and a little more for what the writer adds.
  const unsigned long long needed = size + (64u << 10);
  for (const std::wstring& folder : {TemporaryFolderPath(), FolderOf(copy)}) {
    unsigned long long free = 0;
    if (!folder.empty() && FreeBytes(folder, &free) && free < needed) {
      return "the disk is full: the system's resource writer needs room for a copy of the "
             "program (" +
             std::to_string(size) + " bytes) in " + Utf8(folder) + ", which has " +
             std::to_string(free) +
             " bytes free; make room there, or set TEMP and TMP to a "
             "folder with room";
    }
  }
  return "the system's resource writer could not finish it (" +
         (error == ERROR_SUCCESS ? std::string("it gave no reason") : SystemErrorText(error)) + ")";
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
  // The copy is written to its end (every byte, flushed, its size read back), so that
  // a full disk is named as such and never leaves a program cut short to be started.
  std::string program, why;
  DWORD error = ERROR_SUCCESS;
  if (!ReadBytes(self, &program)) {
    why = "this program's file cannot be read (" + SystemErrorText(GetLastError()) + ")";
  } else if (!SaveFileChecked(copy, program, &why)) {
    // why says which file could not be written and how far it came.
  } else if (!WriteLanguageString(copy, language_id, std::to_wstring(language_id), &error)) {
    why = WhyResourcesNotWritten(copy, program.size(), error);
  }
  if (!why.empty()) {
    std::fprintf(stderr, "%s: cannot make a host of language %u from this program (%s): %s\n",
                 Program().name, language_id, Utf8(copy).c_str(), why.c_str());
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
    std::fprintf(stderr, "%s: cannot start %s (%s)\n", Program().name, Utf8(copy).c_str(),
                 SystemErrorText(GetLastError()).c_str());
  }
  // The program file may stay locked for a moment after its process ends.
  for (int attempt = 0; attempt < 50 && !DeleteFileW(copy.c_str()); ++attempt) Sleep(100);
  return static_cast<int>(status);
}

}  // namespace standin
