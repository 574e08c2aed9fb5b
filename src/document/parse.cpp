#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "document/parse.h"
#include "document/strip_comments.h"

namespace tw {

namespace {

// The memory of one parsed document. json-parser asks for every value, member list,
// element list and string separately (tens of thousands for a large document); they
// are carved out of a few large blocks instead, which takes less memory (no
// allocator header per piece) and time, and the whole tree goes with one release
// per block. Nothing is given back before the document goes: json-parser frees only
// when a parse fails, and then everything goes.
//
// json-parser cannot recover from an allocation that fails in its second pass: its
// clean-up then walks arrays, objects and texts whose memory was never allocated.
// So the arena never answers null: a block that cannot be had ends the parse with
// std::bad_alloc (json.c is compiled with exceptions enabled for this), and the
// parse releases the arena.
class DocumentArena {
 public:
  DocumentArena() = default;
  DocumentArena(const DocumentArena&) = delete;
  DocumentArena& operator=(const DocumentArena&) = delete;

  // The arena lives at the start of its first block, right before the first piece,
  // which json-parser always gives the root value: so the root leads back to it.
  static DocumentArena* Create() {
    Block* first = NewBlock(kHeaderSize, kBlockSize);
    if (first == nullptr) return nullptr;
    auto* arena = new (first->bytes) DocumentArena();
    arena->blocks_ = first;
    arena->current_ = first;
    first->used = kHeaderSize;
    return arena;
  }
  // Releases every block, the first (which holds the arena itself) included.
  static void Destroy(DocumentArena* arena) {
    Block* block = arena->blocks_;
    while (block != nullptr) {
      Block* next = block->next;
      std::free(block);
      block = next;
    }
  }
  static DocumentArena* Of(json_value* root) {
    return reinterpret_cast<DocumentArena*>(reinterpret_cast<unsigned char*>(root) - kHeaderSize);
  }
  bool IsFirstPiece(const json_value* root) const {
    return reinterpret_cast<const unsigned char*>(root) == blocks_->bytes + kHeaderSize;
  }

  static void* Allocate(size_t size, int zero, void* self) {
    // Values (asked for zeroed) hold 64-bit numbers; lists and strings need no more
    // than pointer alignment.
    const size_t align = zero ? alignof(json_value) : alignof(void*);
    void* piece = static_cast<DocumentArena*>(self)->Take(size, align);
    if (piece == nullptr) throw std::bad_alloc();
    if (zero) std::memset(piece, 0, size);
    return piece;
  }
  static void Release(void*, void*) {}

 private:
  struct Block {
    Block* next;
    size_t size;
    size_t used;
    alignas(alignof(std::max_align_t)) unsigned char bytes[1];
  };
  static constexpr size_t kBlockSize = 64 * 1024;
  // Pieces larger than this get a block of their own, so that little is left unused
  // at the end of the shared blocks.
  static constexpr size_t kLargePiece = kBlockSize / 8;
  static constexpr size_t kHeaderSize =
      (sizeof(DocumentArena*) * 2 + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) *
      alignof(std::max_align_t);

  static Block* NewBlock(size_t size, size_t at_least) {
    const size_t bytes = size > at_least ? size : at_least;
    if (bytes > SIZE_MAX - offsetof(Block, bytes)) return nullptr;
    auto* block = static_cast<Block*>(std::malloc(offsetof(Block, bytes) + bytes));
    if (block == nullptr) return nullptr;
    block->next = nullptr;
    block->size = bytes;
    block->used = 0;
    return block;
  }

  void* Take(size_t size, size_t align) {
    size_t at = (current_->used + align - 1) & ~(align - 1);
    if (at <= current_->size && size <= current_->size - at) {
      current_->used = at + size;
      return current_->bytes + at;
    }
    if (size > kLargePiece) {
      // Its own block, kept behind the current one so that the current one fills on.
      Block* own = NewBlock(size, 0);
      if (own == nullptr) return nullptr;
      own->used = size;
      own->next = current_->next;
      current_->next = own;
      return own->bytes;
    }
    Block* fresh = NewBlock(size, kBlockSize);
    if (fresh == nullptr) return nullptr;
    fresh->next = current_->next;
    current_->next = fresh;
    current_ = fresh;
    fresh->used = size;
    return fresh->bytes;
  }

  Block* blocks_ = nullptr;   // the first block (holding this object), then the rest
  Block* current_ = nullptr;  // the block pieces are taken from
};
static_assert(sizeof(DocumentArena) <= 2 * sizeof(void*));

}  // namespace

json_value* ParseDescription(const char* text, size_t length, std::string* error) {
  // The text without its comments is never longer than the text.
  std::unique_ptr<char[]> stripped(new char[length + 1]);
  const size_t stripped_length = StripCommentsInto(text, length, stripped.get(), error);
  if (stripped_length == kStripFailed) return nullptr;
  stripped[stripped_length] = '\0';

  DocumentArena* arena = DocumentArena::Create();
  if (arena == nullptr) throw std::bad_alloc();
  json_settings settings;
  std::memset(&settings, 0, sizeof settings);
  settings.mem_alloc = &DocumentArena::Allocate;
  settings.mem_free = &DocumentArena::Release;
  settings.user_data = arena;
  char parser_error[json_error_max] = {};
  json_value* root = nullptr;
  try {
    root = json_parse_ex(&settings, stripped.get(), stripped_length, parser_error);
  } catch (const std::bad_alloc&) {
    DocumentArena::Destroy(arena);
    throw;
  }
  if (root == nullptr || !arena->IsFirstPiece(root)) {
    DocumentArena::Destroy(arena);
    parser_error[json_error_max - 1] = '\0';
    *error = root == nullptr && parser_error[0] != '\0' ? parser_error : "Unknown error";
    return nullptr;
  }
  return root;
}

void FreeDescription(json_value* root) {
  if (root != nullptr) DocumentArena::Destroy(DocumentArena::Of(root));
}

}  // namespace tw
