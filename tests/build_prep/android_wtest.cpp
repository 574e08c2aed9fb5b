// PrepareAndroidBuild through the real Tidewire.mfx, on temporary project folders.
#include <windows.h>
#include <sddl.h>

#include <string>

#include <algorithm>
#include <vector>

#include "gradle_cases.h"
#include "library_test.h"
#include "unix_link.h"
#include "unix_mode.h"
#include "faults.h"
#include "exports/export_signatures.h"

namespace exports = tw::exports;

namespace twtest {
namespace {

using PrepareFn = exports::PrepareFlexBuildFn;

// A time stamp far in the past: a script written by the library no longer has it.
constexpr ULONGLONG kOldTime = 126227808000000000ull;  // 2001-01-01

ULONGLONG LastWrite(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (ULONGLONG{data.ftLastWriteTime.dwHighDateTime} << 32) |
         data.ftLastWriteTime.dwLowDateTime;
}

void AgeFile(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  FILETIME t{static_cast<DWORD>(kOldTime), static_cast<DWORD>(kOldTime >> 32)};
  ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &t));
  CloseHandle(file);
  ASSERT_EQ(LastWrite(path), kOldTime);
}

std::string Read(const std::wstring& path) {
  std::string bytes;
  EXPECT_TRUE(standin::ReadBytes(path, &bytes)) << standin::Utf8(path);
  return bytes;
}

class AndroidBuildTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    Load();
    prepare_ = Export<exports::PrepareAndroidBuildFn>("PrepareAndroidBuild");
  }
  void TearDown() override {
    // Every outcome is silent.
    EXPECT_TRUE(standin::Messages().empty());
    EXPECT_TRUE(standin::DebugOutput().empty());
    LibraryTest::TearDown();
  }

  // A project folder holding app\build.gradle with `script`, time-stamped long ago.
  // Returns the script's path.
  std::wstring Project(const std::wstring& folder, const std::string& script) {
    const std::wstring path = folder + L"\\app\\build.gradle";
    EXPECT_TRUE(standin::WriteBytes(path, script));
    AgeFile(path);
    return path;
  }

  void Prepare(const wchar_t* folder) { prepare_(host_.Get(), nullptr, folder); }

  PrepareFn prepare_ = nullptr;
};

TEST_F(AndroidBuildTest, PatchesWholeScripts) {
  int n = 0;
  for (const gradle::Case& c : gradle::Cases()) {
    SCOPED_TRACE(c.name);
    const std::wstring folder = folder_ / (L"case" + std::to_wstring(++n));
    const std::wstring path = Project(folder, c.script);
    Prepare(folder.c_str());
    EXPECT_EQ(Read(path), c.expected);
    EXPECT_EQ(LastWrite(path) != kOldTime, c.written);
  }
}

TEST_F(AndroidBuildTest, GeneratedProjectPatchedOnceThenLeftAlone) {
  const std::wstring folder = folder_ / L"MyApp";
  const std::wstring path =
      Project(folder, SourceFile("tests/build_prep/fixtures/app-build.gradle"));
  const std::string patched = SourceFile("tests/build_prep/fixtures/app-build.patched.gradle");
  ASSERT_FALSE(patched.empty());
  Prepare(folder.c_str());
  EXPECT_EQ(Read(path), patched);
  EXPECT_NE(LastWrite(path), kOldTime);

  // A second build over the same project: not opened for writing at all.
  AgeFile(path);
  Prepare(folder.c_str());
  EXPECT_EQ(Read(path), patched);
  EXPECT_EQ(LastWrite(path), kOldTime);
}

TEST_F(AndroidBuildTest, FolderWithOrWithoutFinalSeparator) {
  const std::string fresh = gradle::Cases()[0].script;
  const std::string patched = gradle::Cases()[0].expected;
  for (const wchar_t* ending : {L"", L"\\", L"/"}) {
    SCOPED_TRACE(standin::Utf8(std::wstring(L"ending '") + ending + L"'"));
    const std::wstring folder = folder_ / (std::wstring(L"p") + std::to_wstring(ending[0]));
    const std::wstring path = Project(folder, fresh);
    Prepare((folder + ending).c_str());
    EXPECT_EQ(Read(path), patched);
  }
}

