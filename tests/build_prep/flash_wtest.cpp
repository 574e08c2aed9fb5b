// PrepareFlexBuild through the real Tidewire.mfx: the extension's Flash folder, beside
// the library copy in a temporary folder, is copied into a build folder.
#include <windows.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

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

// ---- Only inside the build, never into the Flash folder ------------------------------------

// A link in the build folder that leads into the Flash folder is not written through,
// whichever of the link and the folder it leads to the listing yields first: each
// case's link has the name of one Flash folder and leads to the other. In the last
// case the Flash folder lies inside the build folder (the build made where the
// extension is installed), so the link leads to a place inside the build's own tree.
TEST_F(FlashBuildTest, LinkInTheBuildFolderIntoTheFlashFolderIsNotWrittenThrough) {
  Put(flash_ + L"\\a\\f.txt", "installed a");
  Put(flash_ + L"\\b\\f.txt", "installed b");
  Put(flash_ + L"\\top.txt", "top");
  const Tree installed = TreeOf(flash_);
  struct Case {
    std::wstring build;
    std::vector<std::pair<std::wstring, std::wstring>> links;  // name in the build -> Flash folder
  };
  const Case cases[] = {
      {folder_ / L"build-a", {{L"a", L"b"}}},
      {folder_ / L"build-b", {{L"b", L"a"}}},
      {folder_ / L"", {{L"a", L"b"}, {L"b", L"a"}}},
  };
  for (const Case& c : cases) {
    const std::wstring build =
        c.build.back() == L'\\' ? c.build.substr(0, c.build.size() - 1) : c.build;
    SCOPED_TRACE(standin::Utf8(build));
    ASSERT_TRUE(standin::MakeFolders(build));
    for (const auto& [link, target] : c.links) {
      ASSERT_TRUE(MakeUnixSymlink(flash_ + L"\\" + target, build + L"\\" + link))
          << "the link could not be made";
    }
    prepare_(host_.Get(), nullptr, (build + L"\\").c_str());
    EXPECT_EQ(TreeOf(flash_), installed) << "the extension's installed files were written";
    std::string bytes;
    EXPECT_TRUE(standin::ReadBytes(build + L"\\top.txt", &bytes) && bytes == "top");
    // A folder by the target's name that is the build's own gets its copy.
    if (c.links.size() == 1) {
      const std::wstring& target = c.links[0].second;
      EXPECT_TRUE(standin::ReadBytes(build + L"\\" + target + L"\\f.txt", &bytes) &&
                  bytes == "installed " + standin::Utf8(target));
    }
  }
}

// A build folder passed without its final separator: the names are appended to it, so
// the copies land beside it, its last name their prefix (build1x.txt, build1-assets\).
// With the separator, build1-assets beside build1 is outside the build's tree, however
// its name begins: a link in build1 that leads there is not written through.
TEST_F(FlashBuildTest, BuildFolderWithoutSeparatorAndItsNeighbours) {
  const std::wstring build = folder_ / L"build1";
  const std::wstring beside = folder_ / L"build1-assets";
  Put(build + L"\\mine.txt", "mine");
  Put(flash_ + L"\\x.txt", "X");
  Put(flash_ + L"\\-assets\\f.txt", "F");
  prepare_(host_.Get(), nullptr, build.c_str());
  std::string bytes;
  EXPECT_TRUE(standin::ReadBytes(folder_ / L"build1x.txt", &bytes) && bytes == "X");
  EXPECT_EQ(TreeOf(beside), (Tree{{"f.txt", "F"}}));
  EXPECT_EQ(TreeOf(build), (Tree{{"mine.txt", "mine"}}));

  standin::RemoveTree(flash_);
  Put(flash_ + L"\\out\\g.txt", "G");
  Put(flash_ + L"\\y.txt", "Y");
  ASSERT_TRUE(MakeUnixSymlink(beside, build + L"\\out")) << "the link could not be made";
  prepare_(host_.Get(), nullptr, (build + L"\\").c_str());
  EXPECT_EQ(TreeOf(beside), (Tree{{"f.txt", "F"}})) << "written outside the build folder";
  EXPECT_TRUE(standin::ReadBytes(build + L"\\y.txt", &bytes) && bytes == "Y");
}

