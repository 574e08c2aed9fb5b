// Traced conversions of whole string values between wide text (UTF-16), UTF-8 and
// the system's ANSI code page, used by the property code.
//
// Each conversion takes its input by value (it owns it for the call) and gives a new
// value. Zero units inside a value are content like any other. Every conversion of a
// non-empty input writes one trace of five pieces to the debugger output:
//   "Converted <FROM> To <TO>: [", the input, "] to [", the output, "]\n"
// (each piece ends at its first zero unit). Broken conversions are reported as
// assertion lines on the debugger output, naming the condition, the message and the
// source location; the conversion goes on afterwards.
#pragma once

#include <string>

namespace tw {

// ANSI (active code page) -> wide.
std::u16string ConvertAnsiToWide(std::string input);
// UTF-8 -> wide.
std::u16string ConvertUtf8ToWide(std::string input);
// Wide -> UTF-8.
std::string ConvertWideToUtf8(std::u16string input);
// ANSI -> wide -> UTF-8: two traces.
std::string ConvertAnsiToUtf8(std::string input);
// Host text (wide) -> UTF-8.
std::string ConvertTextToUtf8(std::u16string input);
// UTF-8 -> host text (wide). `all_kept`, when given, is set to true before the
// conversion: wide text can hold every character, so none is ever lost.
std::u16string ConvertUtf8ToText(std::string input, bool* all_kept = nullptr);

}  // namespace tw
