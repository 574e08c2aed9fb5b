// Structure parity: a translated description document against the document it was
// translated from.
//
// A translation may change texts a user reads (About texts, menu texts, ACE and
// parameter titles, property titles, help lines, default and item texts) and the
// language object's name. Everything else must be exactly as in the reference: the
// members and their order, array lengths, type keywords, numbers, truth values,
// the expression names users type, and the placeholders %0 to %9 and %o of every text.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace standin {

struct ParityDifference {
  std::string where;  // the place in the translated document, e.g. Français > Actions[2] > Title
  std::string what;   // what differs, in words
};

struct ParityResult {
  std::string failure;  // a document could not be read or parsed; no comparison was made
  bool reference_fault =
      false;  // that document is the reference (missing, empty, unreadable, broken)
  std::vector<ParityDifference> differences;
  bool Same() const { return failure.empty() && differences.empty(); }
};

// The host's ACE text exports write into buffers of this many wide characters, the
// terminator included; every text a user reads must fit.
inline constexpr size_t kHostTextCapacity = 260;

// Compares two documents given as their bytes (UTF-8, comments allowed).
ParityResult CompareStructure(const std::string& translation, const std::string& reference);

// The same for two files (paths as this program sees them).
ParityResult CompareStructureOfFiles(const std::wstring& translation,
                                     const std::wstring& reference);

// One line per difference, "FILE: WHERE: WHAT", then a one-line summary; a reference
// that could not be used is named as such.
void PrintParityResult(FILE* out, const std::wstring& translation, const std::wstring& reference,
                       const ParityResult& result);

}  // namespace standin
