// The library's general exports and description loading, driven through the real
// Tidewire.mfx as the host drives it.
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "exports/export_table.h"
#include "library_test.h"
#include "exports/export_signatures.h"

namespace exports = tw::exports;

namespace twtest {
namespace {

// A document with two languages; each names itself in its texts.
std::string TwoLanguages(const char* extra_root = "") {
  // `extra_root` is spliced in after the Dependencies member, so a non-empty value has to end with
  // its own comma. The default "" leaves the root with Identifier, Dependencies and then the two
  // languages, UK English first. That order matters to the tests that expect the first language.
  return std::string("{\"Identifier\": \"TDWR\", \"Dependencies\": \"\",") + extra_root +
         R"( "UK English": {"About": {"Name": "Tidewire", "Author": "uk-author",
                "Copyright": "uk-copyright", "Comment": "uk-comment", "Help": "uk.chm",
                "URL": "uk-url"}},
             "Francais": {"About": {"Name": "Tidewire FR", "Author": "fr-author",
                "Copyright": "fr-copyright", "Comment": "fr-comment", "Help": "fr.chm",
                "URL": "fr-url"}}})";
}

// The name goes into the JSON unescaped, so it must not hold quotes or backslashes. It also
// becomes the help file name: DocumentNamed("First") answers "First.chm", which tells a test which
// of several documents was read.
std::string DocumentNamed(const std::string& name) {
  return R"({"Identifier": "TDWR", "Dependencies": "", "L": {"About": {"Name": ")" + name +
         R"(", "Help": ")" + name + R"(.chm"}}})";
}

// Adds readers for what the host would see. Most tests find out which document and which language
// are in use by asking for the help file name, because the documents here give each candidate a
// different one.
class GeneralTest : public LibraryTest {
 protected:
  std::string Help() { return Narrow(Export<exports::GetHelpFileNameFn>("GetHelpFileName")()); }
  // Walks the exported array up to its null entry and copies the names, so the result stays valid
  // after the library is unloaded. The array itself must not be null; an empty list is an array
  // whose first entry is null.
  std::vector<std::string> Dependencies() {
    std::vector<std::string> names;
    for (const wchar_t* const* p = Export<exports::GetDependenciesFn>("GetDependencies")(); *p;
         ++p) {
      names.push_back(Narrow(*p));
    }
    return names;
  }
  // Compares the whole text, not the pointer, and adds 1 for each match.
  int CountMessages(const wchar_t* text) {
    int n = 0;
    for (const auto& m : Messages()) n += m.text == text;
    return n;
  }
};

// ---- Export table -------------------------------------------------------------------

// Every entry point, at its ordinal, from the library's one list (src/exports/
// export_table.h, which a native test holds against src/Tidewire.def).
TEST_F(GeneralTest, ExportsByNameAndOrdinal) {
  Load();
  // Adding or removing an export stops the build here until the count is changed too. Without it,
  // a table that lost a row would still pass the loop, which checks just the rows it is given.
  static_assert(tw::kExportCount == 78);
  for (const tw::ExportEntry& row : tw::kExportTable) {
    FARPROC by_name = GetProcAddress(lib_->Handle(), row.name);
    // MAKEINTRESOURCEA puts the ordinal where the name pointer would go, which GetProcAddress
    // takes as a lookup by number. The null check on the name is needed as well: two failed
    // lookups would compare equal.
    FARPROC by_ordinal = GetProcAddress(lib_->Handle(), MAKEINTRESOURCEA(row.ordinal));
    EXPECT_NE(by_name, nullptr) << row.name;
    EXPECT_EQ(by_name, by_ordinal) << row.name << " at ordinal " << row.ordinal;
    // Decorated names must not be exported.
    const std::string decorated = std::string(row.name) + "@" + std::to_string(row.argument_bytes);
    // The stdcall decoration is the name, @ and the argument bytes, with or without a leading
    // underscore. An export taking one pointer, 4 bytes here, is tried as Name@4 and _Name@4.
    EXPECT_EQ(GetProcAddress(lib_->Handle(), decorated.c_str()), nullptr) << decorated;
    EXPECT_EQ(GetProcAddress(lib_->Handle(), ("_" + decorated).c_str()), nullptr) << decorated;
  }
  EXPECT_EQ(GetProcAddress(lib_->Handle(), MAKEINTRESOURCEA(1)), nullptr);
}