// Runs `script` with the Unix shell (Wine starts Unix programs as Unix processes, which
// give no handle to wait on, so the script's last act, a mark file, is waited for).
bool RunUnixShell(const std::wstring& mark, const std::string& script) {
  const std::string mark_unix = UnixPath(mark);
  if (mark_unix.empty()) return false;
  std::wstring command = L"/bin/sh -c \"";
  for (const char c : script + " && : > '" + mark_unix + "'")
    command += static_cast<wchar_t>(static_cast<unsigned char>(c));
  command += L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(L"Z:\\bin\\sh", command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return false;
  }
  if (process.hProcess != nullptr) CloseHandle(process.hProcess);
  if (process.hThread != nullptr) CloseHandle(process.hThread);
  for (int waited = 0; waited < 300; ++waited) {
    if (GetFileAttributesW(mark.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    Sleep(100);
  }
  return false;
}

// Unix names may hold a backslash, which Wine's listing shows as it stands and Windows
// reads as a separator: a file `a\..\..\escape.txt` and a folder `x\..\..` of the Flash
// folder would lead the copy to read beside the Flash folder and write beside the build
// folder. Such names are left out: nothing outside the two folders is read or written.
TEST_F(FlashBuildTest, NamesHoldingABackslashAreLeftOut) {
  const std::wstring project = folder_ / L"proj";
  const std::wstring build = project + L"\\build";
  Put(folder_ / L"escape.txt", "beside the Flash folder");
  Put(project + L"\\escape.txt", "the user's own");
  Put(build + L"\\mine.txt", "mine");
  Put(flash_ + L"\\ok.txt", "ok");
  const std::string flash = UnixPath(flash_);
  ASSERT_FALSE(flash.empty());
  // The names go on the Unix side too: a walk through Windows names (the test folder's
  // own removal) would take `x\..\..` for the folder two levels up.
  struct UnixRemoval {
    std::wstring mark;
    std::string script;
    ~UnixRemoval() { RunUnixShell(mark, script); }
  } removal{folder_ / L"removed",
            "cd '" + flash + "' && rm -rf 'a\\..\\..\\escape.txt' 'x\\..\\..'"};
  ASSERT_TRUE(RunUnixShell(folder_ / L"made", "cd '" + flash +
                                                  "' && printf flash > 'a\\..\\..\\escape.txt'"
                                                  " && mkdir 'x\\..\\..'"
                                                  " && printf inner > 'x\\..\\../inner.txt'"))
      << "the names could not be made";
  size_t with_backslash = 0;
  for (const std::wstring& name : NamesIn(flash_))
    with_backslash += name.find(L'\\') != std::wstring::npos ? 1 : 0;
  ASSERT_EQ(with_backslash, 2u) << "the listing does not show the names as they stand";

  prepare_(host_.Get(), nullptr, (build + L"\\").c_str());
  EXPECT_EQ(TreeOf(build), (Tree{{"mine.txt", "mine"}, {"ok.txt", "ok"}}));
  EXPECT_EQ(TreeOf(project), (Tree{{"build", "<folder>"},
                                   {"build/mine.txt", "mine"},
                                   {"build/ok.txt", "ok"},
                                   {"escape.txt", "the user's own"}}));
  std::string bytes;
  EXPECT_TRUE(standin::ReadBytes(folder_ / L"escape.txt", &bytes) &&
              bytes == "beside the Flash folder");
}

// ---- Whole or not at all ----------------------------------------------------------------

// A copy holds what CopyFileW would give: the bytes (a file bigger than one read is
// streamed whole), the source's attributes and its last-write time.
TEST_F(FlashBuildTest, CopyKeepsWhatCopyFileWKeeps) {
  std::string big(600 * 1024 + 7, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7919) >> 5);
  Put(flash_ + L"\\big.bin", big);
  Put(flash_ + L"\\marked.txt", "marked");
  Put(flash_ + L"\\plain.txt", "plain");
  FILETIME old_time{0x5A3C0000u, 0x01D2C000u};  // a day in 2017
  for (const wchar_t* name : {L"big.bin", L"marked.txt", L"plain.txt"}) {
    HANDLE h = CreateFileW((flash_ + L"\\" + name).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &old_time));
    CloseHandle(h);
    old_time.dwHighDateTime += 3;
  }
  ASSERT_TRUE(SetFileAttributesW((flash_ + L"\\marked.txt").c_str(),
                                 FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  Put(build_ + L"\\big.bin", "an older copy");
  const std::wstring reference = folder_ / L"reference";
  ASSERT_TRUE(standin::MakeFolders(reference));
  Prepare();
  for (const wchar_t* name : {L"big.bin", L"marked.txt", L"plain.txt"}) {
    SCOPED_TRACE(standin::Utf8(name));
    ASSERT_TRUE(
        CopyFileW((flash_ + L"\\" + name).c_str(), (reference + L"\\" + name).c_str(), FALSE));
    WIN32_FILE_ATTRIBUTE_DATA copy{};
    WIN32_FILE_ATTRIBUTE_DATA expected{};
    ASSERT_TRUE(
        GetFileAttributesExW((build_ + L"\\" + name).c_str(), GetFileExInfoStandard, &copy));
    ASSERT_TRUE(
        GetFileAttributesExW((reference + L"\\" + name).c_str(), GetFileExInfoStandard, &expected));
    EXPECT_EQ(copy.dwFileAttributes, expected.dwFileAttributes);
    EXPECT_EQ(CompareFileTime(&copy.ftLastWriteTime, &expected.ftLastWriteTime), 0);
    std::string copied, source;
    EXPECT_TRUE(standin::ReadBytes(build_ + L"\\" + name, &copied));
    EXPECT_TRUE(standin::ReadBytes(flash_ + L"\\" + name, &source));
    EXPECT_TRUE(copied == source) << copied.size() << " bytes copied of " << source.size();
  }
  SetFileAttributesW((flash_ + L"\\marked.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
  SetFileAttributesW((build_ + L"\\marked.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
  SetFileAttributesW((reference + L"\\marked.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Each failure of a file's write leaves an older copy byte for byte, makes no new one
// and leaves no fresh file behind; a read that brings less than asked is read on.
TEST_F(FlashBuildTest, FailedWriteLeavesTheOlderCopy) {
  const std::string a(300, 'a');
  Put(flash_ + L"\\a.txt", a);
  Put(flash_ + L"\\lib\\b.txt", "B");
  using standin::FileFault;
  struct Case {
    const char* name;
    FileFault fault;
  };
  for (const Case& c :
       {Case{"write fails", FileFault::kWriteFails}, Case{"write short", FileFault::kWriteShort},
        Case{"close fails", FileFault::kCloseFails}, Case{"size differs", FileFault::kSizeDiffers},
        Case{"rename fails", FileFault::kRenameFails}}) {
    SCOPED_TRACE(c.name);
    standin::RemoveTree(build_);
    Put(build_ + L"\\a.txt", "an older copy");
    lib_->InjectFileFault(L"", c.fault);  // every file the library opens
    Prepare();
    lib_->InjectFileFault(L"", FileFault::kNone);
    EXPECT_EQ(TreeOf(build_), (Tree{{"a.txt", "an older copy"}, {"lib", "<folder>"}}));
  }
  standin::RemoveTree(build_);
  standin::MakeFolders(build_);
  lib_->InjectFileFault(L"", FileFault::kReadsShort);
  Prepare();
  lib_->InjectFileFault(L"", FileFault::kNone);
  EXPECT_EQ(TreeOf(build_), (Tree{{"a.txt", a}, {"lib", "<folder>"}, {"lib/b.txt", "B"}}));
}

// An older copy marked read-only is left as it is (Windows refuses to replace it;
// Wine would, for a user allowed to write the folder, root included), and no fresh file
// stays beside it; the other files are copied.
TEST_F(FlashBuildTest, ReadOnlyOlderCopyIsLeftAsItIs) {
  Put(flash_ + L"\\a.txt", "A");
  Put(flash_ + L"\\b.txt", "B");
  Put(build_ + L"\\a.txt", "an older copy");
  const std::wstring older = build_ + L"\\a.txt";
  ASSERT_TRUE(SetFileAttributesW(older.c_str(), FILE_ATTRIBUTE_READONLY));
  Prepare();
  const Tree tree = TreeOf(build_);
  SetFileAttributesW(older.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(tree, (Tree{{"a.txt", "an older copy"}, {"b.txt", "B"}}));
}

// A fresh name that another program took just before (a real file of that name): that
// file keeps its bytes, another name is taken, and the copy lands whole.
TEST_F(FlashBuildTest, TakenFreshNameKeepsThatFile) {
  Put(flash_ + L"\\a.txt", "A");
  Put(build_ + L"\\a.txt", "an older copy");
  lib_->InjectFileFault(L"", standin::FileFault::kNameTaken);
  Prepare();
  lib_->InjectFileFault(L"", standin::FileFault::kNone);
  Tree tree = TreeOf(build_);
  EXPECT_EQ(tree["a.txt"], "A");
  tree.erase("a.txt");
  ASSERT_EQ(tree.size(), 1u) << "the other program's file is gone";
  EXPECT_EQ(tree.begin()->second, standin::kTakenNameBytes) << tree.begin()->first;
}

}  // namespace
}  // namespace twtest
