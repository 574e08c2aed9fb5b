// Checking a user's description document the way the library itself reads it.
//
// A private copy of Tidewire.mfx is loaded from a temporary folder with the document
// beside it (and, for a chosen language, a Mosskit.ini naming it); Initialize builds
// the object from it, and every export that reads the document is called once, the
// way the editor and the run time call them. Every message box and debugger-output
// line the library produces is collected, nothing is shown, and the user's file is
// only read. Each message is then placed: line and offset for a document that does
// not parse, the action, condition, expression or property it is about otherwise.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host.h"

namespace standin {

struct Finding {
  std::string stage;     // the export that was being called, e.g. "Initialize"
  bool is_message;       // a message box; otherwise a debugger-output line
  std::wstring caption;  // message boxes only
  std::wstring text;     // the message, or the debugger-output line
  UINT style = 0;
  std::string where;     // what in the document it is about
};

enum CheckVerdict { kClean = 0, kLoadsWithWarnings = 1, kWouldNotLoad = 2 };

struct CheckResult {
  CheckVerdict verdict = kClean;
  std::string failure;                // the check itself could not run (file unreadable...)
  bool loaded = false;                // Initialize returned 0
  std::string language;               // the language object the library reads, when known
  std::string language_reason;        // why that one
  std::vector<std::string> notes;     // the checker's own warnings, not the library's
  std::vector<Finding> findings;      // in the order the library produced them
  int warnings = 0;                   // message boxes, assertion reports and notes

  std::vector<const Finding*> Messages() const;
};

// Checks `document` (a path as this program sees it). `language`, when not empty, is
// the name of a language object, written into Mosskit.ini beside the library copy.
CheckResult CheckDocument(const std::wstring& document, const std::wstring& language,
                          const std::wstring& library = BuiltLibraryPath());

// The report a person reads: each message with where it points, the debugger output,
// then a one-line verdict.
void PrintCheckResult(FILE* out, const std::wstring& document, const CheckResult& result);

}  // namespace standin
