// tidewire-check, the document checker of the release package. It lies in the
// package's Tools\Tidewire\ folder, where the host never looks, and loads the library
// of the package it came from: Extensions\Unicode\Tidewire.mfx, two folders up from
// itself. It carries the stand-in's check, check-android and show commands, without
// the surface library (a file of the host's own name) and without the build commands,
// which change files (check-android only reads the build script).
#include <windows.h>

#include "commands.h"
#include "console.h"

namespace standin {
namespace {

std::wstring PackageLibraryPath() {
  wchar_t self[MAX_PATH * 4] = {};
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
  if (n == 0 || n >= MAX_PATH * 4) return L"Tidewire.mfx";
  // ...\Tools\Tidewire\tidewire-check.exe -> ...\Extensions\Unicode\Tidewire.mfx
  const std::wstring package = FolderOf(FolderOf(FolderOf(self)));
  return (package.empty() ? std::wstring(L".") : package) + L"\\Extensions\\Unicode\\Tidewire.mfx";
}

constexpr char kUsageNotes[] =
    "To a console the output is written as the console shows it, whatever its code page.\n"
    "Redirected to a file or a pipe, it is written in the console's output code page (what\n"
    "chcp sets), as the system's commands read it; characters that code page cannot show\n"
    "are written as \"?\" and counted on standard error. --utf8 writes redirected output in\n"
    "UTF-8; with no console at all it is UTF-8.\n";

}  // namespace

const ProgramIdentity& Program() {
  static const ProgramIdentity identity{"tidewire-check",
                                        "the package's Extensions\\Unicode\\Tidewire.mfx",
                                        PackageLibraryPath,
                                        false,
                                        tool::StartConsoleOutput,
                                        tool::FinishConsoleOutput,
                                        kUsageNotes};
  return identity;
}

}  // namespace standin
