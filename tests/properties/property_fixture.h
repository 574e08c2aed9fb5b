// Shared pieces of the native property tests: a parsed document made current, the
// fake host (fake_host.h) and edit-data bytes.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/document.h"
#include "description/language.h"
#include "document/parse.h"
#include "fake_host.h"
#include "fake_platform.h"
#include "host/host_services.h"
#include "source_file.h"

namespace tw::test {

using fake::FakeHost;
using fake::GeneralCall;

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
  static std::string OwnText() { return SourceFile("resources/Tidewire.json"); }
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
