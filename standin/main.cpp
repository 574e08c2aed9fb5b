// tidewire-host: a stand-in for the host application. Loads Tidewire.mfx the way the
// host does and prints what the editor would show, or runs the build preparation on a
// project folder. The package's document checker is built from the same commands.
//
// This file is the program's frame, the same in both programs: the usage text, the
// options before the command, `show` (the report sections of reports/, in their order,
// as text or as one JSON document) and the dispatch to a command of commands/. Each
// section and command registers itself from its own file (commands.h).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "capture.h"
#include "files.h"
#include "library.h"
#include "services_block.h"
#include "host_language.h"

namespace standin {

// Turns the command line into one run: a pass as a host of another language, the show report, or a
// registered command. Sections and commands sit in two lists held by function-local statics, which
// are built on first call, so constructors of globals in other files can use them in whatever
// order these run. Main settles the options first, then picks the branch; Show loads the library,
// sorts the sections and lets each one write its part. Messages and debugger lines pile up in a
// shared capture store, which is emptied between sections so that each is credited with its own.
std::vector<ReportSection>& ReportSections() {
  static std::vector<ReportSection> sections;
  return sections;
}

std::vector<Command>& Commands() {
  static std::vector<Command> commands;
  return commands;
}

void PrintCaptures(FILE* out, bool debugger_output) {
  for (const Message& m : Messages()) {
    std::fprintf(out, "  [message box] %s | %s | style 0x%X\n", Utf8(m.caption).c_str(),
                 Utf8(m.text).c_str(), m.style);
  }
  for (const std::string& line : DebugOutput()) {
    if (debugger_output) std::fprintf(out, "  [debugger] %s\n", line.c_str());
  }
  ClearCaptures();
}

namespace {
void Usage() {
  const char* name = Program().name;
  std::printf("usage: %s [--library PATH] [--host-language EN|FR|JP] [show [--json | --details]]\n",
              name);
  for (const Command& c : Commands()) std::printf("       %s %s\n", name, c.usage);
  std::printf(
      "\nWith no command, shows what the editor would show of the object; show --json\n"
      "gives the same as one JSON document for other tools, with its records; show\n"
      "--details adds the records, type codes, run infos, edit data and debugger output.\n"
      "--library PATH loads that Tidewire.mfx instead of %s.\n"
      "--host-language FR (or JP, EN) plays a host of that language: the library then\n"
      "reads Tidewire.FR.json (Tidewire.JP.json, Tidewire.EN.json) where it finds one.\n"
      "\nExit status: 0 clean, 1 warnings (or a command that could not finish its work),\n"
      "2 would not load (or a wrong command line, or no private folder or copy can be\n"
      "made in TEMP: missing, not writable or full), 3 structure differs, 4 the library\n"
      "cannot be loaded or is not a Tidewire library, 5 the reference of check --against\n"
      "cannot be read or does not parse.\n",
      Program().default_library);
  if (Program().usage_notes != nullptr) std::printf("%s", Program().usage_notes);
  std::printf(
      "Exit status %d: the output could not be written in full (a full disk, a closed pipe);\n"
      "the reason is given on standard error.\n",
      kOutputNotWritten);
}

// An argument that looks like an option ("-x", "--x").
bool IsOption(const std::wstring& a) { return a.size() > 1 && a[0] == L'-'; }

// The JSON form: the sections' members, then every message and debugger-output line
// with the section during which the library produced it.
void ShowJson(Session& session, const std::vector<ReportSection>& sections) {
  // Sections write their members straight into the one outer object, so captures cannot be written
  // in between; they are held in these two lists until the last section is done.
  JsonWriter out(stdout);
  std::vector<std::pair<const char*, Message>> messages;
  std::vector<std::pair<const char*, std::string>> lines;
  out.BeginObject();
  for (const ReportSection& s : sections) {
    // Clearing first keeps what was captured earlier out of this section. The copies made below
    // must be taken before the next turn clears the store again.
    ClearCaptures();
    if (s.json != nullptr) s.json(session, out);
    for (const Message& m : Messages()) messages.emplace_back(s.title, m);
    for (const std::string& line : DebugOutput()) lines.emplace_back(s.title, line);
  }
  ClearCaptures();
  out.Key("messages").BeginArray();
  for (const auto& [section, m] : messages) {
    out.BeginObject();
    out.Member("section", section);
    out.Member("caption", m.caption);
    out.Member("text", m.text);
    out.Member("style", static_cast<unsigned>(m.style));
    out.EndObject();
  }
  out.EndArray();
  out.Key("debug_output").BeginArray();
  for (const auto& [section, line] : lines) {
    out.BeginObject();
    out.Member("section", section);
    out.Member("line", line);
    out.EndObject();
  }
  out.EndArray();
  out.EndObject();
}

int Show(const std::wstring& library_path, bool json, bool details) {
  const std::wstring folder = FolderOf(library_path);
  const size_t sep = library_path.find_last_of(L"\\/");
  const std::wstring name = sep == std::wstring::npos ? library_path : library_path.substr(sep + 1);
  // Loaded in place, so that its companion files (description, Mosskit.ini) count.
  Library library(folder.empty() ? std::wstring(L".") : folder, name, library_path);
  HostServicesBlock host;
  Session session{library, host, details};
  std::vector<ReportSection> sections = ReportSections();
  std::stable_sort(
      sections.begin(), sections.end(),
      [](const ReportSection& a, const ReportSection& b) { return a.order < b.order; });
  if (json) {
    ShowJson(session, sections);
  } else {
    for (const ReportSection& s : sections) {
      if (s.details_only && !details) continue;
      std::printf("== %s ==\n", s.title);
      s.print(session);
      PrintCaptures(stdout, details);
      std::printf("\n");
    }
  }
  if (!session.failure.empty())
    std::fprintf(stderr, "%s: %s\n", Program().name, session.failure.c_str());
  return session.status;
}
}  // namespace
}  // namespace standin

