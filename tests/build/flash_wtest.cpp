// PrepareFlexBuild through the real Tidewire.mfx: the extension's Flash folder, beside
// the library copy in a temporary folder, is copied into a build folder.
#include <windows.h>

#include <map>
#include <string>

#include "build/flash.h"
#include "library_test.h"

namespace twtest {
namespace {

using PrepareFn = void(WINAPI*)(void*, void*, const wchar_t*);

// Everything under `folder`, dot-names included: relative path ("/" between names) to
// the file's bytes, or to "<folder>".
using Tree = std::map<std::string, std::string>;

void List(const std::wstring& folder, const std::string& prefix, Tree* tree) {
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = entry.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::string relative = prefix + standin::Utf8(name);
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      (*tree)[relative] = "<folder>";
      List(folder + L"\\" + name, relative + "/", tree);
    } else {
      standin::ReadBytes(folder + L"\\" + name, &(*tree)[relative]);
    }
  } while (FindNextFileW(find, &entry));
  FindClose(find);
}

Tree TreeOf(const std::wstring& folder) {
  Tree tree;
  List(folder, "", &tree);
  return tree;
}

void Put(const std::wstring& path, const std::string& bytes) {
  ASSERT_TRUE(standin::WriteBytes(path, bytes)) << standin::Utf8(path);
}

class FlashBuildTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    ASSERT_TRUE(standin::MakeFolders(build_));
    Load();
    prepare_ = Export<PrepareFn>("PrepareFlexBuild");
  }
  void TearDown() override {
    EXPECT_TRUE(standin::Messages().empty());
    EXPECT_TRUE(standin::DebugOutput().empty());
    LibraryTest::TearDown();
  }

  // The host passes the build folder with its final separator.
  void Prepare() { prepare_(host_.get(), nullptr, (build_ + L"\\").c_str()); }

  const std::wstring build_ = folder_ / L"build";
  const std::wstring flash_ = folder_ / L"Tidewire.Flash";
  const std::wstring flash_en_ = folder_ / L"Tidewire.EN.Flash";
  PrepareFn prepare_ = nullptr;
};

TEST_F(FlashBuildTest, ExportedByNameAtOrdinal115) {
  EXPECT_EQ(GetProcAddress(lib_->handle(), "PrepareFlexBuild"),
            GetProcAddress(lib_->handle(), MAKEINTRESOURCEA(115)));
}

TEST_F(FlashBuildTest, NothingToCopyIsANoOp) {
  Prepare();  // no Flash folder anywhere
  EXPECT_TRUE(TreeOf(build_).empty());

  ASSERT_TRUE(standin::MakeFolders(flash_));  // an empty one
  Prepare();
  EXPECT_TRUE(TreeOf(build_).empty());
  standin::RemoveTree(flash_);

  Put(flash_, "a file, not a folder");
  Prepare();
  EXPECT_TRUE(TreeOf(build_).empty());

  // No build folder: nothing lands in the current folder.
  standin::RemoveTree(flash_);
  DeleteFileW(flash_.c_str());
  Put(flash_ + L"\\a.txt", "A");
  wchar_t saved[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, saved);
  ASSERT_TRUE(SetCurrentDirectoryW(build_.c_str()));
  prepare_(host_.get(), nullptr, L"");
  prepare_(host_.get(), nullptr, nullptr);
  SetCurrentDirectoryW(saved);
  EXPECT_TRUE(TreeOf(build_).empty());
}

TEST_F(FlashBuildTest, LanguageQualifiedFolderWins) {
  Put(flash_en_ + L"\\x.txt", "english");
  Put(flash_ + L"\\x.txt", "plain");
  Put(flash_ + L"\\only-plain.txt", "plain");
  Prepare();
  EXPECT_EQ(TreeOf(build_), (Tree{{"x.txt", "english"}}));

  standin::RemoveTree(flash_en_);
  standin::RemoveTree(build_);
  standin::MakeFolders(build_);
  Prepare();
  EXPECT_EQ(TreeOf(build_), (Tree{{"x.txt", "plain"}, {"only-plain.txt", "plain"}}));
}

TEST_F(FlashBuildTest, TreeCopiedExactlyWithoutDotNames) {
  Put(flash_ + L"\\a.txt", "A");
  Put(flash_ + L"\\lib\\b.txt", "B");
  Put(flash_ + L"\\lib\\deep\\c.swc", std::string("C\0C", 3));
  ASSERT_TRUE(standin::MakeFolders(flash_ + L"\\empty"));
  Put(flash_ + L"\\.git\\config", "x");
  Put(flash_ + L"\\.hidden", "x");
  Put(flash_ + L"\\lib\\.DS_Store", "x");
  Put(flash_ + L"\\lib\\.svn\\entries", "x");
  Put(flash_ + L"\\lib\\deep\\.cache\\d.txt", "x");
  // What the build folder holds already: one file is the extension's, one is not.
  Put(build_ + L"\\a.txt", "old");
  Put(build_ + L"\\mine.txt", "mine");

  const Tree expected = {
      {"a.txt", "A"},          {"empty", "<folder>"},
      {"lib", "<folder>"},     {"lib/b.txt", "B"},
      {"lib/deep", "<folder>"}, {"lib/deep/c.swc", std::string("C\0C", 3)},
      {"mine.txt", "mine"},
  };
  Prepare();
  EXPECT_EQ(TreeOf(build_), expected);
  Prepare();  // twice gives the same as once
  EXPECT_EQ(TreeOf(build_), expected);
}

// Folder links are followed like folders, but one that leads back to a folder being
// copied is not entered again. The fixture holds lib/up -> .., lib/self -> . and
// mirror -> lib (symbolic links in the source tree, which Wine shows as folders).
TEST_F(FlashBuildTest, FolderLinkBackIntoTheTreeEnds) {
  std::wstring source = standin::Wide(std::string(TW_SOURCE_DIR) + "/tests/build/fixtures/flash-loop/");
  for (wchar_t& c : source) c = c == L'/' ? L'\\' : c;
  const DWORD link = GetFileAttributesW((source + L"lib\\up").c_str());
  ASSERT_NE(link, INVALID_FILE_ATTRIBUTES);
  ASSERT_TRUE(link & FILE_ATTRIBUTE_DIRECTORY);

  tw::build::CopyFolderTree(std::u16string(reinterpret_cast<const char16_t*>(source.c_str())),
                            std::u16string(reinterpret_cast<const char16_t*>((build_ + L"\\").c_str())));
  EXPECT_EQ(TreeOf(build_), (Tree{{"a.txt", "A\r\n"},
                                  {"lib", "<folder>"},
                                  {"lib/b.txt", "B\r\n"},
                                  {"mirror", "<folder>"},
                                  {"mirror/b.txt", "B\r\n"}}));
}

}  // namespace
}  // namespace twtest
