// What the programs built from the stand-in's commands (tidewire-host, and the package's
// tidewire-check) are made of: a command (`tidewire-host NAME ARGS...`, one file of
// commands/ each, a few in reports/ beside the view they change), a section of the
// editor's report that `show` prints (reports/), the session they run in, and each
// program's identity (host_program.cpp, tool/program.cpp).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "capture.h"
#include "edit_data.h"
#include "files.h"
#include "library.h"
#include "services_block.h"
#include "json_writer.h"

namespace standin {

// A library loaded and initialised the way the editor does it.
struct Session {
  Library& library;
  HostServicesBlock& host;
  // The developer's view as well (show --details): records, type codes, run infos,
  // the edit data and the debugger output. Otherwise only what the editor shows.
  bool details = false;
  // Set by a section that could not do its work for want of a usable temporary folder
  // (its pictures have no room there): show then ends with that status and says why.
  int status = 0;
  std::string failure;
};

// One section of the report that `tidewire-host show` prints; sections run in
// ascending `order`. `print` writes the text form; `json` writes the same content as
// members of the one JSON object of `show --json` (none for a section that has no
// content of its own there).
struct ReportSection {
  int order;
  const char* title;
  void (*print)(Session& session);
  void (*json)(Session& session, JsonWriter& out) = nullptr;
  bool details_only = false;  // in the text form only with --details
};

// A subcommand: `tidewire-host NAME ARGS...`.
struct Command {
  const wchar_t* name;
  const char* usage;
  int (*run)(const std::vector<std::wstring>& args);
};

// What sets this program apart from the other one built from the same commands.
struct ProgramIdentity {
  const char* name;                // in usage lines and messages
  const char* default_library;     // the library loaded when none is named, in words
  std::wstring (*library_path)();  // that library
  // A host of another language is a copy of this program made beside it (where the
  // surface library is); otherwise it is made in a temporary folder of its own.
  bool host_copy_beside_program;
  // Before anything is printed, or null: takes the options it handles out of the
  // arguments and returns how many are left.
  int (*start)(int argc, wchar_t** argv);
  // After everything is printed, or null: ends both standard streams, reports on
  // standard error what could not be written and returns false when anything was not.
  bool (*finish)();
  const char* usage_notes;  // more of the usage text, or null
};

// The exit status of a program whose output could not be written in full (a full disk,
// a closed pipe): whatever the command found, the user did not get all of it.
constexpr int kOutputNotWritten = 6;
const ProgramIdentity& Program();

std::vector<ReportSection>& ReportSections();
std::vector<Command>& Commands();

struct RegisterSection {
  explicit RegisterSection(ReportSection s) { ReportSections().push_back(s); }
};
struct RegisterCommand {
  explicit RegisterCommand(Command c) { Commands().push_back(c); }
};

// Prints the messages and (with `debugger_output`) the debugger output the library
// produced since the last call, indented, and clears them.
void PrintCaptures(FILE* out, bool debugger_output = true);

}  // namespace standin
