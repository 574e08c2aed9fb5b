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

#include "capture.h"
#include "library.h"
#include "menu_check.h"
#include "parity.h"

namespace standin {

struct Finding {
  std::string stage;     // the export that was being called, e.g. "Initialize"
  bool is_message;       // a message box; otherwise a debugger-output line
  std::wstring caption;  // message boxes only
  std::wstring text;     // the message, or the debugger-output line
  UINT style = 0;
  std::string where;   // what in the document it is about
  std::string advice;  // what to do about it, where the checker knows more than the message
};

enum CheckVerdict { kClean = 0, kLoadsWithWarnings = 1, kWouldNotLoad = 2 };

struct CheckResult {
  CheckVerdict verdict = kClean;
  std::string failure;             // the check itself could not run (file unreadable...)
  bool loaded = false;             // Initialize returned 0
  std::string language;            // the language object the library reads, when known
  std::string language_reason;     // why that one
  std::vector<std::string> notes;  // the checker's own warnings about the check
  std::vector<DocumentWarning> document_warnings;  // the checker's own, about the document
  std::vector<Finding> findings;                   // in the order the library produced them
  int warnings = 0;  // message boxes, assertion reports and both kinds of warnings

  std::vector<const Finding*> Messages() const;
};

// Checks `document` (a path as this program sees it). `language`, when not empty, is
// the name of a language object, written into Mosskit.ini beside the library copy.
CheckResult CheckDocument(const std::wstring& document, const std::wstring& language,
                          const std::wstring& library = BuiltLibraryPath());

// The report a person reads: each message with where it points and the checker's own
// warnings; with `details`, the debugger output too. No verdict: PrintVerdict gives it.
void PrintCheckResult(FILE* out, const std::wstring& document, const CheckResult& result,
                      bool details = false);

// The one verdict of a check, printed last: the load, and with `parity` (the
// comparison with --against) the comparison too. Returns the exit status: 0 clean,
// 1 loads with warnings, 2 would not load, 3 the structure differs from the
// reference's, 5 the reference cannot be read or does not parse.
int PrintVerdict(FILE* out, const std::wstring& document, const CheckResult& result,
                 const ParityResult* parity, const std::wstring& reference = L"");

}  // namespace standin
