// tidewire-host's identity: the stand-in beside the freshly built library.
#include "commands.h"

namespace standin {

const ProgramIdentity& Program() {
  static const ProgramIdentity identity{"tidewire-host", "the one beside this program", BuiltLibraryPath,
                                        true, nullptr, nullptr, nullptr};
  return identity;
}

}  // namespace standin