namespace standin {
namespace {
int Main(int argc, wchar_t** argv) {
  std::wstring library_path = Program().library_path();
  std::vector<std::wstring> args;
  std::wstring host_language;
  for (int i = 1; i < argc; ++i) {
    const std::wstring a = argv[i];
    if ((a == L"--library" || a == L"--host-language") &&
        (i + 1 >= argc || argv[i + 1][0] == L'\0')) {
      std::fprintf(stderr, "%s: %s needs a value\n", Program().name, Utf8(a).c_str());
      return 2;
    }
    if (a == L"--library") {
      // The full path, with the system's separators: "Z:/x/Tidewire.mfx" and
      // "Z:\\x\\Tidewire.mfx" are the same file to every command.
      wchar_t full[MAX_PATH * 4];
      const DWORD n = GetFullPathNameW(argv[++i], MAX_PATH * 4, full, nullptr);
      library_path = (n > 0 && n < MAX_PATH * 4) ? std::wstring(full, n) : std::wstring(argv[i]);
    } else if (a == L"--host-language") {
      host_language = argv[++i];
    } else if (a == L"--help" || a == L"-h") {
      Usage();
      return 0;
    } else if (args.empty() && IsOption(a)) {
      // Before the command, only the options above; a command judges its own.
      std::fprintf(stderr, "%s: unknown option %s\n", Program().name, Utf8(a).c_str());
      Usage();
      return 2;
    } else {
      args.push_back(a);
    }
  }
  _wputenv_s(L"TW_MFX", library_path.c_str());  // for every command, not only show
  if (!host_language.empty()) {
    const unsigned id = HostLanguageId(host_language);
    if (id == 0) {
      std::fprintf(stderr, "%s: --host-language takes EN, FR or JP, not %s\n", Program().name,
                   Utf8(host_language).c_str());
      return 2;
    }
    // Made in every case, though only the checker keeps its host there: making a host
    // of another language needs a usable temporary folder too (the system's resource
    // writer works in it), and one that is missing is best named before anything.
    const TempFolder scratch;
    return RunAsHostOfLanguage(
        id, library_path, args,
        Program().host_copy_beside_program ? std::wstring() : scratch.Path());
  }
  if (args.empty() || args[0] == L"show") {
    const bool json = args.size() == 2 && args[1] == L"--json";
    const bool details = args.size() == 2 && args[1] == L"--details";
    if (args.size() == 2 && !json && !details && IsOption(args[1])) {
      std::fprintf(stderr, "%s: unknown option %s for show (it takes --json or --details)\n",
                   Program().name, Utf8(args[1]).c_str());
      return 2;
    }
    if (args.size() > (json || details ? 2u : 1u)) {
      std::fprintf(stderr, "%s: show takes no argument but --json or --details\n", Program().name);
      Usage();
      return 2;
    }
    return Show(library_path, json, details);
  }
  for (const Command& c : Commands()) {
    if (args[0] == c.name) return c.run(std::vector<std::wstring>(args.begin() + 1, args.end()));
  }
  std::fprintf(stderr, "%s: unknown command %s\n", Program().name, Utf8(args[0]).c_str());
  Usage();
  return 2;
}
}  // namespace
}  // namespace standin

int wmain(int argc, wchar_t** argv) {
  const standin::ProgramIdentity& program = standin::Program();
  if (program.start != nullptr) argc = program.start(argc, argv);
  int status;
  try {
    status = standin::Main(argc, argv);
  } catch (const standin::ToolFailure& failure) {
    // Thrown past every object of the command, so its private folders are gone.
    std::fprintf(stderr, "%s: %s\n", program.name, failure.what());
    status = failure.Status();
  }
  // Everything written is seen through to its destination: output that did not arrive
  // (a full disk, a closed pipe) is a failure, whatever the command found.
  const bool written = program.finish == nullptr || program.finish();
  return written ? status : standin::kOutputNotWritten;
}
