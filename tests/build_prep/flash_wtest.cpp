// PrepareFlexBuild through the real Tidewire.mfx: the extension's Flash folder, beside
// the library copy in a temporary folder, is copied into a build folder.
#include <windows.h>

#include <map>
#include <string>

#include "build_prep/flash.h"
#include "library_test.h"
#include "exports/export_signatures.h"
#include "host/wide.h"
#include "unix_link.h"

namespace exports = tw::exports;

namespace twtest {
namespace {

using PrepareFn = exports::PrepareFlexBuildFn;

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
    prepare_ = Export<exports::PrepareFlexBuildFn>("PrepareFlexBuild");
  }
  void TearDown() override {
    EXPECT_TRUE(standin::Messages().empty());
    EXPECT_TRUE(standin::DebugOutput().empty());
    LibraryTest::TearDown();
  }

  // The host passes the build folder with its final separator.
  void Prepare() { prepare_(host_.Get(), nullptr, (build_ + L"\\").c_str()); }

  const std::wstring build_ = folder_ / L"build";
  const std::wstring flash_ = folder_ / L"Tidewire.Flash";
  const std::wstring flash_en_ = folder_ / L"Tidewire.EN.Flash";
  PrepareFn prepare_ = nullptr;
};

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
  prepare_(host_.Get(), nullptr, L"");
  prepare_(host_.Get(), nullptr, nullptr);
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
      {"a.txt", "A"},       {"empty", "<folder>"},    {"lib", "<folder>"},
      {"lib/b.txt", "B"},   {"lib/deep", "<folder>"}, {"lib/deep/c.swc", std::string("C\0C", 3)},
      {"mine.txt", "mine"},
  };
  Prepare();
  EXPECT_EQ(TreeOf(build_), expected);
  Prepare();  // twice gives the same as once
  EXPECT_EQ(TreeOf(build_), expected);
}

// A copy that does not notice a loop runs away (the number of paths grows with every
// level until paths outgrow their limit), so the copies of the tests below run in a
// child process, this program running only the current test with the source and the
// destination named in its environment, and are stopped once they have made more
// entries or taken longer than a correct copy could.
constexpr wchar_t kChildSource[] = L"TW_FLASH_COPY_SOURCE";
constexpr wchar_t kChildDestination[] = L"TW_FLASH_COPY_DESTINATION";
constexpr size_t kMostEntries = 200;  // a correct copy makes at most 6
constexpr DWORD kMostMilliseconds = 120000;

// Entries under `folder`, counting stops past `most`.
size_t CountEntries(const std::wstring& folder, size_t most) {
  size_t count = 0;
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return 0;
  do {
    const std::wstring name = entry.cFileName;
    if (name == L"." || name == L"..") continue;
    ++count;
    if (count <= most && (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      count += CountEntries(folder + L"\\" + name, most - count);
    }
  } while (count <= most && FindNextFileW(find, &entry));
  FindClose(find);
  return count;
}

// In the child: makes the copy its environment names and gives true.
bool CopiedAsChild() {
  wchar_t source[MAX_PATH] = {};
  wchar_t destination[MAX_PATH] = {};
  if (GetEnvironmentVariableW(kChildSource, source, MAX_PATH) == 0 ||
      GetEnvironmentVariableW(kChildDestination, destination, MAX_PATH) == 0) {
    return false;
  }
  tw::build::CopyFolderTree(std::u16string(tw::AsUtf16(source)),
                            std::u16string(tw::AsUtf16(destination)));
  return true;
}

// CopyFolderTree(source, destination) in a child running the current test. A copy that
// runs away is stopped, what it made in `destination` removed, and the test failed.
void CopyInChild(const std::wstring& source, const std::wstring& destination) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  wchar_t program[MAX_PATH] = {};
  ASSERT_GT(GetModuleFileNameW(nullptr, program, MAX_PATH), 0u);
  std::wstring command = L"\"" + std::wstring(program) + L"\" --gtest_brief=1 --gtest_filter=" +
                         standin::Wide(std::string(test->test_suite_name()) + "." + test->name());
  ASSERT_TRUE(SetEnvironmentVariableW(kChildSource, source.c_str()));
  ASSERT_TRUE(SetEnvironmentVariableW(kChildDestination, destination.c_str()));
  // The child's own test report goes nowhere: this program's output reports one test.
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE nowhere = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               &inherited, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nowhere;
  startup.hStdOutput = nowhere;
  startup.hStdError = nowhere;
  PROCESS_INFORMATION child{};
  const BOOL started = CreateProcessW(program, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      nullptr, &startup, &child);
  SetEnvironmentVariableW(kChildSource, nullptr);
  SetEnvironmentVariableW(kChildDestination, nullptr);
  if (nowhere != INVALID_HANDLE_VALUE) CloseHandle(nowhere);
  ASSERT_TRUE(started) << "the child copy could not be started";
  CloseHandle(child.hThread);

  const DWORD start = GetTickCount();
  size_t entries = 0;
  bool runaway = false;
  while (WaitForSingleObject(child.hProcess, 200) == WAIT_TIMEOUT) {
    entries = CountEntries(destination, kMostEntries);
    if (entries > kMostEntries || GetTickCount() - start > kMostMilliseconds) {
      runaway = true;
      TerminateProcess(child.hProcess, 99);
      WaitForSingleObject(child.hProcess, INFINITE);
      break;
    }
  }
  DWORD exit_code = 0;
  GetExitCodeProcess(child.hProcess, &exit_code);
  CloseHandle(child.hProcess);
  if (runaway) {
    const DWORD seconds = (GetTickCount() - start) / 1000;
    standin::RemoveTree(destination);  // what a runaway copy made must not stay behind
    FAIL() << "the copy did not end: stopped after " << seconds << " s with more than " << entries
           << " entries in the build folder (the limits are " << kMostEntries << " entries and "
           << kMostMilliseconds / 1000 << " s)";
  }
  EXPECT_EQ(exit_code, 0u) << "the child copy failed";
}

