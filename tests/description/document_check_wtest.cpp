// The document checker of the host stand-in (tidewire-host check): for broken
// documents, exactly the message boxes the library shows, in order, each placed in
// the document, and the verdict; the user's file stays as it was.
#include <windows.h>

#include <string>
#include <vector>

#include "checker.h"
#include "host_program.h"
#include "library_test.h"

namespace twtest {
namespace {

using standin::CheckDocument;
using standin::CheckResult;

// A document with one language object holding `body` (members after "About").
std::string Doc(const std::string& body, const std::string& about = R"({"Name": "Tidewire"})") {
  return "{\n\"Identifier\": \"TDWR\",\n\"UK English\": {\n\"About\": " + about +
         (body.empty() ? "" : ",\n" + body) + "\n}\n}\n";
}

// Builds the value of a "Parameters" member with n equal entries: Parameters(2, "Text") gives
// [["Text", "p"], ["Text", "p"]], and n = 0 gives []. The type goes in without escaping, so it
// must not hold quotes or backslashes.
std::string Parameters(int n, const char* type) {
  std::string out = "[";
  // The separator goes in front of each entry but the first, so the list never ends in a comma.
  for (int i = 0; i < n; ++i) out += std::string(i ? ", " : "") + "[\"" + type + "\", \"p\"]";
  return out + "]";
}

// One expected message box. Caption and text are compared whole, so a changed space or line end in
// them fails the test.
struct Shown {
  const char* caption;
  std::string text;
  // Looked for as a substring, because the full place can say more than the case cares about. Keep
  // it long enough to name one element and not its neighbour.
  const char* where;  // a part of the place the checker gives
};

// One broken document with the boxes it must cause. The messages stand in the order shown, and a
// box too many fails as surely as one too few.
struct Case {
  const char* name;
  std::string document;
  std::vector<Shown> messages;
  // The same numbers the command exits with: 1 for a document that loads with warnings, 2 for one
  // that would not load.
  int verdict;
  // Kept last and given a default so that cases can leave it out of their braces. Empty means that
  // no language is asked for; it must not be null, since the packaged checker's test reads its
  // first character.
  const wchar_t* language = L"";
};

const char* const kTemplateText =
    "Template properties are unedited in JSON. Please amend them.\n\nYou need to update the "
    "About section of your JSON file. Make sure to do it for all languages in the JSON.";

// The table is built anew on each call and serves both test classes: here the messages are
// compared one by one, further down only the output of two programs. A case added here therefore
// runs in both.
std::vector<Case> BrokenDocuments() {
  // Longer than the 65535 bytes named in the expected place, so this one default value is enough
  // to pass the limit.
  const std::string long_default(66000, 'x');
  return {
      {"line comment without line end",
       "{\n\"Identifier\": \"TDWR\" // the id",
       {{"Tidewire - Error parsing JSON",
         "Line 1, char 23: Opened // comment but no newline encountered.",
         "line 2, column 22 (byte offset 23)"}},
       2},
      {"block comment never closed",
       "{\n\"Identifier\": \"TDWR\"\n/* draft\n}\n",
       {{"Tidewire - Error parsing JSON",
         "Line 4, char 23: Opened /* */ comment without closing it.",
         "line 3, column 1 (byte offset 23)"}},
       2},
      {"json-parser refuses the text",
       "{\n\"Identifier\": \"TDWR\"\n\"UK English\": {}\n}\n",
       {{"Tidewire - Error parsing JSON", "3:0: Expected , before \"",
         "line 3, column 1 (byte offset 23): \"UK English\": {}"}},
       2},
      {"empty file", "", {{"Tidewire - Error parsing JSON", "1:0: Unexpected ", "line 1"}}, 2},
      {"no language object",
       "{\"Identifier\": \"TDWR\", \"Dependencies\": \"\"}",
       {{"Mosskit - Internal JSON error.",
         "The JSON parser could not find the current language object.",
         "no member is a language object"}},
       1},
      {"bad ACE entries of each kind",
       Doc("\"Actions\": [{\"Title\": \"A0\"}, \"oops\", {\"Title\": \"A2\"}],\n"
           "\"Conditions\": [{\"Title\": \"C0\", \"Parameters\": " +
           Parameters(17, "Text") +
           "}],\n"
           "\"Expressions\": [{\"Title\": \"E0(\", \"Returns\": \"Text\"}, 3]"),
       {{"Mosskit - Error reading action", "Invalid JSON reference, expected object.",
         "action 1: not an object; the actions after it get no record"},
        {"Mosskit - Error reading action", "Invalid JSON reference, expected object.",
         "action 1: not an object (shown again in place of action 2"},
        {"Mosskit - Error reading condition", "Too many parameters in condition.",
         "condition 0 (\"C0\"): more than 16"},
        {"Mosskit - Error reading expression", "Invalid JSON reference, expected object.",
         "expression 1: not an object"}},
       1},
      {"unknown parameter and return types",
       Doc("\"Actions\": [{\"Title\": \"A0\", \"Parameters\": [[\"Text\", \"k\"], [\"Txet\", "
           "\"v\"]]},\n"
           "  {\"Title\": \"A1\", \"Parameters\": [[\"Custom7\", \"c\"], [\"Number\", \"n\"]]}],\n"
           "\"Conditions\": [{\"Title\": \"C0\", \"Parameters\": [[\"\", \"blank\"]]}],\n"
           "\"Expressions\": [{\"Title\": \"E0(\"},\n"
           "  {\"Title\": \"E1(\", \"Returns\": \"Double\", \"Parameters\": [[\"Position\", "
           "\"p\"]]}]"),
       {{"Mosskit - Error", "Error reading Parameter type \"Txet\"; text did not match anything.",
         "action 0 (\"A0\"), parameter 1 (\"v\")"},
        {"Mosskit - Error", "Error reading Parameter type \"Number\"; text did not match anything.",
         "action 1 (\"A1\"), parameter 1 (\"n\")"},
        {"Mosskit - Error", "Error reading Parameter type \"\"; text did not match anything.",
         "condition 0 (\"C0\"), parameter 0 (\"blank\")"},
        {"Mosskit - Error", "Error reading expression return; returns '', which is unrecognised.",
         "expression 0 (\"E0(\"), its \"Returns\""},
        {"Mosskit - Error",
         "Error reading expression return; returns 'Double', which is unrecognised.",
         "expression 1 (\"E1(\"), its \"Returns\""},
        {"Mosskit - Error",
         "Error reading Parameter type \"Position\"; text did not match anything.",
         "expression 1 (\"E1(\"), parameter 0 (\"p\")"}},
       1},
      {"property types the sheet refuses",
       Doc("\"Properties\": [{\"Type\": \"!Start item\", \"Title\": \"s\"},\n"
           "  {\"Type\": \"customThing\", \"Title\": \"c\"},\n"
           "  {\"Type\": \"Editbox Folder\", \"Title\": \"f\"},\n"
           "  {\"Title\": \"untyped\"},\n"
           "  {\"Type\": \"combo box\", \"Title\": \"k\", \"DefaultState\": \"a\"}]"),
       {{"Mosskit - JSON Property parser",
         "You have specified an invalid Parameter type: [!Start item].\r\nPlease ensure you are "
         "permitted to use this.",
         "property 0 (\"s\", type \"!Start item\")"},
        {"Quire note", "Detected as custom.", "property 1 (\"c\", type \"customThing\")"},
        {"Mosskit error",
         "The Parameter type specified was unrecognised: [Editbox Folder].Check your spelling of "
         "the \"Type\" Parameter.",
         "property 2 (\"f\", type \"Editbox Folder\"): the property gets no definition"},
        {"Mosskit error",
         "The Parameter type specified was unrecognised: [].Check your spelling of the \"Type\" "
         "Parameter.",
         "property 3 (\"untyped\", type \"\")"},
        {"Mosskit error", "Warning: no items detected in combobox property.",
         "property 4 (\"k\", type \"combo box\"): no \"Items\""},
        // The edit-data size has no layout for the refused types either.
        {"Mosskit - Error", "Can't handle property type \"!Start item\".", "property 0"},
        {"Mosskit - Error", "Can't handle property type \"customThing\".", "property 1"},
        {"Mosskit - Error", "Can't handle property type \"Editbox Folder\".", "property 2"},
        {"Mosskit - Error", "Can't handle property type \"\".", "property 3"},
        {"Mosskit - setup warning",
         "Specified a default string in a combobox property that does not exist in items list.",
         "property 4 (\"k\", type \"combo box\"), its \"DefaultState\": not one of its \"Items\""},
        // Elements without a definition shift the IDs: the combo box's item 0x80001
        // names position 1, the custom property, which has no value to give.
        {"Mosskit Property Error", "Don't understand JSON property type, can't return Prop.",
         "the property sheet's item 0x80001, read as property 1 (\"c\", type \"customThing\")"}},
       1},
      {"a combo box without items after one with items",
       Doc("\"Properties\": [{\"Type\": \"Combo Box\", \"Title\": \"full\", \"Items\": [\"a\"], "
           "\"DefaultState\": \"a\"},\n"
           "  {\"Type\": \"Combo Box\", \"Title\": \"empty\", \"Items\": [], \"DefaultState\": "
           "\"a\"},\n"
           "  {\"Type\": \"Combo Box\", \"Title\": \"listless\", \"Items\": \"a\", "
           "\"DefaultState\": \"a\"}]"),
       {{"Mosskit error", "Warning: no items detected in combobox property.",
         "property 1 (\"empty\", type \"Combo Box\"): no \"Items\""},
        {"Mosskit error", "Warning: no items detected in combobox property.",
         "property 2 (\"listless\", type \"Combo Box\"): no \"Items\""},
        {"Mosskit - setup warning",
         "Specified a default string in a combobox property that does not exist in items list.",
         "property 1 (\"empty\", type \"Combo Box\"), its \"DefaultState\""},
        {"Mosskit - setup warning",
         "Specified a default string in a combobox property that does not exist in items list.",
         "property 2 (\"listless\", type \"Combo Box\"), its \"DefaultState\""}},
       1},
      {"template texts left in place",
       Doc("", R"({"Name": "mosskit template", "Copyright": "(C) 2026"})"),
       {{"Tidewire - Mosskit SDK warning", kTemplateText,
         "\"About\" of the language object \"UK English\": \"Name\" still the template's"}},
       1},
      {"template words in the copyright line",
       Doc("", R"({"Name": "Tidewire", "Copyright": "Made BY YOUR NAME"})"),
       {{"Tidewire - Mosskit SDK warning", kTemplateText, "\"Copyright\" still the template's"}},
       1},
      {"wrong default values",
       Doc("\"Properties\": [{\"Type\": \"Editbox String\", \"Title\": \"good\", \"DefaultState\": "
           "\"x\"},\n"
           "  {\"Type\": \"Editbox String\", \"Title\": \"s\", \"DefaultState\": 5},\n"
           "  {\"Type\": \"Editbox Number\", \"Title\": \"n\", \"DefaultState\": 5.7},\n"
           "  {\"Type\": \"Combo Box\", \"Title\": \"c\", \"Items\": [\"a\"], \"DefaultState\": "
           "\"A\"},\n"
           "  {\"Type\": \"Combo Box\", \"Title\": \"d\", \"Items\": [\"a\"], \"DefaultState\": "
           "1},\n"
           "  {\"Type\": \"Checkbox\", \"Title\": \"b\", \"DefaultState\": \"true\"}]"),
       {{"Mosskit - setup warning", "Invalid or no default string value specified.",
         "property 1 (\"s\", type \"Editbox String\"), its \"DefaultState\": not a text"},
        {"Mosskit setup warning", "Invalid or no default integer value specified.",
         "property 2 (\"n\", type \"Editbox Number\"), its \"DefaultState\""},
        {"Mosskit - setup warning", "Invalid or no default string specified.",
         "property 4 (\"d\", type \"Combo Box\")"},
        {"Mosskit setup warning", "Invalid or no default checkbox value specified.",
         "property 5 (\"b\", type \"Checkbox\")"}},
       1},
      {"default texts too large for the edit data",
       Doc("\"Properties\": [{\"Type\": \"Editbox String\", \"DefaultState\": \"" + long_default +
           "\"}]"),
       {{"Mosskit - Error", "Property default sizes are too large.", "more than 65535 bytes"}},
       1},
      {"the language named is the one checked",
       "{\"Identifier\": \"TDWR\",\n\"UK English\": {\"About\": {\"Name\": \"Tidewire\"}},\n"
       "\"Francais\": {\"About\": {\"Name\": \"Tidewire\"}, \"Actions\": [{\"Title\": \"Envoyer\", "
       "\"Parameters\": [[\"Texte\", \"Cle\"]]}]}}",
       {{"Mosskit - Error", "Error reading Parameter type \"Texte\"; text did not match anything.",
         "action 0 (\"Envoyer\"), parameter 0 (\"Cle\")"}},
       1,
       L"FRANCAIS"},
  };
}

// GoogleTest makes a new fixture object for each test, so each test starts with its own temporary
// folder and no document in it.
class DocumentCheckTest : public ::testing::Test {
 protected:
  // Writes the document over whatever the last call left at the same path, then checks it. Tests
  // may call it in a loop, but the file on disk is then that of the latest call.
  CheckResult Check(const std::string& document, const std::wstring& language = L"") {
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and cannot be used
    // in a function that returns a result.
    EXPECT_TRUE(standin::WriteBytes(path_, document));
    return CheckDocument(path_, language);
  }
  // Must be declared before path_, whose initializer uses it: members are initialized in the order
  // of their declaration.
  standin::TempFolder folder_;
  std::wstring path_ = folder_ / L"Edited.json";
};

// Runs each case through CheckDocument inside this process and compares the whole list of boxes,
// then the verdict and the flags that go with it.
TEST_F(DocumentCheckTest, ReportsExactlyTheLibrarysMessagesInOrderWithTheirPlaces) {
  for (const Case& c : BrokenDocuments()) {
    // Puts the case's name into any failure below; without it a failure in the loop would not tell
    // which document caused it.
    SCOPED_TRACE(c.name);
    const CheckResult result = Check(c.document, c.language);
    const auto shown = result.Messages();
    // Has to be fatal, since the loop below indexes both lists with one counter. A wrong count
    // thus ends the test, and the cases after it are not run.
    ASSERT_EQ(shown.size(), c.messages.size());
    for (size_t i = 0; i < shown.size(); ++i) {
      SCOPED_TRACE("message " + std::to_string(i + 1));
      EXPECT_EQ(standin::Utf8(shown[i]->caption), c.messages[i].caption);
      EXPECT_EQ(standin::Utf8(shown[i]->text), c.messages[i].text);
      // The place is printed on failure because a failed substring search alone would not show
      // what the checker said.
      EXPECT_NE(shown[i]->where.find(c.messages[i].where), std::string::npos) << shown[i]->where;
    }
    EXPECT_EQ(result.verdict, c.verdict);
    // The flag and the verdict must agree: a document counts as loaded with verdict 1 and as not
    // loaded with verdict 2.
    EXPECT_EQ(result.loaded, c.verdict != standin::kWouldNotLoad);
    // Notes are the checker's own remarks, such as the one on a language the document lacks. For
    // the last case this also shows that "FRANCAIS" was matched to the member "Francais" despite
    // the different case.
    EXPECT_TRUE(result.notes.empty());
  }
}

// The counterpart of the broken documents: no box, no note-worthy warning and a clean verdict, yet
// the list of findings is not empty, because traces are kept in it as well.
TEST_F(DocumentCheckTest, TheShippedDocumentIsCleanAndItsTracesAreListed) {
  const CheckResult result = Check(SourceFile("resources/Tidewire.json"));
  EXPECT_EQ(result.verdict, standin::kClean);
  EXPECT_TRUE(result.Messages().empty());
  EXPECT_EQ(result.language, "UK English");
  EXPECT_TRUE(result.document_warnings.empty());
  // The run object reads property 0 through a traced conversion: its lines are listed.
  bool traced = false;
  // Findings hold both boxes and traces, told apart by is_message, whereas Messages() gave the
  // boxes alone. One matching trace from the right stage is enough, and the space at the end of
  // the text is part of the match.
  for (const standin::Finding& f : result.findings) {
    traced |= !f.is_message && f.stage == "CreateRunObject" &&
              standin::Utf8(f.text) == "Enter your App OneSignal ID ";
  }
  EXPECT_TRUE(traced);
}

// Asking for a language that is not there does not stop the check: it falls back to "UK English"
// and says so in a note. The verdict rises to a warning although the library shows no box.
TEST_F(DocumentCheckTest, ALanguageTheDocumentLacksIsAWarningOfTheChecker) {
  const CheckResult result = Check(SourceFile("resources/Tidewire.json"), L"Klingon");
  EXPECT_EQ(result.verdict, standin::kLoadsWithWarnings);
  EXPECT_TRUE(result.Messages().empty());
  // Fatal, because the next line reads the first note.
  ASSERT_EQ(result.notes.size(), 1u);
  EXPECT_NE(result.notes[0].find("\"Klingon\""), std::string::npos);
  EXPECT_EQ(result.language, "UK English");
}

// Calls CheckDocument directly, since Check would first create the file. An unreadable path shares
// its verdict with a document that would not load; the failure text is what sets it apart.
TEST_F(DocumentCheckTest, AFileThatCannotBeReadIsNotChecked) {
  const CheckResult missing = CheckDocument(folder_ / L"absent.json", L"");
  EXPECT_EQ(missing.verdict, standin::kWouldNotLoad);
  EXPECT_FALSE(missing.failure.empty());
  // A folder exists but cannot be read as a file, so this takes a different way to failure than
  // the absent name above.
  const CheckResult folder = CheckDocument(folder_.Path(), L"");
  EXPECT_EQ(folder.verdict, standin::kWouldNotLoad);
  EXPECT_FALSE(folder.failure.empty());
}

// Compares three things before and after a check: the file's bytes, its last write time and the
// names in its folder. The write time catches a rewrite with the same bytes, which the first
// comparison would miss.
TEST_F(DocumentCheckTest, TheUsersFileAndItsFolderStayAsTheyWere) {
  // The only action is a number and not an object, so the check has something to report and does
  // not run the clean path alone.
  const std::string document = Doc("\"Actions\": [1]");
  ASSERT_TRUE(standin::WriteBytes(path_, document));
  FILETIME before{}, after{};
  HANDLE f =
      CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  // Only the last write time is asked for. The last access time may change through mere reading
  // and would say nothing about the file being altered.
  GetFileTime(f, nullptr, nullptr, &before);
  // Closed before the check, so that the test's own handle and its sharing mode play no part in
  // how the checker opens the file.
  CloseHandle(f);

  CheckDocument(path_, L"UK English");

  std::string bytes;
  ASSERT_TRUE(standin::ReadBytes(path_, &bytes));
  EXPECT_EQ(bytes, document);
  f = CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  GetFileTime(f, nullptr, nullptr, &after);
  CloseHandle(f);
  // CompareFileTime gives 0 for equal times.
  EXPECT_EQ(CompareFileTime(&before, &after), 0);
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((folder_ / L"*").c_str(), &entry);
  std::vector<std::wstring> names;
  do {
    // Leaves out the entries "." and "..", which a search for * lists in a folder.
    if (entry.cFileName[0] != L'.') names.push_back(entry.cFileName);
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  // Any temporary or backup file left beside the document would make this list longer.
  EXPECT_EQ(names, std::vector<std::wstring>{L"Edited.json"});
}

// Runs the real command line program, so it covers what the calls above do not: the printed
// layout, the numbering of the list and the exit status.
TEST_F(DocumentCheckTest, TheCommandPrintsTheListAndExitsWithTheVerdict) {
  standin::TempFolder scratch;
  const struct {
    std::string document;
    DWORD status;
    // Only a part of the output. The second run's text pins the layout of one entry: number, place
    // and stage on the first line, caption in brackets and text on the next.
    const char* expected;
  } runs[] = {
      {SourceFile("resources/Tidewire.json"), 0, "Verdict: clean"},
      {Doc("\"Expressions\": [{\"Title\": \"E(\", \"Returns\": \"Double\"}]"), 1,
       "  1. expression 0 (\"E(\"), its \"Returns\" (during Initialize)\n"
       "     [Mosskit - Error] Error reading expression return; returns 'Double', which is "
       "unrecognised.\n"},
      {"{ /* never closed", 2, "Verdict: would not load"},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.expected);
    ASSERT_TRUE(standin::WriteBytes(path_, run.document));
    // The path is quoted because a temporary folder's path can contain spaces.
    const HostProgram p = RunHost(L"check \"" + path_ + L"\"", scratch);
    EXPECT_EQ(p.status, run.status) << p.output;
    EXPECT_NE(p.output.find(run.expected), std::string::npos) << p.output;
  }
  // Without a file the command prints its usage and exits with 2, the same status as for a
  // document that would not load, so the text is checked too.
  const HostProgram usage = RunHost(L"check", scratch);
  EXPECT_EQ(usage.status, 2u);
  EXPECT_NE(usage.output.find("usage: tidewire-host check FILE"), std::string::npos);
}

}  // namespace
}  // namespace twtest

