// Pieces the fuzz targets share: a host whose edit-data blocks are exactly as large
// as asked (and the only memory the seam reports as readable, so a read past a block
// is refused by the library or caught by AddressSanitizer), and the extension's own
// description document.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "host/host_services.h"

namespace tw::fuzz {

// Version word of a compatible host: build 254 or later, version 2.0.
inline uint32_t TW_STDCALL CompatibleVersion() { return 0x02000000u | 290u; }

class Host {
 public:
  Host() {
    services.version_query = &CompatibleVersion;
    services.general_function = &General;
    current_ = this;
  }
  ~Host() {
    for (auto& [block, size] : sizes_) Release(block);
    current_ = nullptr;
  }
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // A block of exactly `size` bytes (at least one, so that every block has an address
  // of its own) holding `bytes`.
  void* NewBlock(const void* bytes, size_t size) {
    auto* block = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (size != 0) std::memcpy(block, bytes, size);
    sizes_[block] = size;
    fake::AddReadableRegion(block, size);
    return block;
  }
  size_t SizeOf(const void* block) const {
    auto it = sizes_.find(const_cast<void*>(block));
    return it == sizes_.end() ? 0 : it->second;
  }

  HostServices services{};
  bool refuse_resize = false;

 private:
  void Release(void* block) {
    fake::RemoveReadableRegion(block);
    std::free(block);
  }
  // Resizing keeps the first bytes of the old block, as the host does, and gives a new
  // block so that a stale address is caught.
  static uintptr_t TW_STDCALL General(void*, int32_t code, uintptr_t a, uintptr_t b, uintptr_t) {
    Host* host = current_;
    if (code != kGpResizeEditData || host->refuse_resize) return 0;
    auto* old_block = reinterpret_cast<uint8_t*>(a);
    auto it = host->sizes_.find(old_block);
    if (it == host->sizes_.end() || b > (1u << 20)) return 0;
    std::string bytes(reinterpret_cast<const char*>(old_block), std::min<size_t>(it->second, b));
    bytes.resize(b, '\0');
    host->sizes_.erase(it);
    host->Release(old_block);
    return reinterpret_cast<uintptr_t>(host->NewBlock(bytes.data(), bytes.size()));
  }
  static inline Host* current_ = nullptr;
  std::map<void*, size_t> sizes_;
};

// Starts each input with nothing recorded and ends it with the recordings released,
// so that an input frees all it allocated: libFuzzer then has no cause to look for
// leaks after it (and a real leak still stands out).
class InputScope {
 public:
  InputScope() { fake::Reset(); }
  ~InputScope() {
    fake::Reset();
    std::vector<fake::Message>().swap(fake::Messages());
    std::vector<std::string>().swap(fake::DebugLines());
  }
  InputScope(const InputScope&) = delete;
  InputScope& operator=(const InputScope&) = delete;
};

// The extension's own description document, as the library embeds it.
inline const std::string& OwnDocumentText() {
  static const std::string text = [] {
    std::ifstream in(std::string(TW_SOURCE_DIR) + "/resources/Tidewire.json", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }();
  return text;
}

}  // namespace tw::fuzz