TEST_F(GeneralTest, Resources) {
  Load();
  HMODULE m = lib_->Handle();
  wchar_t text[16] = {};
  // LoadStringW returns the length without the terminator, so "MF2" gives 3.
  EXPECT_EQ(LoadStringW(m, 1, text, 16), 3);
  EXPECT_STREQ(text, L"MF2");
  HRSRC rc = FindResourceW(m, MAKEINTRESOURCEW(200), MAKEINTRESOURCEW(10));  // RT_RCDATA
  // Stops the test before a null handle reaches the calls below. The size check does the same for
  // the four bytes read from the resource.
  ASSERT_NE(rc, nullptr);
  ASSERT_EQ(SizeofResource(m, rc), 4u);
  const auto* bytes = static_cast<const unsigned char*>(LockResource(LoadResource(m, rc)));
  // The extra parentheses keep the commas in the braced list from being taken as separators
  // between macro arguments.
  EXPECT_EQ(std::vector<int>(bytes, bytes + 4), (std::vector<int>{0x16, 0x25, 0x08, 0x59}));
  // FindResourceExW takes the type before the name, the reverse of FindResourceW above, so here
  // QUIRE is the type and 102 the name.
  HRSRC doc = FindResourceExW(m, L"QUIRE", MAKEINTRESOURCEW(102),
                              MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
  ASSERT_NE(doc, nullptr);
  // A resource has no terminating null, so the length must come from SizeofResource. The embedded
  // bytes must equal the source file exactly, comments and line ends included.
  const std::string embedded(static_cast<const char*>(LockResource(LoadResource(m, doc))),
                             SizeofResource(m, doc));
  EXPECT_EQ(embedded, SourceFile("resources/Tidewire.json"));

  DWORD ignored = 0;
  // The version block is read from the file on disk, not through the loaded module.
  const DWORD size = GetFileVersionInfoSizeW(lib_->Path().c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(lib_->Path().c_str(), 0, size, info.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT len = 0;
  // The pointer returned lies inside `info`, as do the string values queried below, so the buffer
  // has to outlive them all.
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &len));
  // Each half packs two 16-bit numbers, the higher one first: 0x00010000 is 1.0 and 0x00000001 is
  // 0.1, so the version is 1.0.0.1. The FileVersion text below is a separate value and need not
  // agree with it.
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00000001u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0x00000001u);
  const std::pair<const wchar_t*, const wchar_t*> texts[] = {
      {L"ProductName", L"Tidewire"},
      {L"FileDescription", L"Tidewire, Debug Unicode build 1."},
      {L"FileVersion", L"2.00"},
      {L"InternalName", L"Tidewire.mfx"}};
  for (const auto& [key, expected] : texts) {
    wchar_t* value = nullptr;
    // The block name is the language and the code page in hexadecimal: 0409 is US English and 04B0
    // is 1200, Unicode.
    const std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + key;
    ASSERT_TRUE(VerQueryValueW(info.data(), query.c_str(), reinterpret_cast<void**>(&value), &len))
        << Narrow(key);
    EXPECT_STREQ(value, expected);
  }
}

TEST_F(GeneralTest, GetInfosAnswers) {
  Load();
  auto get_infos = Export<exports::GetInfosFn>("GetInfos");
  // The codes -1 and 1000 lie outside the run from 0 to 9 and must answer 0. Several codes inside
  // it answer 0 too, so that answer does not tell a known code from an unknown one.
  const std::pair<int, uint32_t> cases[] = {{0, 0x0300}, {1, 0}, {2, 0x0100}, {3, 0},
                                            {4, 0},      {5, 0}, {6, 0},      {7, 254},
                                            {8, 1},      {9, 0}, {-1, 0},     {1000, 0}};
  for (const auto& [code, expected] : cases)
    EXPECT_EQ(get_infos(code), expected) << "code " << code;
}

