// tidewire-host's identity: the stand-in beside the freshly built library.
#include "commands.h"
#include "tool/console.h"

namespace standin {

const ProgramIdentity& Program() {
  static const ProgramIdentity identity{
      "tidewire-host",       "the one beside this program", BuiltLibraryPath, true,
      tool::StartUtf8Output, tool::FinishConsoleOutput,     nullptr};
  return identity;
}

}  // namespace standin
