// Edit data the host owns: blocks the stand-in makes, sizes and frees as the host does.
#pragma once

#include <cstddef>

namespace standin {

// A zero-filled edit-data block of `size` bytes (the first 20 are the host's header).
void* NewEditData(size_t size);
// The size of a block made by NewEditData or by a resize through the general function.
size_t EditDataSize(const void* block);
void FreeEditData(void* block);

}  // namespace standin