// ---- Initialisation with the embedded document --------------------------------------

TEST_F(GeneralTest, EmbeddedDocumentInitialisesSilently) {
  // No document is put beside the library, so Initialize falls back to the one in its resources.
  Load();
  EXPECT_EQ(Initialize(), 0);
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(Help(), "Help/onesignal.chm");
  const wchar_t* const* deps = Export<exports::GetDependenciesFn>("GetDependencies")();
  // An empty list must still be a valid array, because the host reads the first entry without a
  // check of its own in this test.
  ASSERT_NE(deps, nullptr);
  EXPECT_EQ(deps[0], nullptr);
  // A repeated call must return the same array, so a pointer taken from an earlier call stays
  // good.
  EXPECT_EQ(Export<exports::GetDependenciesFn>("GetDependencies")(), deps);

  wchar_t name[260], author[260], copyright[260], comment[260], url[260];
  auto infos = Export<exports::GetObjInfosFn>("GetObjInfos");
  // Both the host pointer and the edit data may be null here; the texts come from the description
  // alone.
  infos(nullptr, nullptr, name, author, copyright, comment, url);
  EXPECT_EQ(Narrow(name), "Tidewire");
  EXPECT_EQ(Narrow(comment), "Push using OneSignal service");
  EXPECT_EQ(Narrow(author), "Tidewire developers");
  EXPECT_EQ(Narrow(copyright), "Copyright (C) 2026 Tidewire developers");
  EXPECT_EQ(Narrow(url), "https://tidewire.dev/");
  EXPECT_TRUE(Messages().empty());

  // Fixed answers of the lifecycle exports.
  EXPECT_EQ(Export<int32_t(WINAPI*)(void*)>("Free")(host_.Get()), 0);
  EXPECT_EQ(Export<void*(WINAPI*)(void*, void*)>("UpdateEditStructure")(host_.Get(), nullptr),
            nullptr);
  const uint16_t* tree = Export<const uint16_t*(WINAPI*)(void*)>("GetDebugTree")(nullptr);
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree[0], 0xFFFF);
}

TEST_F(GeneralTest, LoadObjectRefreshesThroughTheHost) {
  Load();
  ASSERT_EQ(Initialize(), 0);
  char edit_data[64] = {};
  EXPECT_EQ((Export<int32_t(WINAPI*)(void*, const wchar_t*, void*, int32_t)>("LoadObject")(
                host_.Get(), L"ignored", edit_data, 7)),
            0);
  ASSERT_EQ(host_.calls.size(), 1u);
  // Compares addresses: the library must hand the host the very pointer it was given, not a copy
  // of the data.
  EXPECT_EQ(host_.calls[0].edit_data, edit_data);
  EXPECT_EQ(host_.calls[0].code, 18);
  EXPECT_EQ(host_.calls[0].a, 0u);
  EXPECT_EQ(host_.calls[0].b, 0u);
  EXPECT_EQ(host_.calls[0].c, 0u);
}

TEST_F(GeneralTest, SecondInitializeKeepsTheFirstDescription) {
  ASSERT_EQ(LoadWithDocument(DocumentNamed("First")), 0);
  // Replaces the file the first Initialize read. The second call succeeds yet leaves the first
  // description in use, so rereading a document takes a fresh load of the library.
  Beside(L"Tidewire.json", DocumentNamed("Second"));
  EXPECT_EQ(Initialize(), 0);
  EXPECT_EQ(Help(), "First.chm");
  // A second document that does not parse is still reported, and the first stays.
  Beside(L"Tidewire.json", "{");
  EXPECT_EQ(Initialize(), -1);
  // A count of one also shows that the two Initialize calls before the broken document were
  // silent.
  EXPECT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Help(), "First.chm");
}

// ---- Dependencies and object infos ----------------------------------------------------

