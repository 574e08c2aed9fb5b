// Output of the package's checker (and of the host stand-in): texts are UTF-8 inside
// the program. Each standard
// stream is relayed by a thread of its own, which writes it where it goes:
//  - to a console, as wide characters, so that every text (Japanese included) shows
//    whatever the console's code page;
//  - redirected to a file or a pipe, in the output code page of the console the
//    checker was started from (what `chcp` sets), the way the system's own commands
//    and PowerShell read a program's output; characters that code page has no form for
//    are written as "?" and counted, and the count is reported on standard error;
//  - redirected with --utf8, or with no console at all, as the UTF-8 bytes they are.
// Every write is checked to its end, so a full disk or a closed pipe is reported.
#pragma once

namespace standin::tool {

// Takes --utf8 out of the arguments (wherever it stands) and starts the relays. Returns
// the number of arguments left. A host of another language started by this program
// inherits the choice.
int StartConsoleOutput(int argc, wchar_t** argv);

// For the host stand-in, whose output other programs read: the same relays, with
// redirected output always in UTF-8 and no option taken.
int StartUtf8Output(int argc, wchar_t** argv);

// Hands on what is still on its way, stops the relays and closes both streams. Reports
// on standard error what could not be written, and the characters written as "?".
// Returns false when some of the output did not reach its destination.
bool FinishConsoleOutput();

}  // namespace standin::tool
