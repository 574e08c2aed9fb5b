// Output of the package's checker: texts are UTF-8 inside the program. Written to a
// console, they go through the console's wide-character output, so that every text
// (Japanese included) shows whatever the console's code page; redirected to a file or
// a pipe, they stay UTF-8 bytes.
#pragma once

namespace standin::tool {

// Relays standard output and standard error to the console when they are one; does
// nothing for a stream that is redirected.
void StartConsoleOutput();

// Hands on what is still on its way and stops the relay.
void FinishConsoleOutput();

}  // namespace standin::tool