TEST_F(GeneralTest, DependenciesFromADocumentOnDisk) {
  ASSERT_EQ(LoadWithDocument(DocumentNamed("Disk")), 0);
  // The document declares no dependencies, so the one entry is the file it was read from.
  EXPECT_EQ(Dependencies(), (std::vector<std::string>{"Tidewire.json"}));
}

// The dependency is the file the document was read from, whichever of the names
// the library looks for it had (this process is a host without a language string,
// so an English one).
TEST_F(GeneralTest, DependenciesNameTheFileThatWasRead) {
  const struct {
    std::vector<const wchar_t*> beside;
    std::vector<std::string> listed;
  } cases[] = {
      {{L"Tidewire.EN.json"}, {"Tidewire.EN.json"}},
      {{L"Tidewire.EN.json", L"Tidewire.json"}, {"Tidewire.EN.json"}},
      {{L"Tidewire.FR.json", L"Tidewire.json"}, {"Tidewire.json"}},
      // Another language's document is not read: the embedded one names nothing.
      {{L"Tidewire.FR.json"}, {}},
  };
  for (const auto& c : cases) {
    // A new folder for each case keeps the files of an earlier case from being found.
    standin::TempFolder folder;
    std::string trace;
    for (const wchar_t* name : c.beside) {
      trace += standin::Utf8(name) + " ";
      ASSERT_TRUE(standin::WriteBytes(folder / name, DocumentNamed("Disk")));
    }
    SCOPED_TRACE(trace);
    // Unloads first, because the assignment below builds the new Library before it destroys the
    // old one, and two copies would be loaded for a moment.
    lib_.reset();
    lib_ = std::make_unique<standin::Library>(folder.Path());
    ASSERT_EQ(Initialize(), 0);
    EXPECT_EQ(Dependencies(), c.listed);
    // An empty list means that the embedded document is in use, so its help file is expected
    // instead of the one on disk.
    EXPECT_EQ(Help(), c.listed.empty() ? "Help/onesignal.chm" : "Disk.chm");
    // `folder` is destroyed at the end of this pass while `lib_` lives on. Windows does not delete
    // the file of a loaded module, so the library has to be unloaded before that.
    lib_.reset();
  }
}

TEST_F(GeneralTest, DependenciesListedInTheDocument) {
  ASSERT_EQ(LoadWithDocument(R"({"Identifier": "TDWR", "Dependencies": ["a.dll", "Ünï.txt"],
                                 "L": {"About": {"Name": "x"}}})"),
            0);
  // The document's own file comes first, then the listed names in their order. The accented name
  // checks that UTF-8 text survives the way to wide characters and back.
  EXPECT_EQ(Dependencies(), (std::vector<std::string>{"Tidewire.json", "a.dll", "Ünï.txt"}));
}

TEST_F(GeneralTest, DependenciesThatAreNotAnArrayListNothing) {
  ASSERT_EQ(LoadWithDocument(R"({"Identifier": "TDWR", "Dependencies": "abc.dll",
                                 "L": {"About": {"Name": "x"}}})"),
            0);
  // A string where an array belongs is passed over without failing the load, and "abc.dll" does
  // not appear.
  EXPECT_EQ(Dependencies(), (std::vector<std::string>{"Tidewire.json"}));
}

