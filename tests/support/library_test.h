// Shared fixture of the Windows tests: a fresh copy of Tidewire.mfx in its own
// temporary folder, with the companion files a test puts beside it, driven through
// its exports by the host stand-in.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "capture.h"
#include "edit_data.h"
#include "faults.h"
#include "files.h"
#include "library.h"
#include "services_block.h"

namespace twtest {

class LibraryTest : public ::testing::Test {
 protected:
  void SetUp() override { standin::ClearCaptures(); }
  void TearDown() override {
    lib_.reset();
    standin::ClearCaptures();
  }

  // Writes a companion file beside the library (before Load).
  void Beside(const std::wstring& name, const std::string& bytes) {
    ASSERT_TRUE(standin::WriteBytes(folder_ / name, bytes));
  }

  // Loads the library copy; later calls reload it with fresh module state.
  void Load() {
    lib_.reset();
    lib_ = std::make_unique<standin::Library>(folder_.Path());
  }

  // Loads the library with `document` as Tidewire.json beside it and initialises it.
  int32_t LoadWithDocument(const std::string& document) {
    Beside(L"Tidewire.json", document);
    Load();
    return Initialize();
  }

  int32_t Initialize() {
    return lib_->Get<int32_t(WINAPI*)(void*, int32_t)>("Initialize")(host_.Get(), 0);
  }

  template <typename Fn>
  Fn Export(const char* name) {
    return lib_->Get<Fn>(name);
  }

  std::vector<standin::Message>& Messages() { return standin::Messages(); }

  standin::TempFolder folder_;
  standin::HostServicesBlock host_;
  std::unique_ptr<standin::Library> lib_;
};

// Reads a file of the source tree (test fixtures). One that cannot be read fails the
// test that reads it, naming the path, rather than reading as an empty text.
inline std::string SourceFile(const std::string& relative) {
  std::string bytes;
  const std::string path = std::string(TW_SOURCE_DIR) + "/" + relative;
  if (!standin::ReadBytes(standin::Wide(path), &bytes)) {
    throw std::runtime_error(path + ": cannot be read");
  }
  return bytes;
}

inline std::string Narrow(const wchar_t* text) { return standin::Utf8(text ? text : L""); }

// The names in `folder`, dot-names left out, in the order the listing gives them.
inline std::vector<std::wstring> NamesIn(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    if (entry.cFileName[0] != L'.') names.push_back(entry.cFileName);
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  return names;
}

}  // namespace twtest