TEST_F(AndroidBuildTest, EmptyOrMissingFolderChangesNothing) {
  // An empty folder must not be taken as the current folder or the drive's root.
  const std::wstring current = folder_ / L"current";
  const std::wstring path = Project(current, gradle::Cases()[0].script);
  wchar_t saved[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, saved);
  ASSERT_TRUE(SetCurrentDirectoryW(current.c_str()));
  Prepare(L"");
  Prepare(nullptr);
  Prepare((folder_ / L"no such project").c_str());
  SetCurrentDirectoryW(saved);
  EXPECT_EQ(Read(path), gradle::Cases()[0].script);
  EXPECT_EQ(LastWrite(path), kOldTime);
}

// Project folders whose build-script path needs 259 characters (patched) or 260
// (refused: never cut to a shorter path, never written past the buffer).
TEST_F(AndroidBuildTest, FolderTooLongForTheScriptPathIsRefused) {
  const std::string fresh = gradle::Cases()[0].script;
  const std::string patched = gradle::Cases()[0].expected;
  auto folder_of_length = [&](const std::wstring& name, size_t length) {
    std::wstring folder = folder_ / name;
    while (folder.size() < length) {
      const size_t room = length - folder.size();
      if (room == 1) {
        folder += L'e';  // no room for a separator and a name: lengthen the last name
      } else {
        folder += L'\\' + std::wstring(std::min<size_t>(100, room - 1), L'd');
      }
    }
    return folder;
  };

  const std::wstring fits = folder_of_length(L"a", 242);
  ASSERT_EQ(fits.size(), 242u);
  const std::wstring fits_path = Project(fits, fresh);
  Prepare(fits.c_str());
  EXPECT_EQ(Read(fits_path), patched);

  const std::wstring fits_with_backslash = folder_of_length(L"b", 242) + L"\\";
  const std::wstring backslash_path = Project(fits_with_backslash.substr(0, 242), fresh);
  Prepare(fits_with_backslash.c_str());
  EXPECT_EQ(Read(backslash_path), patched);

  const std::wstring too_long = folder_of_length(L"c", 243);
  ASSERT_EQ(too_long.size(), 243u);
  // The whole path (reachable only as a long path) and the path cut to 259 characters.
  const std::wstring whole = L"\\\\?\\" + too_long + L"\\app\\build.gradle";
  const std::wstring cut = too_long + L"\\app\\build.gradl";
  ASSERT_EQ(cut.size(), 259u);
  ASSERT_TRUE(standin::WriteBytes(cut, fresh));
  ASSERT_TRUE(standin::WriteBytes(whole, fresh));
  AgeFile(whole);
  AgeFile(cut);
  Prepare(too_long.c_str());
  EXPECT_EQ(Read(whole), fresh);
  EXPECT_EQ(LastWrite(whole), kOldTime);
  EXPECT_EQ(Read(cut), fresh);
  EXPECT_EQ(LastWrite(cut), kOldTime);
}

TEST_F(AndroidBuildTest, OutOfMemory) {
  const gradle::Case fresh = gradle::Cases()[0];
  // No memory for the text: nothing is touched.
  const std::wstring none = folder_ / L"none";
  const std::wstring none_path = Project(none, fresh.script);
  lib_->FailAllocationsAfter(0);
  Prepare(none.c_str());
  lib_->FailAllocationsAfter(-1);
  EXPECT_EQ(Read(none_path), fresh.script);
  EXPECT_EQ(LastWrite(none_path), kOldTime);

  // Memory for the text and the dependency line only: the two other inserts are left
  // out, and what was done is written.
  const std::wstring some = folder_ / L"some";
  const std::wstring some_path = Project(some, fresh.script);
  lib_->FailAllocationsAfter(2);
  Prepare(some.c_str());
  lib_->FailAllocationsAfter(-1);
  std::string expected = fresh.script;
  expected.insert(expected.find("//Googlelibs"), gradle::kDependency);
  EXPECT_EQ(Read(some_path), expected);
}

// The names in `folder`, sorted, "." and ".." left out.
std::vector<std::wstring> Names(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = entry.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  std::sort(names.begin(), names.end());
  return names;
}

// What the file system says of the file a path leads to.
struct FileIdentity {
  DWORD volume = 0, index_high = 0, index_low = 0, links = 0;
  bool operator==(const FileIdentity& o) const {
    return volume == o.volume && index_high == o.index_high && index_low == o.index_low;
  }
};
FileIdentity IdentityOf(const std::wstring& path) {
  FileIdentity id;
  HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  BY_HANDLE_FILE_INFORMATION info;
  if (h != INVALID_HANDLE_VALUE && GetFileInformationByHandle(h, &info)) {
    id = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow, info.nNumberOfLinks};
  }
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  return id;
}