// The library's file name, whatever it is, gives the names of its document, of the
// dependency on it and of its message captions alike: all three without the extension.
TEST_F(GeneralTest, ALibraryUnderAnotherNameNamesEverythingAfterIt) {
  struct Case {
    const wchar_t* library;
    const wchar_t* document;
    const char* dependency;
    const wchar_t* caption;
  };
  // The second case has two dots. Just the last extension goes, so Push.v2.mfx looks for
  // Push.v2.json and not Push.json.
  for (const Case& c :
       {Case{L"Pushy.mfx", L"Pushy.json", "Pushy.json", L"Pushy - Error parsing JSON"},
        Case{L"Push.v2.mfx", L"Push.v2.json", "Push.v2.json", L"Push.v2 - Error parsing JSON"}}) {
    SCOPED_TRACE(Narrow(c.library));
    // The message counts below are per case, so captures from the case before must be dropped.
    standin::ClearCaptures();
    Beside(c.document, DocumentNamed("Renamed"));
    lib_.reset();
    lib_ = std::make_unique<standin::Library>(folder_.Path(), c.library);
    ASSERT_EQ(Initialize(), 0);
    EXPECT_EQ(Dependencies(), (std::vector<std::string>{c.dependency}));
    EXPECT_TRUE(Messages().empty());
    // The same file, no longer a document, fails with the library's name in the caption.
    Beside(c.document, "{");
    // A fresh load makes the next call a first Initialize; the instance used so far already holds
    // a description.
    lib_.reset();
    lib_ = std::make_unique<standin::Library>(folder_.Path(), c.library);
    EXPECT_EQ(Initialize(), -1);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].caption, c.caption);
    lib_.reset();
  }
}

TEST_F(GeneralTest, ObjectInfosWithAndWithoutApplication) {
  // Picks the second language, so that a text taken from the current language can be told from one
  // taken from the first. The section name plays no part: other tests use [Mosskit] or no section
  // at all.
  Beside(L"Mosskit.ini", "[Settings]\r\nLanguages=Francais\r\n");
  ASSERT_EQ(LoadWithDocument(TwoLanguages()), 0);
  wchar_t name[260], author[260], copyright[260], comment[260], url[260];
  auto infos = Export<exports::GetObjInfosFn>("GetObjInfos");
  infos(host_.Get(), nullptr, name, author, copyright, comment, url);
  // No application: the name comes from the first language object.
  EXPECT_EQ(Narrow(name), "Tidewire");
  EXPECT_EQ(Narrow(author), "fr-author");
  EXPECT_EQ(Narrow(copyright), "fr-copyright");
  EXPECT_EQ(Narrow(comment), "fr-comment");
  EXPECT_EQ(Narrow(url), "fr-url");
  // A made-up address that stands for an application. Reading through it would fault, so the test
  // also requires that the library does not.
  host_.SetApplication(reinterpret_cast<void*>(0x1234));
  infos(host_.Get(), nullptr, name, author, copyright, comment, url);
  EXPECT_EQ(Narrow(name), "Tidewire FR");
}

TEST_F(GeneralTest, ObjectInfosOfARootWithFewerThanThreeMembers) {
  ASSERT_EQ(LoadWithDocument(R"({"Only": {"About": {"Name": "Solo", "Author": "me"}}})"), 0);
  // The name buffer starts as "unset" so that the empty result below proves the library wrote to
  // it. The other buffers are uninitialised, and the author is compared only after the call has
  // filled it.
  wchar_t name[260] = L"unset", author[260], copyright[260], comment[260], url[260];
  Export<exports::GetObjInfosFn>("GetObjInfos")(nullptr, nullptr, name, author, copyright, comment,
                                                url);
  EXPECT_EQ(Narrow(name), "");
  // The author is still found through the single language object, though the name came back empty.
  EXPECT_EQ(Narrow(author), "me");
}

// ---- Where the document is found -------------------------------------------------------

// Puts a file in the test program's own folder (the host program's folder) for the
// duration of a test.
class ScopedHostFile {
 public:
  // `relative` must lead to a file inside the program's folder and have no leading separator. The
  // destructor climbs from the file until it meets that folder, and a path outside it would never
  // get there.
  explicit ScopedHostFile(const std::wstring& relative, const std::string& bytes) {
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    exe_folder_ = standin::FolderOf(exe);
    path_ = exe_folder_ + L"\\" + relative;
    standin::WriteBytes(path_, bytes);
  }
  ~ScopedHostFile() {
    // The file has to go first, since RemoveDirectoryW removes empty folders only. That also
    // leaves alone a folder that holds something else.
    DeleteFileW(path_.c_str());
    // Leave no folders behind either (Data\Runtime, then Data).
    for (std::wstring folder = standin::FolderOf(path_); folder != exe_folder_;
         folder = standin::FolderOf(folder)) {
      // For Data\Runtime\Tidewire.json this removes Runtime and then Data, and stops at the
      // program's folder. For a file directly in that folder the loop does not run.
      RemoveDirectoryW(folder.c_str());
    }
  }