namespace twtest {
namespace {

// The package's checker (Tools\Tidewire\tidewire-check.exe) against the stand-in: on
// every broken document above, alone and against the English document, the same
// output and the same exit status as `tidewire-host check` (what `scripts/run.sh
// check` runs) with the built library. The package is the unpacked release named by
// TW_PACKAGE (the release runs these tests on its zip), else one laid out here from
// the build as the release lays it out.
class PackagedChecker : public ::testing::Test {
 protected:
  // Settles package_, on which Checker() and Library() depend. A failed ASSERT in here keeps the
  // test body from running on a half-built package.
  void SetUp() override {
    wchar_t unpacked[MAX_PATH * 4] = {};
    const DWORD n = GetEnvironmentVariableW(L"TW_PACKAGE", unpacked, MAX_PATH * 4);
    // The call returns 0 when the variable is not set, and the size it would need when the buffer
    // is too small. Only a value in between means that the path was copied whole; otherwise the
    // package is laid out here.
    if (n > 0 && n < MAX_PATH * 4) {
      package_ = unpacked;
      return;
    }
    // Has to come before the copies below, because Checker() and Library() build their target
    // paths from it.
    package_ = laid_out_.Path();
    // The checker program is taken from the folder of the built library, so both must have been
    // built into the same place.
    const std::wstring built = standin::FolderOf(standin::BuiltLibraryPath());
    ASSERT_TRUE(standin::MakeFolders(package_ + L"\\Tools\\Tidewire"));
    ASSERT_TRUE(standin::MakeFolders(package_ + L"\\Extensions\\Unicode"));
    ASSERT_TRUE(CopyFileW((built + L"\\tidewire-check.exe").c_str(), Checker().c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(standin::BuiltLibraryPath().c_str(), Library().c_str(), FALSE));
    // With the library these two make the three files that the last test counts in this folder; a
    // translation added here changes that count.
    for (const wchar_t* name : {L"Tidewire.FR.json", L"Tidewire.JP.json"}) {
      ASSERT_TRUE(CopyFileW((std::wstring(TW_SOURCE_DIR L"\\resources\\") + name).c_str(),
                            (package_ + L"\\Extensions\\Unicode\\" + name).c_str(), FALSE));
    }
  }

  // Like Library(), gives a usable path only after SetUp has set package_.
  std::wstring Checker() const { return package_ + L"\\Tools\\Tidewire\\tidewire-check.exe"; }
  std::wstring Library() const { return package_ + L"\\Extensions\\Unicode\\Tidewire.mfx"; }

  // Both programs with the same arguments: the same status and output.
  void ExpectSame(const std::wstring& arguments) {
    // Names the command line in a failure, since one test calls this many times.
    SCOPED_TRACE(standin::Utf8(arguments));
    // Both programs get the very same arguments, paths included, so a path that is printed cannot
    // cause a difference and the outputs can be compared byte for byte.
    const HostProgram packaged = RunProgram(Checker(), arguments, scratch_);
    const HostProgram stand_in = RunHost(arguments, scratch_);
    EXPECT_EQ(packaged.status, stand_in.status);
    EXPECT_EQ(packaged.output, stand_in.output);
  }

  // laid_out_ stays unused when TW_PACKAGE names a package. The documents have a folder of their
  // own, so that nothing is written into the package under test.
  standin::TempFolder laid_out_, scratch_, documents_;
  std::wstring package_;
};

TEST_F(PackagedChecker, ChecksTheBrokenDocumentsAsTheStandInDoes) {
  // The quotes are already part of the value, so it can be appended to a command line as it
  // stands.
  const std::wstring reference = L"\"" TW_SOURCE_DIR L"\\resources\\Tidewire.json\"";
  int n = 0;
  for (const Case& c : BrokenDocuments()) {
    SCOPED_TRACE(c.name);
    // Counted names, document1.json and so on, because the case names are sentences and not meant
    // as file names.
    const std::wstring path = documents_ / (L"document" + std::to_wstring(++n) + L".json");
    ASSERT_TRUE(standin::WriteBytes(path, c.document));
    std::wstring arguments = L"check \"" + path + L"\"";
    // The option is added only when the case names a language, so the other cases also cover the
    // command without it.
    if (*c.language != L'\0') arguments += L" --language \"" + std::wstring(c.language) + L"\"";
    ExpectSame(arguments);
    ExpectSame(arguments + L" --against " + reference);
  }
  // The shipped translations are read from the source tree and not from the package, and only
  // compared with the English document.
  for (const wchar_t* translation : {L"Tidewire.FR.json", L"Tidewire.JP.json"}) {
    ExpectSame(L"check \"" TW_SOURCE_DIR L"\\resources\\" + std::wstring(translation) +
               L"\" --against " + reference);
  }
  // Checked apart from ExpectSame because the usage text contains the program's own name and so
  // differs between the two.
  const HostProgram usage = RunProgram(Checker(), L"check", scratch_);
  EXPECT_EQ(usage.status, 2u);
  EXPECT_NE(usage.output.find("usage: tidewire-check check FILE"), std::string::npos)
      << usage.output;
}

// What a translator sees of the editor, for each language: the stand-in's view of the
// same library, less what needs the host's surface library (the icon).
TEST_F(PackagedChecker, ShowsTheEditorsViewOfThePackagesLibrary) {
  // Cuts the view into sections at each line that starts with "== " and joins them again without
  // the two that need the surface library. Text before the first heading would be kept.
  auto without_icon = [](const std::string& view) {
    std::string out;
    size_t at = 0;
    while (at < view.size()) {
      size_t next = view.find("\n== ", at);
      // The + 1 leaves the line end with the section before it, so the next one starts at its
      // "==". In "== A ==\nx\n== Icon ==\ny\n" the search finds index 9 and the cut falls at 10.
      // The next search starts on that "=", so it cannot find the same heading again and the loop
      // moves on.
      next = next == std::string::npos ? view.size() : next + 1;
      const std::string section = view.substr(at, next - at);
      // rfind with position 0 can match only at the very start, so this tests the section's
      // heading and not a mention of it further down.
      if (section.rfind("== Host surface library ==", 0) != 0 &&
          section.rfind("== Icon ==", 0) != 0) {
        out += section;
      }
      at = next;
    }
    return out;
  };
  for (const wchar_t* language : {L"EN", L"FR", L"JP"}) {
    SCOPED_TRACE(standin::Utf8(language));
    const HostProgram packaged =
        RunProgram(Checker(), std::wstring(L"show --host-language ") + language, scratch_);
    const HostProgram stand_in = RunHost(
        L"--library \"" + Library() + L"\" --host-language " + language + L" show", scratch_);
    EXPECT_EQ(packaged.status, 0u) << packaged.output;
    // Makes sure there is a real view to compare: two empty outputs would be equal as well.
    EXPECT_NE(packaged.output.find("== Menus =="), std::string::npos) << packaged.output;
    EXPECT_EQ(packaged.output.find("== Icon =="), std::string::npos);
    EXPECT_EQ(packaged.output, without_icon(stand_in.output));
  }
  // The library is loaded where it is: nothing is left in the package's folders.
  for (const wchar_t* folder : {L"\\Tools\\Tidewire\\*", L"\\Extensions\\Unicode\\*"}) {
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((package_ + folder).c_str(), &entry);
    int files = 0;
    do {
      // Adds 1 for each entry that does not start with a dot, which leaves out "." and "..".
      files += entry.cFileName[0] != L'.';
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    // One file in the tools folder, the checker; three in the other, the library and two
    // translations. A package named by TW_PACKAGE must hold the same counts.
    EXPECT_EQ(files, std::wstring(folder).find(L"Tools") != std::wstring::npos ? 1 : 3)
        << standin::Utf8(folder);
  }
}

}  // namespace
}  // namespace twtest