// A script that may not be written (marked read-only) or that has a second name (a hard
// link, which a new file in its place would split off) is left as it is, both names
// still one file.
TEST_F(AndroidBuildTest, ReadOnlyOrHardLinkedScriptIsLeftAsItIs) {
  const gradle::Case fresh = gradle::Cases()[0];
  const std::wstring read_only = folder_ / L"read-only";
  const std::wstring read_only_path = Project(read_only, fresh.script);
  ASSERT_TRUE(SetFileAttributesW(read_only_path.c_str(), FILE_ATTRIBUTE_READONLY));
  Prepare(read_only.c_str());
  EXPECT_EQ(Read(read_only_path), fresh.script);
  EXPECT_EQ(LastWrite(read_only_path), kOldTime);
  EXPECT_EQ(GetFileAttributesW(read_only_path.c_str()) & FILE_ATTRIBUTE_READONLY,
            DWORD{FILE_ATTRIBUTE_READONLY});
  SetFileAttributesW(read_only_path.c_str(), FILE_ATTRIBUTE_NORMAL);

  const std::wstring linked = folder_ / L"hard";
  const std::wstring linked_path = Project(linked, fresh.script);
  const std::wstring other_name = folder_ / L"other-name.gradle";
  ASSERT_TRUE(CreateHardLinkW(other_name.c_str(), linked_path.c_str(), nullptr));
  ASSERT_EQ(IdentityOf(linked_path).links, 2u);
  Prepare(linked.c_str());
  EXPECT_EQ(Read(linked_path), fresh.script);
  EXPECT_EQ(Read(other_name), fresh.script);
  EXPECT_EQ(IdentityOf(linked_path), IdentityOf(other_name)) << "the hard link was split";
  EXPECT_EQ(IdentityOf(linked_path).links, 2u);
  EXPECT_EQ(Names(linked + L"\\app"), std::vector<std::wstring>{L"build.gradle"});
}

// A script that is a symbolic link is patched where the link leads: the link stays a
// link to the same file, and nothing is left in either folder.
TEST_F(AndroidBuildTest, LinkedScriptIsPatchedWhereTheLinkLeads) {
  const gradle::Case fresh = gradle::Cases()[0];
  const std::wstring real = folder_ / L"elsewhere\\real.gradle";
  ASSERT_TRUE(standin::WriteBytes(real, fresh.script));
  const std::wstring project = folder_ / L"linked";
  const std::wstring link = project + L"\\app\\build.gradle";
  ASSERT_TRUE(standin::MakeFolders(project + L"\\app"));
  ASSERT_TRUE(MakeUnixSymlink(real, link)) << "the link could not be made";
  const FileIdentity before = IdentityOf(real);
  ASSERT_EQ(IdentityOf(link), before);
  Prepare(project.c_str());
  EXPECT_EQ(Read(real), fresh.expected);
  EXPECT_EQ(IdentityOf(link), IdentityOf(real)) << "the link became a file of its own";
  EXPECT_EQ(Names(project + L"\\app"), std::vector<std::wstring>{L"build.gradle"});
  EXPECT_EQ(Names(folder_ / L"elsewhere"), std::vector<std::wstring>{L"real.gradle"});
}

// The patched script keeps its attributes; a user's own file named like a temporary
// file (the name older releases used) is neither overwritten nor taken.
TEST_F(AndroidBuildTest, AttributesAndNeighboursAreKept) {
  const gradle::Case fresh = gradle::Cases()[0];
  const std::wstring project = folder_ / L"neighbours";
  const std::wstring path = Project(project, fresh.script);
  const std::wstring mine = project + L"\\app\\build.~tw";
  ASSERT_TRUE(standin::WriteBytes(mine, "the user's own file"));
  ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_HIDDEN));
  ASSERT_EQ(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_HIDDEN, DWORD{FILE_ATTRIBUTE_HIDDEN});
  Prepare(project.c_str());
  EXPECT_EQ(Read(path), fresh.expected);
  EXPECT_EQ(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_HIDDEN, DWORD{FILE_ATTRIBUTE_HIDDEN});
  EXPECT_EQ(Read(mine), "the user's own file");
  EXPECT_EQ(Names(project + L"\\app"), (std::vector<std::wstring>{L"build.gradle", L"build.~tw"}));
}

