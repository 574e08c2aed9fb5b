#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "description/parse.h"
#include "description/strip_comments.h"

namespace tw {

namespace {
// json-parser cannot recover from an allocation that fails in its second pass: its
// clean-up then walks arrays, objects and texts whose memory was never allocated.
// So it gets an allocator that never answers null: a failed allocation ends the
// parse with std::bad_alloc (json.c is compiled with exceptions enabled for this), and
// every block the parse made so far is released here. json-parser frees nothing while
// a parse is going well, so the blocks recorded are exactly those it holds. The blocks
// come from malloc and calloc as its own allocator's do, so json_value_free releases
// the tree.
void* AllocateOrThrow(size_t size, int zero, void* user_data) {
  void* block = zero ? std::calloc(1, size) : std::malloc(size);
  if (block == nullptr) throw std::bad_alloc();
  try {
    static_cast<std::vector<void*>*>(user_data)->push_back(block);
  } catch (...) {
    std::free(block);
    throw;
  }
  return block;
}

void Release(void* block, void*) { std::free(block); }
}  // namespace

json_value* ParseDescription(const char* text, size_t length, std::string* error) {
  std::string stripped;
  if (!StripComments(text, length, &stripped, error)) return nullptr;
  std::vector<void*> made;
  json_settings settings;
  std::memset(&settings, 0, sizeof settings);
  settings.mem_alloc = &AllocateOrThrow;
  settings.mem_free = &Release;
  settings.user_data = &made;
  char parser_error[json_error_max] = {};
  json_value* root = nullptr;
  try {
    root = json_parse_ex(&settings, stripped.c_str(), stripped.size(), parser_error);
  } catch (const std::bad_alloc&) {
    for (void* block : made) std::free(block);
    throw;
  }
  if (root == nullptr) {
    parser_error[json_error_max - 1] = '\0';
    *error = parser_error[0] != '\0' ? parser_error : "Unknown error";
  }
  return root;
}

}  // namespace tw
