/*
 * Copies UTF-16 text into space requested from the host through the run block.
 */
#include <cstring>

#include "runtime/run_block.h"
#include "runtime/run_object.h"

namespace tw {

char16_t* RuntimeServices::CopyToHostString(const char16_t* text) const {
  const size_t length = std::char_traits<char16_t>::length(text);
  // Counted in bytes with the terminator: two characters ask for 6.
  const uint32_t size = static_cast<uint32_t>((length + 1) * sizeof(char16_t));
  auto* space = reinterpret_cast<char16_t*>(
      static_cast<uintptr_t>(CallRuntime(run_block, kRfStringSpace, 0, size)));
  if (space != nullptr) std::memcpy(space, text, size);
  return space;
}

}  // namespace tw