 private:
  std::wstring exe_folder_;
  std::wstring path_;
};

TEST_F(GeneralTest, LanguageFileBesideTheLibraryWinsOverPlainFile) {
  Beside(L"Tidewire.EN.json", DocumentNamed("LanguageFile"));
  ASSERT_EQ(LoadWithDocument(DocumentNamed("PlainFile")), 0);
  EXPECT_EQ(Help(), "LanguageFile.chm");
}

TEST_F(GeneralTest, HostProgramFoldersAreSearchedAfterTheLibraryFolder) {
  {
    // The inner blocks end the life of these files, so the next block no longer finds them. With
    // both present, the host folder must win over Data\Runtime.
    ScopedHostFile in_host_folder(L"Tidewire.json", DocumentNamed("HostFolder"));
    ScopedHostFile in_runtime(L"Data\\Runtime\\Tidewire.json", DocumentNamed("Runtime"));
    Load();
    ASSERT_EQ(Initialize(), 0);
    EXPECT_EQ(Help(), "HostFolder.chm");
  }
  {
    ScopedHostFile in_runtime(L"Data\\Runtime\\Tidewire.json", DocumentNamed("Runtime"));
    // The library is loaded again because an instance that has a description keeps it through
    // later Initialize calls.
    Load();
    ASSERT_EQ(Initialize(), 0);
    EXPECT_EQ(Help(), "Runtime.chm");
  }
  {
    // A plain file beside the library still loses to a language file of the host folder.
    ScopedHostFile in_host_folder(L"Tidewire.EN.json", DocumentNamed("HostLanguage"));
    Beside(L"Tidewire.json", DocumentNamed("Beside"));
    Load();
    ASSERT_EQ(Initialize(), 0);
    EXPECT_EQ(Help(), "HostLanguage.chm");
  }
}

TEST_F(GeneralTest, DocumentThatCannotBeOpenedIsNotReplacedByTheResource) {
  Beside(L"Tidewire.json", DocumentNamed("Locked"));
  // A share mode of 0 makes any other attempt to open the file fail while the handle is open. The
  // file still exists, so the search finds it but the read cannot succeed.
  HANDLE lock = CreateFileW((folder_ / L"Tidewire.json").c_str(), GENERIC_READ, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  Load();
  EXPECT_EQ(Initialize(), -1);
  // Released before the ASSERT below, which would return from the test at once and leave the file
  // locked.
  CloseHandle(lock);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].text, L"JSON file not found on disk or in MFX resources");
  EXPECT_EQ(Messages()[0].caption, L"Tidewire - Error");
  EXPECT_EQ(Messages()[0].style, static_cast<UINT>(MB_OK));
}

TEST_F(GeneralTest, MissingResourceIsReportedTwice) {
  // A build of the library without its embedded document, loaded as Tidewire.mfx.
  const std::wstring variant =
      standin::FolderOf(standin::BuiltLibraryPath()) + L"\\TidewireWithoutDocument.mfx";
  // The third argument is the file to load; the second is the name it gets, which is why the
  // captions below still say Tidewire.
  lib_ = std::make_unique<standin::Library>(folder_.Path(), L"Tidewire.mfx", variant);
  EXPECT_EQ(Initialize(), -1);
  // The order matters: the resource lookup reports its own failure first, then the load reports
  // that no document was found. A locked file gives just the second message.
  ASSERT_EQ(Messages().size(), 2u);
  EXPECT_EQ(Messages()[0].text, L"Missing a resource! Type json, number 102.");
  EXPECT_EQ(Messages()[0].caption, L"Tidewire - Error");
  EXPECT_EQ(Messages()[0].style, static_cast<UINT>(MB_ICONERROR));
  EXPECT_EQ(Messages()[1].text, L"JSON file not found on disk or in MFX resources");
  EXPECT_EQ(Messages()[1].caption, L"Tidewire - Error");
  EXPECT_EQ(Messages()[1].style, static_cast<UINT>(MB_OK));
}

