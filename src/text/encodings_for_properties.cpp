/*
 * Converts whole strings through UTF-16, tracing as it goes. The public functions only choose a
 * code page and a trace heading; the shared template measures the result, allocates it, converts
 * into it and writes the trace. Overloads picked by string type let that one template serve both
 * directions. Failures are reported to the debugger output and give an empty string.
 */
#include "text/encodings_for_properties.h"

#include <cstring>
#include <string>

#include "host/platform.h"

namespace tw {

namespace {

// The file name relative to the source tree, so that reports do not carry the build
// machine's folders.
const char* SourceName(const char* file) {
  const char* name = file;
  // The scan runs to the end, so the last "src/" wins: "C:/src/app/src/text/a.cpp" becomes
  // "text/a.cpp". A path without one is kept whole.
  for (const char* p = file; *p != '\0'; ++p) {
    if (std::strncmp(p, "src/", 4) == 0 || std::strncmp(p, "src\\", 4) == 0) name = p + 4;
  }
  return name;
}

// Writes one assertion report to the debugger output; the caller goes on afterwards.
void ReportAssertion(const char* condition, const char* message, const char* file, int line) {
  std::string report = SourceName(file);
  report.append("(").append(std::to_string(line)).append("): Assertion failed: ");
  report.append(condition).append(": ").append(message).append("\n");
  Sys().debug_output_a(report.c_str());
}

// A macro, so that the condition's text and the line number are those of the place of use; the
// do/while makes it one statement, usable under an unbraced if.
#define TW_TRACE_ASSERT(condition, message)                                     \
  do {                                                                          \
    if (!(condition)) ReportAssertion(#condition, message, __FILE__, __LINE__); \
  } while (false)

void Piece(const std::string& text) { Sys().debug_output_a(text.c_str()); }
void Piece(const std::u16string& text) { Sys().debug_output_w(text.c_str()); }

int Measure(unsigned code_page, const std::string& in) {
  return Sys().multibyte_to_wide(code_page, in.data(), static_cast<int>(in.size()), nullptr, 0);
}
int Measure(unsigned code_page, const std::u16string& in) {
  return Sys().wide_to_multibyte(code_page, in.data(), static_cast<int>(in.size()), nullptr, 0);
}
int Convert(unsigned code_page, const std::string& in, std::u16string* out) {
  return Sys().multibyte_to_wide(code_page, in.data(), static_cast<int>(in.size()), out->data(),
                                 static_cast<int>(out->size()));
}
int Convert(unsigned code_page, const std::u16string& in, std::string* out) {
  return Sys().wide_to_multibyte(code_page, in.data(), static_cast<int>(in.size()), out->data(),
                                 static_cast<int>(out->size()));
}

// The common steps of the three basic conversions.
template <typename Out, typename In>
Out Traced(unsigned code_page, const char* head, In input) {
  // Windows rejects a length of 0, so empty input returns here, untraced; the back() call on the
  // input below relies on this too.
  if (input.empty()) return Out();

  int length = Measure(code_page, input);
  TW_TRACE_ASSERT(length > 0,
                  "Failed to convert between string encodings, input string is broken.");
  // Lengths are passed explicitly, so no terminator is counted: the UTF-8 bytes C3 A9 measure as
  // one wide unit. A failed measurement leaves the output empty, which skips the conversion but
  // not the trace.
  Out output(length > 0 ? static_cast<size_t>(length) : 0, typename Out::value_type(0));

  bool converted = true;
  if (!output.empty()) {
    length = Convert(code_page, input, &output);
    TW_TRACE_ASSERT(length > 0, "Failed to convert between string encodings.");
    converted = length > 0;
  }

  Piece(std::string(head));
  Piece(input);
  Piece(std::string("] to ["));
  Piece(output);
  Piece(std::string("]\n"));

  TW_TRACE_ASSERT(input.back() != 0, "Input ends with null.");
  // back() needs a non-empty string, and the output is empty when measuring failed.
  if (!output.empty()) TW_TRACE_ASSERT(output.back() != 0, "Output ends with null.");

  // A conversion that failed after measuring leaves only zeros behind; those would
  // read as a text of the wrong length, so nothing is given instead.
  if (!converted) output.clear();
  return output;
}

}  // namespace

std::u16string ConvertAnsiToWide(std::string input) {
  return Traced<std::u16string>(kCodePageAnsi, "Converted ANSI To Wide: [", std::move(input));
}

std::u16string ConvertUtf8ToWide(std::string input) {
  return Traced<std::u16string>(kCodePageUtf8, "Converted UTF8 To Wide: [", std::move(input));
}

std::string ConvertWideToUtf8(std::u16string input) {
  return Traced<std::string>(kCodePageUtf8, "Converted Wide To UTF8: [", std::move(input));
}

// Windows converts only to or from UTF-16, hence two steps. If the first gives nothing, the second
// returns at once without a trace.
std::string ConvertAnsiToUtf8(std::string input) {
  return ConvertWideToUtf8(ConvertAnsiToWide(std::move(input)));
}

std::string ConvertTextToUtf8(std::u16string input) {
  std::u16string copy = input;
  return ConvertWideToUtf8(std::move(copy));
}

std::u16string ConvertUtf8ToText(std::string input, bool* all_kept) {
  if (all_kept != nullptr) *all_kept = true;
  return ConvertUtf8ToWide(std::move(input));
}

}  // namespace tw
