// Shared pieces of the native property tests: a parsed document made current, and a
// host whose general-purpose function records calls and resizes edit data into
// blocks of exactly the asked size (so that the sanitizers see every overrun). Its
// blocks are the memory the platform seam reports as readable, as if each ended at
// the end of a committed page.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "description/document.h"
#include "description/language.h"
#include "description/parse.h"
#include "fake_platform.h"
#include "host/host_services.h"

namespace tw::test {

struct GeneralCall {
  void* edit_data;
  int32_t code;
  uintptr_t a, b, c;
};

class FakeHost {
 public:
  FakeHost() {
    services.general_function = &General;
    current_ = this;
  }
  ~FakeHost() {
    for (auto& [block, size] : sizes_) Release(block);
    current_ = nullptr;
  }
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  // A block of exactly `bytes.size()` bytes holding `bytes`.
  void* NewBlock(const std::string& bytes) {
    void* block = std::malloc(bytes.empty() ? 1 : bytes.size());
    std::memcpy(block, bytes.data(), bytes.size());
    sizes_[block] = bytes.size();
    fake::AddReadableRegion(block, bytes.size());
    return block;
  }
  std::string Bytes(const void* block) const {
    auto it = sizes_.find(const_cast<void*>(block));
    return it == sizes_.end() ? std::string() : std::string(static_cast<const char*>(block), it->second);
  }

  HostServices services{};
  std::vector<GeneralCall> calls;
  bool refuse_resize = false;

 private:
  static uintptr_t General(void* edit_data, int32_t code, uintptr_t a, uintptr_t b, uintptr_t c) {
    FakeHost* host = current_;
    host->calls.push_back({edit_data, code, a, b, c});
    if (code != kGpResizeEditData || host->refuse_resize) return 0;
    void* old_block = reinterpret_cast<void*>(a);
    const std::string old_bytes = host->Bytes(old_block);
    std::string bytes = old_bytes.substr(0, b);
    bytes.resize(b, '\0');
    void* block = host->NewBlock(bytes);
    host->sizes_.erase(old_block);
    host->Release(old_block);
    return reinterpret_cast<uintptr_t>(block);
  }
  void Release(void* block) {
    fake::RemoveReadableRegion(block);
    std::free(block);
  }
  static inline FakeHost* current_ = nullptr;
  std::map<void*, size_t> sizes_;
};

// A parsed document whose root stands as the current language object, so that its
// "Properties" member is the one every reader sees.
class Document {
 public:
  explicit Document(const std::string& text) {
    std::string error;
    root_ = ParseDescription(text.data(), text.size(), &error);
    EXPECT_NE(root_, nullptr) << error << "\n" << text;
    language_ = root_ ? root_ : &doc::Empty();
    fake::SetCurrentLanguage(language_);
  }
  // The extension's own description document, with its default language.
  static std::string OwnText() {
    std::ifstream in(std::string(TW_SOURCE_DIR) + "/resources/Tidewire.json", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void UseDefaultLanguage() {
    language_ = &DefaultLanguageOf(root_ ? *root_ : doc::Empty());
    fake::SetCurrentLanguage(language_);
  }
  ~Document() {
    fake::SetCurrentLanguage(nullptr);
    if (root_ != nullptr) FreeDescription(root_);
  }
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  const doc::Value& Properties() const { return doc::Member(*language_, "Properties"); }

 private:
  json_value* root_ = nullptr;
  const doc::Value* language_ = nullptr;
};

// {"Properties": [elements]}
inline std::string WithProperties(const std::string& elements) {
  return "{\"Properties\": [" + elements + "]}";
}

// An edit-data block: a 20-byte header of 0xAB bytes, Mosskit_BlockSize, then `area`.
inline std::string Block(uint32_t stored_size, const std::string& area = "") {
  std::string bytes(20, '\xAB');
  for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<char>(stored_size >> (8 * k)));
  return bytes + area;
}

// Four little-endian bytes.
inline std::string U32(uint32_t v) {
  std::string b;
  for (int k = 0; k < 4; ++k) b.push_back(static_cast<char>(v >> (8 * k)));
  return b;
}

inline std::vector<std::string> MessageTexts() {
  std::vector<std::string> texts;
  for (const auto& m : fake::Messages()) texts.push_back(m.text);
  return texts;
}

}  // namespace tw::test
