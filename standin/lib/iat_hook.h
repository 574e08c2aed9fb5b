// Replacing a loaded module's imports, so that the host stand-in sees the library's
// message boxes and debugger output without anything being shown.
#pragma once

#include <windows.h>

namespace standin {

// Replaces the import `function` of `imported_dll` (case-insensitive) in `module`'s
// import table with `replacement`. Returns false when the module does not import it.
bool PatchImport(HMODULE module, const char* imported_dll, const char* function, void* replacement);

}  // namespace standin
