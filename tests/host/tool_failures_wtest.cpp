// The stand-in's and the checker's answers when they cannot do what they are asked:
// a library that is not one, an option without its value, a temporary folder that
// cannot be used, a file or folder that cannot be written (a real full device and a
// real folder that refuses new files, not fakes), and property changes the object
// cannot take. Each must say so, with its own exit status, and leave nothing behind.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "files.h"
#include "library.h"
#include "host_program.h"
#include "library_test.h"

namespace twtest {
namespace {

std::wstring BuiltFolder() { return standin::FolderOf(standin::BuiltLibraryPath()); }
std::wstring Checker() { return BuiltFolder() + L"\\tidewire-check.exe"; }
std::wstring Quote(const std::wstring& path) { return L"\"" + path + L"\""; }

// A folder of the Linux file system that refuses new files to everyone, root included.
constexpr const wchar_t* kUnwritableFolder = L"Z:\\sys\\kernel";
// The Linux device on which every write fails with "no space left".
constexpr const wchar_t* kFullDevice = L"Z:\\dev\\full";

// Names of the entries of `folder`.
std::vector<std::string> Entries(const std::wstring& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(standin::Utf8(name));
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return names;
}

bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Whether the machine has the real folder and device these tests write to (a device
// shows no attributes under Wine, so it is opened).
bool HasRealUnwritablePlaces() {
  const DWORD folder = GetFileAttributesW(kUnwritableFolder);
  HANDLE device = CreateFileW(kFullDevice, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  if (device != INVALID_HANDLE_VALUE) CloseHandle(device);
  return folder != INVALID_FILE_ATTRIBUTES && (folder & FILE_ATTRIBUTE_DIRECTORY) &&
         device != INVALID_HANDLE_VALUE;
}

class ToolFailuresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The programs' own temporary folder, to see that they leave nothing in it.
    temp_ = scratch_ / L"temp";
    ASSERT_TRUE(standin::MakeFolders(temp_));
    document_ = scratch_ / L"document.json";
    ASSERT_TRUE(standin::WriteBytes(document_, SourceFile("resources/Tidewire.json")));
    not_a_dll_ = scratch_ / L"Broken.mfx";
    ASSERT_TRUE(standin::WriteBytes(not_a_dll_, "MZ but nothing else"));
  }
  std::vector<std::wstring> Temp() const { return {L"TEMP=" + temp_, L"TMP=" + temp_}; }
  HostProgram Run(const std::wstring& exe, const std::wstring& arguments) {
    return RunProgram(exe, arguments, scratch_, Temp());
  }

  standin::TempFolder scratch_;
  std::wstring temp_, document_, not_a_dll_;
};

// A library that cannot be loaded or is not a Tidewire library: status 4 and the
// user's file named, never the private copy, and no private folder left in TEMP.
TEST_F(ToolFailuresTest, ALibraryThatIsNotOursHasItsOwnStatus) {
  const std::wstring other_dll = BuiltFolder() + L"\\mmfs2.dll";  // a 32-bit DLL, but not ours
  const std::wstring missing = scratch_ / L"Missing.mfx";
  struct Case {
    std::wstring library;
    const char* says;
  };
  const Case cases[] = {
      {not_a_dll_, "it is not a 32-bit Windows library"},
      {other_dll, "it is not a Tidewire library"},
      {missing, "the file does not exist"},
  };
  for (const Case& c : cases) {
    const std::string named = standin::Utf8(c.library);
    for (const std::wstring& exe : {BuiltFolder() + L"\\tidewire-host.exe", Checker()}) {
      for (const std::wstring& command : {std::wstring(L"show"), L"check " + Quote(document_),
                                          L"--host-language FR check " + Quote(document_)}) {
        const std::wstring arguments = L"--library " + Quote(c.library) + L" " + command;
        SCOPED_TRACE(standin::Utf8(exe + L" " + arguments));
        const HostProgram p = Run(exe, arguments);
        EXPECT_EQ(p.status, 4u) << p.output;
        EXPECT_NE(p.output.find("the library " + named + ": " + c.says), std::string::npos)
            << p.output;
        EXPECT_EQ(p.output.find(standin::Utf8(temp_)), std::string::npos)
            << "names a private copy: " << p.output;
        EXPECT_EQ(Entries(temp_), std::vector<std::string>()) << "left in TEMP";
      }
    }
  }
  // The usage text gives every status, this one beside the others.
  const HostProgram help = Run(Checker(), L"--help");
  EXPECT_EQ(help.status, 0u);
  EXPECT_NE(help.output.find("Exit status: 0 clean, 1 warnings"), std::string::npos) << help.output;
  EXPECT_NE(
      help.output.find(
          "no private folder or copy can be\nmade in TEMP: missing, not writable or full), 3 "
          "structure differs, 4 the library\ncannot be loaded or is not a Tidewire library, 5 "
          "the reference of check --against\ncannot be read or does not parse."),
      std::string::npos)
      << help.output;
}

TEST_F(ToolFailuresTest, OptionsWithoutTheirValueAndUnknownOptionsAreNamed) {
  const struct {
    const wchar_t* arguments;
    const char* says;
  } cases[] = {
      {L"--library", ": --library needs a value\n"},
      {L"show --library", ": --library needs a value\n"},
      {L"--host-language", ": --host-language needs a value\n"},
      {L"--library \"\" show", ": --library needs a value\n"},
      {L"--frobnicate", ": unknown option --frobnicate\n"},
      {L"--frobnicate show", ": unknown option --frobnicate\n"},
      {L"show --frobnicate", ": unknown option --frobnicate for show"},
      {L"save-edit-data --frobnicate", ": unknown option --frobnicate for save-edit-data"},
      {L"icon --frobnicate", ": unknown option --frobnicate for icon"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(standin::Utf8(c.arguments));
    const HostProgram p = RunHost(c.arguments, scratch_, Temp());
    EXPECT_EQ(p.status, 2u) << p.output;
    EXPECT_NE(p.output.find(c.says), std::string::npos) << p.output;
    EXPECT_EQ(p.output.find("unknown command"), std::string::npos) << p.output;
  }
}

// A temporary folder that is missing or cannot be written: a clear error naming it,
// status 2, and the program ends (a hang fails through RunProgram's time limit).
class TemporaryFolderTest : public ToolFailuresTest {
 protected:
  void ExpectNamed(const std::wstring& folder, const char* why) {
    for (const std::wstring& exe : {BuiltFolder() + L"\\tidewire-host.exe", Checker()}) {
      for (const std::wstring& command :
           {L"check " + Quote(document_), L"--host-language FR check " + Quote(document_)}) {
        SCOPED_TRACE(standin::Utf8(exe + L" " + command + L" with TEMP " + folder));
        const HostProgram p =
            RunProgram(exe, command, scratch_, {L"TEMP=" + folder, L"TMP=" + folder}, 120);
        if (p.status == kStoppedAtTimeLimit)
          return;  // a hang, failed already; the others would hang too
        EXPECT_EQ(p.status, 2u) << p.output;
        EXPECT_NE(p.output.find("cannot make a private folder in the temporary folder " +
                                standin::Utf8(folder) + " " + why),
                  std::string::npos)
            << p.output;
      }
    }
  }
};

TEST_F(TemporaryFolderTest, AMissingOneIsNamed) {
  const std::wstring missing = scratch_ / L"no such folder";
  ExpectNamed(missing, "(the folder does not exist)");
  EXPECT_FALSE(Exists(missing));
}

TEST_F(TemporaryFolderTest, AnUnwritableOneIsNamed) {
  if (!HasRealUnwritablePlaces()) GTEST_SKIP() << "no Z:\\sys\\kernel (Linux /sys) on this machine";
  ExpectNamed(kUnwritableFolder, "(access denied)");
}

// save-edit-data and icon on a real full device and into a real folder that refuses new
// files: a message naming the file or the folder, a status that is not 0, and never
// "saved".
TEST_F(ToolFailuresTest, WritesThatFailAreSaidAndLoseNothing) {
  if (!HasRealUnwritablePlaces())
    GTEST_SKIP() << "no Z:\\sys\\kernel or Z:\\dev\\full (Linux /sys, /dev) on this machine";
  const std::wstring unwritable_file = std::wstring(kUnwritableFolder) + L"\\block.bin";
  const struct {
    std::wstring arguments;
    const char* says;
  } cases[] = {
      {L"save-edit-data " + Quote(kFullDevice),
       "cannot write Z:\\dev\\full: the disk is full: 0 of "},
      {L"save-edit-data " + Quote(unwritable_file),
       "cannot write Z:\\sys\\kernel\\block.bin: the folder Z:\\sys\\kernel cannot be written "
       "(access denied)"},
      {L"icon " + Quote(kUnwritableFolder),
       "cannot write Z:\\sys\\kernel\\MakeIconEx.png: the folder Z:\\sys\\kernel cannot be written "
       "(access denied)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(standin::Utf8(c.arguments));
    const HostProgram p = RunHost(c.arguments, scratch_, Temp());
    EXPECT_EQ(p.status, 1u) << p.output;
    EXPECT_NE(p.output.find(c.says), std::string::npos) << p.output;
    EXPECT_EQ(p.output.find("saved:"), std::string::npos) << p.output;
    EXPECT_EQ(p.output.find("MakeIconEx gave an empty icon"), std::string::npos) << p.output;
  }
  EXPECT_FALSE(Exists(unwritable_file));

  // Where it can write, the new block replaces the old file whole, with nothing beside it.
  const std::wstring out_folder = scratch_ / L"out";
  ASSERT_TRUE(standin::MakeFolders(out_folder));
  ASSERT_TRUE(standin::WriteBytes(out_folder + L"\\block.bin", "an older block"));
  const HostProgram saved =
      RunHost(L"save-edit-data " + Quote(out_folder + L"\\block.bin"), scratch_, Temp());
  EXPECT_EQ(saved.status, 0u) << saved.output;
  std::string block;
  ASSERT_TRUE(standin::ReadBytes(out_folder + L"\\block.bin", &block));
  EXPECT_EQ(block, SourceFile("tests/properties/fixtures/edit_data/english.defaults.bin"));
  EXPECT_NE(saved.output.find("saved: " + std::to_string(block.size()) + " bytes"),
            std::string::npos)
      << saved.output;
  EXPECT_EQ(Entries(out_folder), std::vector<std::string>{"block.bin"});
  EXPECT_EQ(Entries(temp_), std::vector<std::string>());
}

// A file marked read-only is the user's: save-edit-data and icon refuse it with status
// 1, naming it, and leave its bytes and its mark as they were, with nothing beside it.
TEST_F(ToolFailuresTest, AReadOnlyFileIsRefusedAndKept) {
  const std::wstring folder = scratch_ / L"kept";
  ASSERT_TRUE(standin::MakeFolders(folder));
  const std::wstring block = folder + L"\\block.bin", icon = folder + L"\\MakeIconEx.png";
  for (const std::wstring& path : {block, icon}) {
    ASSERT_TRUE(standin::WriteBytes(path, "the user's own bytes"));
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
  }
  const struct {
    std::wstring arguments;
    std::wstring file;
  } cases[] = {
      {L"save-edit-data " + Quote(block), block},
      {L"icon " + Quote(folder), icon},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(standin::Utf8(c.arguments));
    const HostProgram p = RunHost(c.arguments, scratch_, Temp());
    EXPECT_EQ(p.status, 1u) << p.output;
    EXPECT_NE(p.output.find("cannot write " + standin::Utf8(c.file) + ": the file is read-only"),
              std::string::npos)
        << p.output;
    std::string bytes;
    EXPECT_TRUE(standin::ReadBytes(c.file, &bytes));
    EXPECT_EQ(bytes, "the user's own bytes");
    EXPECT_NE(GetFileAttributesW(c.file.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  }
  std::vector<std::string> left = Entries(folder);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"MakeIconEx.png", "block.bin"}));
  for (const std::wstring& path : {block, icon})
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// ---- Property changes the object cannot take -------------------------------------------

// set-property on the library's own object (a text and two check boxes): each refusal
// names what is wrong, exits 2 and changes nothing; what the types take still works.
TEST_F(ToolFailuresTest, SetPropertyRefusesWhatTheTypeDoesNotTake) {
  const struct {
    const wchar_t* arguments;
    DWORD status;
    const char* says;
  } cases[] = {
      {L"7 x", 2, "the object has no property 7 (it has 3: 0 to 2)"},
      {L"0x80007 x", 2, "the object has no property 7 (it has 3: 0 to 2)"},
      {L"1x x", 2, "1x is not a property ID or position"},
      {L"1 x", 2, "property 1 (\"Checkbox\") takes no value, only a check on or off, not a text"},
      {L"1 #1", 2,
       "property 1 (\"Checkbox\") takes no value, only a check on or off, not a number"},
      {L"0 #99999999999999999999", 2, "property 0 (\"Editbox String\") takes a text, not a number"},
      {L"0 #-1", 2, "property 0 (\"Editbox String\") takes a text, not a number"},
      {L"0 #4294967296", 2, "property 0 (\"Editbox String\") takes a text, not a number"},
      {L"1 check:of", 2, "a check takes on or off, not \"of\""},
      {L"1 check:OFF", 2, "a check takes on or off, not \"OFF\""},
      {L"2 check:", 2, "a check takes on or off, not \"\""},
      {L"1 check:off", 0, "Value now: unchecked"},
      {L"0 \"new id\"", 0, "Value now: \"new id\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(standin::Utf8(c.arguments));
    const HostProgram p = RunHost(std::wstring(L"set-property ") + c.arguments, scratch_, Temp());
    EXPECT_EQ(p.status, c.status) << p.output;
    EXPECT_NE(p.output.find(c.says), std::string::npos) << p.output;
    // A refused change never reaches the library: no block is shown.
    EXPECT_EQ(p.output.find("After:") != std::string::npos, c.status == 0) << p.output;
  }
}

// The change lists of save-edit-data, on a document with numbers, combo boxes, folders,
// a custom property and check boxes (numbers.json of the frozen edit data). The frozen
// change lists of numbers.changed and combo_first.changed (negative numbers, 0xFFFFFFFF,
// check bits of folders) still give their frozen blocks; each wrong line is named.
TEST_F(ToolFailuresTest, ChangeListsRefuseWhatTheObjectCannotTake) {
  const std::string corpus = "tests/properties/fixtures/edit_data/";
  const std::wstring library = scratch_ / L"numbers\\Tidewire.mfx";
  ASSERT_TRUE(standin::MakeFolders(standin::FolderOf(library)));
  ASSERT_TRUE(CopyFileW(standin::BuiltLibraryPath().c_str(), library.c_str(), FALSE));
  ASSERT_TRUE(standin::WriteBytes(scratch_ / L"numbers\\Tidewire.json",
                                  SourceFile(corpus + "documents/numbers.json")));
  const auto save = [&](const std::string& changes) {
    standin::WriteBytes(scratch_ / L"changes.txt", changes);
    DeleteFileW((scratch_ / L"block.bin").c_str());
    return RunHost(L"--library " + Quote(library) + L" save-edit-data " +
                       Quote(scratch_ / L"block.bin") + L" " + Quote(scratch_ / L"changes.txt"),
                   scratch_, Temp());
  };

  const HostProgram good = save(
      "1 number 42\n2 number 0x80000000\n4 number 0\n8 text \n9 number 2\n12 number 0xFFFFFFFF\n"
      "1 check off\n0 check on\n6 check on\n13 check on\n9 check off\n");
  EXPECT_EQ(good.status, 0u) << good.output;
  std::string block;
  EXPECT_TRUE(standin::ReadBytes(scratch_ / L"block.bin", &block));
  EXPECT_EQ(block, SourceFile(corpus + "numbers.changed.bin"));

  const struct {
    const char* line;
    const char* says;
  } refused[] = {
      {"14 check on", "the object has no property 14 (it has 14: 0 to 13)"},
      {"-1 check on", "the object has no property -1"},
      {"1 number 4294967296",
       "4294967296 is out of range: property 1 (\"Editbox Number\") takes a 32-bit number, "
       "-2147483648 to 4294967295"},
      {"1 number 99999999999999999999", "99999999999999999999 is out of range"},
      {"1 number -2147483649", "-2147483649 is out of range"},
      {"1 number 0x100000000", "0x100000000 is out of range"},
      {"4 number -1",
       "-1 is out of range: property 4 (\"Combo Box\") takes an item's position, 0 to 4294967295"},
      {"1 number 12x", "\"12x\" is not a whole number"},
      {"1 number 1.5", "\"1.5\" is not a whole number"},
      {"1 number ", "\"\" is not a whole number"},
      {"1 text 12", "property 1 (\"Editbox Number\") takes a number, not a text"},
      {"8 number 5", "property 8 (\"Editbox String\") takes a text, not a number"},
      {"5 number 1",
       "property 5 (\"Checkbox\") takes no value, only a check on or off, not a number"},
      {"6 text x", "property 6 (a custom property or folder end) takes no value"},
      {"3 number 1", "property 3 (a custom property or folder end) takes no value"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.line);
    // The wrong line among good ones, which are not made either.
    const HostProgram p = save(std::string("1 number 42\n") + r.line + "\n0 check on\n");
    EXPECT_EQ(p.status, 2u) << p.output;
    EXPECT_NE(p.output.find("changes.txt: line 2: " + std::string(r.says)), std::string::npos)
        << p.output;
    EXPECT_NE(p.output.find("nothing saved to"), std::string::npos) << p.output;
    EXPECT_EQ(p.output.find("change: property"), std::string::npos) << p.output;
    EXPECT_FALSE(Exists(scratch_ / L"block.bin"));
  }
}

}  // namespace
}  // namespace twtest