// The file's owner, group and access list as Windows (or Wine) reads them, as text.
std::wstring SecurityOf(const std::wstring& path) {
  constexpr SECURITY_INFORMATION kWhole =
      OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  std::vector<BYTE> descriptor(70000);
  DWORD needed = 0;
  if (!GetFileSecurityW(path.c_str(), kWhole, descriptor.data(), descriptor.size(), &needed))
    return L"(error " + std::to_wstring(GetLastError()) + L")";
  LPWSTR text = nullptr;
  if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor.data(), SDDL_REVISION_1,
                                                            kWhole, &text, nullptr))
    return L"(not convertible)";
  std::wstring result = text;
  LocalFree(text);
  return result;
}

// The Unix mode's bits for others ("600 0" gives 0) and its owner, from "MODE UID".
struct UnixView {
  int mode = -1;
  std::string owner;
};
UnixView ReadUnixView(const std::wstring& path) {
  const std::string said = UnixModeAndOwner(path);
  UnixView view;
  const size_t blank = said.find(' ');
  if (blank == std::string::npos) return view;
  view.mode = std::stoi(said.substr(0, blank), nullptr, 8);
  view.owner = said.substr(blank + 1);
  return view;
}

// A script only its owner may read (build scripts often hold the signing passwords)
// keeps its security when it is patched: the new text takes the old file's owner, group
// and access list, so others get no bit of it, as with the old text. A new file would
// take its folder's defaults (0644: readable by everyone). The hidden attribute is kept
// as well. Checked on the Unix side, where the mode is the file system's own.
TEST_F(AndroidBuildTest, PatchedScriptKeepsItsSecurity) {
  const gradle::Case fresh = gradle::Cases()[0];
  struct ModeCase {
    const char* mode;
    bool hidden;
  };
  for (const ModeCase& c : {ModeCase{"600", true}, ModeCase{"640", false}, ModeCase{"604", false},
                            ModeCase{"644", true}}) {
    SCOPED_TRACE(std::string("mode ") + c.mode + (c.hidden ? ", hidden" : ""));
    const std::wstring project = folder_ / (L"private" + standin::Wide(c.mode));
    const std::wstring path = Project(project, fresh.script);
    ASSERT_TRUE(SetUnixMode(path, c.mode));
    if (c.hidden) {
      ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_HIDDEN));
    }
    const UnixView before = ReadUnixView(path);
    ASSERT_EQ(before.mode, std::stoi(c.mode, nullptr, 8));
    const std::wstring security = SecurityOf(path);
    Prepare(project.c_str());
    EXPECT_EQ(Read(path), fresh.expected);
    const UnixView after = ReadUnixView(path);
    // Wine gives a file others may read their execute bit too (0644 comes out 0775):
    // what counts is that others read or write it only where they could before.
    EXPECT_EQ(after.mode & 06, before.mode & 06)
        << "others' bits: " << std::oct << before.mode << " became " << after.mode;
    if ((before.mode & 07) == 0) {
      EXPECT_EQ(after.mode & 07, 0) << std::oct << after.mode;
    }
    EXPECT_EQ(after.mode & 0600, 0600) << "the owner must still read and write it";
    EXPECT_EQ(after.owner, before.owner);
    EXPECT_EQ(standin::Utf8(SecurityOf(path)), standin::Utf8(security));
    EXPECT_EQ(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_HIDDEN,
              c.hidden ? DWORD{FILE_ATTRIBUTE_HIDDEN} : DWORD{0});
    EXPECT_EQ(Names(project + L"\\app"), std::vector<std::wstring>{L"build.gradle"});
  }
}

// A script of another owner, which this user may write but not make its own again: the
// new text would become this user's file, and under Wine its access list would be read
// against the new owner, so the script's own owner could lose the right to read it. The
// build leaves it as it is. Made on the Unix side (the tests run as root, which may give
// a file to another user); where the owner cannot be changed there, nothing is shown.
TEST_F(AndroidBuildTest, ScriptOfAnotherOwnerIsLeftAsItIs) {
  const gradle::Case fresh = gradle::Cases()[0];
  const std::wstring project = folder_ / L"other-owner";
  const std::wstring path = Project(project, fresh.script);
  ASSERT_TRUE(SetUnixMode(path, "660"));
  const std::string given = RunUnixShell(
      "chown 65534 \\\"$1\\\" && echo done > \\\"$3.part\\\" && mv \\\"$3.part\\\" \\\"$3\\\"",
      UnixPath(path));
  if (given != "done") GTEST_SKIP() << "the script cannot be given to another user here";
  const UnixView before = ReadUnixView(path);
  ASSERT_EQ(before.owner, "65534");
  Prepare(project.c_str());
  EXPECT_EQ(Read(path), fresh.script);
  const UnixView after = ReadUnixView(path);
  EXPECT_EQ(after.owner, "65534");
  EXPECT_EQ(after.mode, before.mode);
  EXPECT_EQ(Names(project + L"\\app"), std::vector<std::wstring>{L"build.gradle"});
}

