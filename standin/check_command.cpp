// tidewire-host check FILE [--language NAME] [--against REFERENCE]: what the library
// would say about a description document, before a user puts it beside the library,
// and for a translation, whether its structure is the reference's.
#include <cstdio>

#include "checker.h"
#include "commands.h"
#include "parity.h"

namespace standin {
namespace {

void Usage() {
  std::fprintf(stderr, "usage: %s check FILE [--language NAME] [--against REFERENCE]\n", Program().name);
}

int Check(const std::vector<std::wstring>& args) {
  std::wstring file, language, reference;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == L"--language" && i + 1 < args.size()) {
      language = args[++i];
    } else if (args[i] == L"--against" && i + 1 < args.size() && !args[i + 1].empty()) {
      reference = args[++i];
    } else if (args[i] == L"--language" || args[i] == L"--against" || !file.empty() || args[i].empty()) {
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
  PrintCheckResult(stdout, file, result);
  if (reference.empty()) return result.verdict;
  const ParityResult parity = CompareStructureOfFiles(file, reference);
  PrintParityResult(stdout, file, reference, parity);
  if (result.verdict == kWouldNotLoad) return result.verdict;
  return parity.Same() ? result.verdict : 3;
}

RegisterCommand g_check_command({L"check",
                       "check FILE [--language NAME] [--against REFERENCE]\n"
                       "           (a description document as the library reads it: exit status 0\n"
                       "           clean, 1 loads with warnings, 2 would not load; with --against, a\n"
                       "           translation compared with the document it was translated from:\n"
                       "           3 when its structure differs)",
                       Check});

}  // namespace
}  // namespace standin
