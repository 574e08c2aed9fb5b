// tidewire-host check FILE [--language NAME]: what the library would say about a
// description document, before a user puts it beside the library.
#include <cstdio>

#include "checker.h"
#include "commands.h"

namespace standin {
namespace {

int Check(const std::vector<std::wstring>& args) {
  std::wstring file, language;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == L"--language" && i + 1 < args.size()) {
      language = args[++i];
    } else if (args[i] == L"--language" || !file.empty() || args[i].empty()) {
      std::fprintf(stderr, "usage: tidewire-host check FILE [--language NAME]\n");
      return 2;
    } else {
      file = args[i];
    }
  }
  if (file.empty()) {
    std::fprintf(stderr, "usage: tidewire-host check FILE [--language NAME]\n");
    return 2;
  }
  const CheckResult result = CheckDocument(file, language);
  PrintCheckResult(stdout, file, result);
  return result.verdict;
}

RegisterCommand check({L"check",
                       "check FILE [--language NAME]   (a description document as the library reads "
                       "it:\n           exit status 0 clean, 1 loads with warnings, 2 would not load)",
                       Check});

}  // namespace
}  // namespace standin