// What the library meets when it gives the new text the script's security and puts it in
// the script's place: each ends with the script whole (the old text or the patched one)
// and nothing beside it, and never with a patched script readable by others that were
// not allowed to read it.
TEST_F(AndroidBuildTest, SecurityAndReplaceFailures) {
  using standin::FileFault;
  const gradle::Case fresh = gradle::Cases()[0];
  struct FaultCase {
    const char* name;
    FileFault fault;
    bool patched;
  };
  const FaultCase kCases[] = {
      // The script's security cannot be read or given: the script is left as it is
      // rather than patched into a file others may read.
      {"the security cannot be read or set", FileFault::kSecurityFails, false},
      // An unprivileged user on Windows may not name another owner: the access list
      // alone is taken, which is what keeps others out.
      {"the owner may not be given", FileFault::kOwnerRefused, true},
      {"the rename fails", FileFault::kRenameFails, false},
  };
  int n = 0;
  for (const FaultCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::wstring project = folder_ / (L"fault" + std::to_wstring(++n));
    const std::wstring path = Project(project, fresh.script);
    ASSERT_TRUE(SetUnixMode(path, "600"));
    lib_->InjectFileFault(L"", c.fault);
    Prepare(project.c_str());
    lib_->InjectFileFault(L"", FileFault::kNone);
    EXPECT_EQ(Read(path), c.patched ? fresh.expected : fresh.script);
    EXPECT_EQ(Names(project + L"\\app"), std::vector<std::wstring>{L"build.gradle"});
    EXPECT_EQ(ReadUnixView(path).mode & 07, 0) << "the script became readable by others";
  }
}

// PrepareAndroidBuild on a thread of its own, so that a call that does not return can
// be waited for with a limit.
struct PrepareCall {
  PrepareFn prepare;
  void* host;
  const wchar_t* folder;
};
DWORD WINAPI RunPrepare(void* data) {
  const auto* call = static_cast<const PrepareCall*>(data);
  call->prepare(call->host, nullptr, call->folder);
  return 0;
}

// A build script that is not a regular file: a FIFO that another program holds open
// (a read of it waits for that program to write), a link to a device that never ends.
// The build returns at once and writes nothing; a hang is bounded here by a thread.
TEST_F(AndroidBuildTest, ScriptThatIsNotARegularFileReturnsAtOnce) {
  struct Kind {
    const char* name;
    const char* make;  // $1 the script's Unix path; the mark once it is made
  };
  const Kind kKinds[] = {
      {"a FIFO held open by another program",
       "mkfifo \\\"$1\\\" && { exec 3<>\\\"$1\\\"; echo done > \\\"$3.part\\\"; "
       "mv \\\"$3.part\\\" \\\"$3\\\"; sleep 60; } > /dev/null 2>&1 &"},
      {"a link to /dev/zero",
       "ln -s /dev/zero \\\"$1\\\" && echo done > \\\"$3.part\\\" && "
       "mv \\\"$3.part\\\" \\\"$3\\\""},
  };
  int n = 0;
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.name);
    const std::wstring project = folder_ / (L"special" + std::to_wstring(++n));
    ASSERT_TRUE(standin::MakeFolders(project + L"\\app"));
    const std::wstring path = project + L"\\app\\build.gradle";
    ASSERT_EQ(RunUnixShell(k.make, UnixPath(project + L"\\app") + "/build.gradle"), "done");
    PrepareCall call{prepare_, host_.Get(), project.c_str()};
    HANDLE thread = CreateThread(nullptr, 0, &RunPrepare, &call, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    const DWORD waited = WaitForSingleObject(thread, 20000);
    if (waited != WAIT_OBJECT_0) TerminateThread(thread, 1);
    CloseHandle(thread);
    EXPECT_EQ(waited, DWORD{WAIT_OBJECT_0}) << "PrepareAndroidBuild did not return within 20 s";
    EXPECT_EQ(Names(project + L"\\app"), std::vector<std::wstring>{L"build.gradle"});
  }
}

}  // namespace
}  // namespace twtest
