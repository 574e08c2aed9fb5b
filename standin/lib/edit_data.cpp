#include "edit_data.h"

#include <cstdio>
#include <cstdlib>

#include <map>

namespace standin {

namespace {
std::map<const void*, size_t>& EditDataSizes() {
  static std::map<const void*, size_t> sizes;
  return sizes;
}
}  // namespace

void* NewEditData(size_t size) {
  void* block = std::calloc(size ? size : 1, 1);
  if (block == nullptr) {
    std::fprintf(stderr, "host stand-in: out of memory for %u bytes of edit data\n",
                 static_cast<unsigned>(size));
    std::abort();
  }
  EditDataSizes()[block] = size;
  return block;
}

size_t EditDataSize(const void* block) {
  auto it = EditDataSizes().find(block);
  return it == EditDataSizes().end() ? 0 : it->second;
}

void FreeEditData(void* block) {
  EditDataSizes().erase(block);
  std::free(block);
}

}  // namespace standin
