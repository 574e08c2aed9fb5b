// tidewire-host check FILE [--language NAME] [--against REFERENCE] [--details]: what the
// library would say about a description document, before a user puts it beside the
// library, and for a translation, whether its structure is the reference's.
#include <cstdio>

#include "checker.h"
#include "commands.h"
#include "parity.h"

namespace standin {
namespace {

void Usage() {
  std::fprintf(stderr, "usage: %s check FILE [--language NAME] [--against REFERENCE] [--details]\n",
               Program().name);
}

// Reads the arguments left to right, so options may stand before or after FILE and a repeated
// option keeps its last value. A wrong command line returns 2, the same status the help text gives
// a document that would not load; otherwise the status comes from PrintVerdict.
int Check(const std::vector<std::wstring>& args) {
  std::wstring file, language, reference;
  bool details = false;
  for (size_t i = 0; i < args.size(); ++i) {
    // The next argument is taken whatever it holds: "--language --details" sets the language to
    // "--details" and leaves details off.
    if (args[i] == L"--language" && i + 1 < args.size()) {
      language = args[++i];
    } else if (args[i] == L"--against" && i + 1 < args.size() && !args[i + 1].empty()) {
      // Never empty here, so an empty reference can stand below for "no comparison asked for".
      reference = args[++i];
    } else if (args[i] == L"--details") {
      details = true;
    } else if (args[i] == L"--language" || args[i] == L"--against") {
      // Reached when the option is the last argument, or when --against is followed by an empty
      // one.
      std::fprintf(stderr, "%s check: %s needs a value\n", Program().name, Utf8(args[i]).c_str());
      Usage();
      return 2;
    } else if (args[i].rfind(L"--", 0) == 0) {
      std::fprintf(stderr, "%s check: unknown option %s\n", Program().name, Utf8(args[i]).c_str());
      Usage();
      return 2;
    } else if (!file.empty() || args[i].empty()) {
      // A second FILE or an empty argument.
      Usage();
      return 2;
    } else {
      file = args[i];
    }
  }
  if (file.empty()) {
    Usage();
    return 2;
  }
  const CheckResult result = CheckDocument(file, language);
  PrintCheckResult(stdout, file, result, details);
  // A document with a failure is not compared; the null parity tells PrintVerdict that no
  // comparison was made.
  if (reference.empty() || !result.failure.empty())
    return PrintVerdict(stdout, file, result, nullptr);
  std::printf("\n");
  const ParityResult parity = CompareStructureOfFiles(file, reference);
  PrintParityResult(stdout, file, reference, parity);
  return PrintVerdict(stdout, file, result, &parity, reference);
}

// The statuses listed here are the ones PrintVerdict hands back through Check, so both must change
// together.
RegisterCommand g_check_command(
    {L"check",
     "check FILE [--language NAME] [--against REFERENCE] [--details]\n"
     "           (a description document as the library reads it: exit status 0\n"
     "           clean, 1 loads with warnings, 2 would not load; with --against, a\n"
     "           translation compared with the document it was translated from:\n"
     "           3 when its structure differs, 5 when the reference cannot be\n"
     "           read or does not parse; --details adds the debugger output)",
     Check});

}  // namespace
}  // namespace standin