// Folder links are followed like folders, but no folder is copied twice, and a link
// back to a folder being copied is not entered. The fixture holds lib/up -> ..,
// lib/self -> . and mirror -> lib (symbolic links in the source tree, which Wine shows
// as folders): lib is copied once, by its own name.
TEST_F(FlashBuildTest, FolderLinkBackIntoTheTreeEnds) {
  std::wstring source =
      standin::Wide(std::string(TW_SOURCE_DIR) + "/tests/build_prep/fixtures/flash-loop/");
  for (wchar_t& c : source) c = c == L'/' ? L'\\' : c;
  if (CopiedAsChild()) return;
  for (const wchar_t* link : {L"lib\\up", L"lib\\self", L"mirror"}) {
    const DWORD attributes = GetFileAttributesW((source + link).c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    ASSERT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
  }
  CopyInChild(source, build_ + L"\\");
  EXPECT_EQ(TreeOf(build_),
            (Tree{{"a.txt", "A\r\n"}, {"lib", "<folder>"}, {"lib/b.txt", "B\r\n"}}));
}

// The build folder inside the Flash folder: it is not copied into itself; everything
// else is copied once, and what the build folder held stays.
TEST_F(FlashBuildTest, BuildFolderInsideTheFlashFolderEnds) {
  if (CopiedAsChild()) return;
  const std::wstring out = flash_ + L"\\out";
  Put(flash_ + L"\\a.txt", "A");
  Put(flash_ + L"\\lib\\b.txt", "B");
  Put(out + L"\\mine.txt", "mine");
  CopyInChild(flash_ + L"\\", out + L"\\");
  EXPECT_EQ(TreeOf(out),
            (Tree{{"a.txt", "A"}, {"lib", "<folder>"}, {"lib/b.txt", "B"}, {"mine.txt", "mine"}}));
  // Nothing was copied into the Flash folder outside its build folder.
  EXPECT_EQ(TreeOf(flash_), (Tree{{"a.txt", "A"},
                                  {"lib", "<folder>"},
                                  {"lib/b.txt", "B"},
                                  {"out", "<folder>"},
                                  {"out/a.txt", "A"},
                                  {"out/lib", "<folder>"},
                                  {"out/lib/b.txt", "B"},
                                  {"out/mine.txt", "mine"}}));
}

// The Flash folder inside the build folder (the build made where the extension is
// installed): the Flash tree is still copied whole, once.
TEST_F(FlashBuildTest, FlashFolderInsideTheBuildFolderIsCopiedWhole) {
  if (CopiedAsChild()) return;
  const std::wstring source = build_ + L"\\Tidewire.Flash";
  Put(source + L"\\a.txt", "A");
  Put(source + L"\\lib\\b.txt", "B");
  CopyInChild(source + L"\\", build_ + L"\\");
  EXPECT_EQ(TreeOf(build_), (Tree{{"Tidewire.Flash", "<folder>"},
                                  {"Tidewire.Flash/a.txt", "A"},
                                  {"Tidewire.Flash/lib", "<folder>"},
                                  {"Tidewire.Flash/lib/b.txt", "B"},
                                  {"a.txt", "A"},
                                  {"lib", "<folder>"},
                                  {"lib/b.txt", "B"}}));
}

// A link inside the Flash folder to a parent of the build folder: the parent is copied
// once, without the build folder in it. A link to a folder inside the build folder is
// not followed either: nothing of the build folder is a source.
TEST_F(FlashBuildTest, LinkToAParentOfTheBuildFolderEnds) {
  if (CopiedAsChild()) return;
  const std::wstring outside = folder_ / L"outside";
  const std::wstring build = outside + L"\\build1";
  Put(flash_ + L"\\a.txt", "A");
  Put(outside + L"\\other.txt", "other");
  Put(outside + L"\\deep\\c.txt", "C");
  Put(build + L"\\mine\\x.txt", "mine");
  ASSERT_TRUE(MakeUnixSymlink(outside, flash_ + L"\\outside")) << "the link could not be made";
  ASSERT_TRUE(MakeUnixSymlink(build + L"\\mine", flash_ + L"\\into"))
      << "the link could not be made";
  CopyInChild(flash_ + L"\\", build + L"\\");
  EXPECT_EQ(TreeOf(build), (Tree{{"a.txt", "A"},
                                 {"mine", "<folder>"},
                                 {"mine/x.txt", "mine"},
                                 {"outside", "<folder>"},
                                 {"outside/deep", "<folder>"},
                                 {"outside/deep/c.txt", "C"},
                                 {"outside/other.txt", "other"}}));
}

}  // namespace
}  // namespace twtest
