// Playing a host that runs in another language (tidewire-host --host-language FR).
#pragma once

#include <string>
#include <vector>

namespace standin {

// The Windows language identifier the host's string resource 720 holds for a language
// code given on the command line (EN, FR or JP, any letter case); 0 for any other.
unsigned HostLanguageId(const std::wstring& code);

// Runs this program again as a host of language `language_id`: a copy of the program
// whose string resource 720 holds that number, which is where the library reads the
// host's language from, with `args` and `--library library_path`. The copy is made in
// `folder`, or beside this program when `folder` is empty. Returns the copy's exit
// status, or 2 with a message when the copy cannot be made or run.
int RunAsHostOfLanguage(unsigned language_id, const std::wstring& library_path,
                        const std::vector<std::wstring>& args,
                        const std::wstring& folder = std::wstring());

}  // namespace standin