// ---- Documents that do not load -----------------------------------------------------

struct BadDocument {
  // Becomes part of the test's name, so it has to be unique and made of letters, digits and
  // underscores.
  const char* name;
  std::string bytes;
  const wchar_t* message;  // null: json-parser's own text, checked for being non-empty
};

class BadDocumentTest : public GeneralTest, public ::testing::WithParamInterface<BadDocument> {};

TEST_P(BadDocumentTest, IsReportedAndInitializeFails) {
  const BadDocument& c = GetParam();
  // LoadWithDocument passes on the result of Initialize.
  EXPECT_EQ(LoadWithDocument(c.bytes), -1);
  ASSERT_EQ(Messages().size(), 1u);
  if (c.message != nullptr) {
    EXPECT_EQ(Messages()[0].text, c.message);
  } else {
    EXPECT_FALSE(Messages()[0].text.empty());
  }
  EXPECT_EQ(Messages()[0].caption, L"Tidewire - Error parsing JSON");
  EXPECT_EQ(Messages()[0].style, static_cast<UINT>(MB_OK));
  // Nothing was built: the exports that read the document still answer.
  EXPECT_EQ(Help(), "");
}

// Comments are taken out before parsing, so an unclosed one is reported with its position by the
// library itself and can be compared exactly. A document that is nothing but a comment leaves the
// parser no value, much like the empty one.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadDocumentTest,
    ::testing::Values(BadDocument{"unclosed_block", "{\n/* open\n}",
                                  L"Line 2, char 2: Opened /* */ comment without closing it."},
                      BadDocument{"line_comment_without_newline", "{}\n// last",
                                  L"Line 1, char 3: Opened // comment but no newline encountered."},
                      BadDocument{"parser_error", "{\"a\": [1, 2}", nullptr},
                      BadDocument{"zero_length", "", nullptr},
                      BadDocument{"only_a_comment", "// nothing else\n", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GeneralTest, DocumentThatIsNotUtf8StillLoads) {
  // The byte E9 would start a three-byte UTF-8 sequence and FF never occurs in UTF-8, so the help
  // text is invalid from its fourth byte on. This root has no Dependencies member either, and the
  // load must still succeed.
  ASSERT_EQ(LoadWithDocument("{\"Identifier\": \"TDWR\", \"L\": {\"About\": {\"Name\": \"x\", "
                             "\"Help\": \"caf\xE9\xFF.chm\"}}}"),
            0);
  // Compares the valid start alone; what becomes of the bad bytes is left open.
  EXPECT_EQ(Help().substr(0, 3), "caf");
}

TEST_F(GeneralTest, OutOfMemoryWhileLoadingNeverCrashes) {
  Beside(L"Tidewire.json", SourceFile("resources/Tidewire.json"));
  // One failed allocation at a time, at points spread over the whole load.
  for (int successes : {0, 1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64, 96, 128, 192, 256}) {
    standin::ClearCaptures();
    Load();
    lib_->FailAllocationAfter(successes);
    const int32_t result = Initialize();
    // Turns the failing off again before the checks and the next Load, which need memory
    // themselves.
    lib_->FailAllocationAfter(-1);
    if (result == -1) {
      EXPECT_FALSE(Messages().empty()) << "after " << successes << " allocations";
    } else {
      // Success is allowed, since the load may finish before the chosen allocation is reached or
      // get by without it. What may not happen is a failure without a message, or another result.
      EXPECT_EQ(result, 0) << "after " << successes << " allocations";
    }
  }
}

// ---- Mosskit.ini ------------------------------------------------------------------------

TEST_F(GeneralTest, NoSettingsFileUsesTheFirstLanguage) {
  ASSERT_EQ(LoadWithDocument(TwoLanguages()), 0);
  EXPECT_EQ(Help(), "uk.chm");
  // A missing settings file is a normal state and is not reported, unlike a file that has no
  // language list.
  EXPECT_TRUE(Messages().empty());
}

TEST_F(GeneralTest, SettingsListWithSpacedEqualsMatchesIgnoringCaseAndIsRemembered) {
  // The list is split at semicolons, and the spaces around the equals sign and the entries are
  // dropped. "French" matches no language object, so the next entry is tried, and "francais"
  // matches "Francais".
  Beside(L"Mosskit.ini", "[Mosskit]\r\nLanguages = French; francais\r\nOther=1\r\n");
  ASSERT_EQ(LoadWithDocument(TwoLanguages()), 0);
  EXPECT_EQ(Help(), "fr.chm");
  // The choice is remembered: a changed settings file is not read again.
  Beside(L"Mosskit.ini", "Languages=UK English\r\n");
  // Reading the file again would give "uk.chm" here.
  EXPECT_EQ(Help(), "fr.chm");
  EXPECT_TRUE(Messages().empty());
}

TEST_F(GeneralTest, SettingsListWithoutLineEnd) {
  // The last entry must end at the end of the file as well as at a line break.
  Beside(L"Mosskit.ini", "Languages=Nope;Francais");
  ASSERT_EQ(LoadWithDocument(TwoLanguages()), 0);
  EXPECT_EQ(Help(), "fr.chm");
}

TEST_F(GeneralTest, SettingsBesideTheUnicodeFolder) {
  // This goes in the parent folder, while the library and its document are in Unicode below it.
  Beside(L"Mosskit.ini", "Languages=Francais\r\n");
  standin::WriteBytes(folder_ / L"Unicode\\Tidewire.json", TwoLanguages());
  lib_ = std::make_unique<standin::Library>(folder_ / L"Unicode");
  ASSERT_EQ(Initialize(), 0);
  EXPECT_EQ(Help(), "fr.chm");
}

TEST_F(GeneralTest, SettingsNamingOnlyAbsentLanguagesFallBackEveryTime) {
  // The empty entry between the two semicolons must match nothing and must not end the list early.
  Beside(L"Mosskit.ini", "Languages=Klingon;;Elvish\r\n");
  ASSERT_EQ(LoadWithDocument(TwoLanguages()), 0);
  EXPECT_EQ(Help(), "uk.chm");
  Beside(L"Mosskit.ini", "Languages=Francais\r\n");
  EXPECT_EQ(Help(), "fr.chm");  // not remembered, so read again
}

TEST_F(GeneralTest, SettingsWithoutListAreReportedOnEveryCall) {
  // The first text has the key Language, which must not pass for Languages; the second is an empty
  // file.
  for (const char* ini : {"[Mosskit]\r\nLanguage=Francais\r\n", ""}) {
    Beside(L"Mosskit.ini", ini);
    ASSERT_EQ(LoadWithDocument(TwoLanguages()), 0);
    const wchar_t* text = L"Languages not found in .ini file. Using default.";
    // Loading may already have shown this message, so the check is on the increase: two calls must
    // add exactly two.
    const int before = CountMessages(text);
    EXPECT_EQ(Help(), "uk.chm");
    EXPECT_EQ(Help(), "uk.chm");
    EXPECT_EQ(CountMessages(text), before + 2);
    for (const auto& m : Messages()) {
      EXPECT_EQ(m.caption, L"Mosskit Debug CurrentLanguage()");
      EXPECT_EQ(m.style, static_cast<UINT>(MB_ICONERROR));
    }
    // Starts the next settings text with no messages from this one.
    standin::ClearCaptures();
  }
}

TEST_F(GeneralTest, DefaultLanguagePassesOverObjectsWithoutAName) {
  // Draft stands first and has a help file, but no Name, so the default must go on to Real.
  ASSERT_EQ(LoadWithDocument(R"({"Identifier": "TDWR", "Dependencies": "",
      "Draft": {"About": {"Help": "draft.chm"}},
      "Real": {"About": {"Name": "Real", "Help": "real.chm"}}})"),
            0);
  EXPECT_EQ(Help(), "real.chm");
}

}  // namespace
}  // namespace twtest
