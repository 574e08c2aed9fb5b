// A host for native builds of the platform-free code: a compatible version, and a
// general-purpose function that records every call and resizes edit data into new
// blocks of exactly the asked size. Its blocks are the only memory the platform seam
// reports as readable, as if each ended at the end of a committed page, so a read
// past a block is refused by the library or caught by AddressSanitizer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "host/host_services.h"

namespace tw::fake {

struct GeneralCall {
  void* edit_data;
  int32_t code;
  uintptr_t a, b, c;
};

class FakeHost {
 public:
  // A resize beyond this is refused, as a host out of memory would refuse it.
  static constexpr uintptr_t kLargestBlock = 1u << 20;

  FakeHost() {
    services.version_query = &CompatibleVersion;
    services.general_function = &General;
    current_ = this;
  }
  ~FakeHost() {
    for (auto& [block, size] : sizes_) Release(block);
    current_ = nullptr;
  }
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  // A block of exactly `size` bytes (at least one, so that every block has an address
  // of its own) holding `bytes`.
  void* NewBlock(const void* bytes, size_t size) {
    void* block = std::malloc(size ? size : 1);
    if (size != 0) std::memcpy(block, bytes, size);
    sizes_[block] = size;
    AddReadableRegion(block, size);
    return block;
  }
  void* NewBlock(const std::string& bytes) { return NewBlock(bytes.data(), bytes.size()); }

  // The size and the bytes of a block of this host's ("" and 0 for any other).
  size_t SizeOf(const void* block) const {
    auto it = sizes_.find(const_cast<void*>(block));
    return it == sizes_.end() ? 0 : it->second;
  }
  std::string Bytes(const void* block) const {
    return std::string(static_cast<const char*>(block), SizeOf(block));
  }

  HostServices services{};
  std::vector<GeneralCall> calls;
  bool refuse_resize = false;

 private:
  // Build 254 or later, version 2.0.
  static uint32_t TW_STDCALL CompatibleVersion() { return 0x02000000u | 290u; }

  // Resizing keeps the first bytes of the old block, as the host does, and gives a new
  // block so that a stale address is caught.
  static uintptr_t TW_STDCALL General(void* edit_data, int32_t code, uintptr_t a, uintptr_t b,
                                      uintptr_t c) {
    FakeHost* host = current_;
    host->calls.push_back({edit_data, code, a, b, c});
    if (code != kGpResizeEditData || host->refuse_resize) return 0;
    auto* old_block = reinterpret_cast<void*>(a);
    auto it = host->sizes_.find(old_block);
    if (it == host->sizes_.end() || b > kLargestBlock) return 0;
    std::string bytes(static_cast<const char*>(old_block), std::min<size_t>(it->second, b));
    bytes.resize(b, '\0');
    host->sizes_.erase(it);
    host->Release(old_block);
    return reinterpret_cast<uintptr_t>(host->NewBlock(bytes));
  }
  void Release(void* block) {
    RemoveReadableRegion(block);
    std::free(block);
  }

  static inline FakeHost* current_ = nullptr;
  std::map<void*, size_t> sizes_;
};

}  // namespace tw::fake
