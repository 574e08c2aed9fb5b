// Structure parity of a translated description document (tidewire-host check FILE
// --against REFERENCE): one small fixture per kind of difference, each reported at the
// place it points at; texts may differ; the shipped translations pass.
#include <gtest/gtest.h>

#include <string>

#include "host_program.h"
#include "parity.h"

namespace twtest {
namespace {

using standin::CompareStructure;
using standin::ParityResult;

// A small reference in the shape of the real document.
const char* const kReference = R"({
  "Identifier": "TDWR",
  "Dependencies": "",
  "UK English": {
    "About": { "Name": "Tidewire", "Comment": "Push", "Help": "Help/a.chm" },
    "ActionMenu": [[0, "Send Tag"], ["Tags", [1, "Delete Tag"]]],
    "Actions": [
      { "Title": "Send Tag %0 = %1", "Parameters": [["Text", "Key"], ["Integer", "Value"]] },
      { "Title": "Delete Tag", "Parameters": [] }
    ],
    "Conditions": [{ "Title": "%o : Opened", "Triggered": true }],
    "Expressions": [{ "Title": "PushTitle$(", "Returns": "Text" }],
    "Properties": [
      { "Title": "Mode", "Type": "Combo Box", "Items": ["One", "Two"], "DefaultState": "One" },
      { "Title": "Size", "Type": "Editbox Number", "DefaultState": 12 }
    ]
  }
})";

// The reference with `from` replaced by `to` (each must occur exactly once).
std::string Changed(const std::string& from, const std::string& to) {
  // Works on a fresh copy, so each row starts from the untouched reference and differs from it by
  // one replacement only.
  std::string doc = kReference;
  const size_t at = doc.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  // A second occurrence would leave it unclear which place was changed, so it fails the test. When
  // the first search found nothing, at + 1 wraps round to 0 and this search finds nothing either,
  // so a missing text is reported once, by the line above.
  EXPECT_EQ(doc.find(from, at + 1), std::string::npos) << "ambiguous: " << from;
  // EXPECT lets the function run on after a failed search, and replace() throws when the position
  // is npos. The guard returns the unchanged document instead.
  if (at != std::string::npos) doc.replace(at, from.size(), to);
  return doc;
}

// from and to are strings because some rows build long texts at run time; where and what point at
// literals. what is only searched for, so a row may give just the telling part of the report.
struct Case {
  const char* name;
  std::string from, to;
  const char* where;  // the place reported ("" when no difference is expected)
  const char* what;   // a part of the report
};

TEST(StructureParity, EachKindOfDifferenceIsReportedWhereItIs) {
  const Case cases[] = {
      {"texts translated, language renamed, placeholders reordered",
       R"("UK English": {
    "About": { "Name": "Tidewire", "Comment": "Push", "Help": "Help/a.chm" },
    "ActionMenu": [[0, "Send Tag"], ["Tags", [1, "Delete Tag"]]],
    "Actions": [
      { "Title": "Send Tag %0 = %1")",
       R"("Français": {
    "About": { "Name": "Tidewire", "Comment": "Notifications push", "Help": "Help/a.FR.chm" },
    "ActionMenu": [[0, "Envoyer l’étiquette"], ["Étiquettes", [1, "Supprimer l’étiquette"]]],
    "Actions": [
      { "Title": "%1 = %0\u00a0: envoyer")",
       "", ""},
      {"member missing", R"(, "Comment": "Push")", "", "UK English > About",
       "the member \"Comment\" is missing (the reference has it at position 2)"},
      {"member added", R"("Help": "Help/a.chm" })", R"("Help": "Help/a.chm", "Web": "x" })",
       "UK English > About", "the member \"Web\" is not in the reference (added at position 4)"},
      {"member moved", R"({ "Name": "Tidewire", "Comment": "Push", "Help": "Help/a.chm" })",
       R"({ "Help": "Help/a.chm", "Name": "Tidewire", "Comment": "Push" })", "UK English > About",
       "the member \"Help\" has moved: it is at position 1, the reference has it at position 3"},
      {"language object added", "\n  }\n}", "\n  },\n  \"Deutsch\": {}\n}", "the root",
       "the language object \"Deutsch\" is not in the reference"},
      {"array of another length", R"(["One", "Two"])", R"(["Un", "Deux", "Trois"])",
       "UK English > Properties[0] > Items", "an array of 3 element(s) where the reference has 2"},
      {"parameter type keyword", R"(["Integer", "Value"])", R"(["Entier", "Valeur"])",
       "UK English > Actions[0] > Parameters[1][0]",
       "the keyword \"Entier\" where the reference has \"Integer\""},
      {"property type keyword", R"("Combo Box")", R"("Liste déroulante")",
       "UK English > Properties[0] > Type",
       "the keyword \"Liste déroulante\" where the reference has \"Combo Box\""},
      {"returns keyword", R"("Returns": "Text")", R"("Returns": "Texte")",
       "UK English > Expressions[0] > Returns", "the keyword \"Texte\""},
      {"identifier", R"("TDWR")", R"("TDWF")", "Identifier",
       "the text \"TDWF\" where the reference has \"TDWR\""},
      // Kept texts are compared byte for byte: another letter case is another
      // identifier, and a keyword the reference does not write.
      {"identifier in other letter case", R"("TDWR")", R"("tdwr")", "Identifier",
       "the text \"tdwr\" where the reference has \"TDWR\""},
      {"parameter type keyword in other letter case", R"(["Integer", "Value"])",
       R"(["INTEGER", "Valeur"])", "UK English > Actions[0] > Parameters[1][0]",
       "the keyword \"INTEGER\" where the reference has \"Integer\""},
      {"property type keyword in other letter case", R"("Combo Box")", R"("combo box")",
       "UK English > Properties[0] > Type",
       "the keyword \"combo box\" where the reference has \"Combo Box\""},
      {"expression name in other letter case", R"("PushTitle$(")", R"("pushtitle$(")",
       "UK English > Expressions[0] > Title", "the expression name \"pushtitle$(\""},
      {"dependencies", R"("Dependencies": "")", R"("Dependencies": "Tidewire.json")",
       "Dependencies", "where the reference has \"\""},
      {"number", R"("DefaultState": 12)", R"("DefaultState": 13)",
       "UK English > Properties[1] > DefaultState", "the number 13 where the reference has 12"},
      {"same number written as a fraction", R"("DefaultState": 12)", R"("DefaultState": 12.0)", "",
       ""},
      {"menu number", R"([0, "Send Tag"])", R"([2, "Send Tag"])", "UK English > ActionMenu[0][0]",
       "the number 2 where the reference has 0"},
      {"truth value", R"("Triggered": true)", R"("Triggered": false)",
       "UK English > Conditions[0] > Triggered",
       "the truth value false where the reference has true"},
      {"kind of value", R"("Triggered": true)", R"("Triggered": "oui")",
       "UK English > Conditions[0] > Triggered",
       "a text (\"oui\") where the reference has a truth value (true)"},
      {"expression name", R"("PushTitle$(")", R"("TitrePush$(")",
       "UK English > Expressions[0] > Title",
       "the expression name \"TitrePush$(\" where the reference has \"PushTitle$(\""},
      {"placeholder lost", R"("Send Tag %0 = %1")", R"("Envoyer %0")",
       "UK English > Actions[0] > Title", "placeholders %0 where the reference has %0 %1"},
      {"placeholder added", R"("%o : Opened")", R"("%o : %0 ouverte")",
       "UK English > Conditions[0] > Title", "placeholders %o %0 where the reference has %o"},
      {"placeholder %o lost", R"("%o : Opened")", R"("Ouverte")",
       "UK English > Conditions[0] > Title", "placeholders none where the reference has %o"},
      // A character outside the Basic Multilingual Plane takes two of the host's wide
      // characters: 258 + 2 units fill the buffer.
      {"text too long for the host by a character outside the BMP", R"("Title": "Delete Tag")",
       "\"Title\": \"" + std::string(258, 'x') + "\U0001F514\"", "UK English > Actions[1] > Title",
       "a text of 260 characters: the host's buffer holds 259"},
      {"text too long for the host", R"("Title": "Delete Tag")",
       "\"Title\": \"" + std::string(256, 'x') + "\u00e9\u00e9\u00e9\u00e9\"",
       "UK English > Actions[1] > Title", "a text of 260 characters: the host's buffer holds 259"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ParityResult r = CompareStructure(Changed(c.from, c.to), kReference);
    EXPECT_EQ(r.failure, "");
    if (*c.where == '\0') {
      EXPECT_TRUE(r.Same());
      for (const auto& d : r.differences) ADD_FAILURE() << d.where << ": " << d.what;
      continue;
    }
    // Each row on its own: a row that fails does not hide the rows after it.
    EXPECT_EQ(r.differences.size(), 1u);
    if (r.differences.size() != 1) continue;
    EXPECT_EQ(r.differences[0].where, c.where);
    EXPECT_NE(r.differences[0].what.find(c.what), std::string::npos) << r.differences[0].what;
  }
}

// Every placeholder is compared, each on its own: added to a text that has none, and
// lost from a text that has it.
TEST(StructureParity, EachPlaceholderAddedOrLostIsReported) {
  for (const char* p : {"%0", "%1", "%2", "%3", "%4", "%5", "%6", "%7", "%8", "%9", "%o"}) {
    SCOPED_TRACE(p);
    const std::string added =
        Changed(R"("Title": "Delete Tag")", std::string(R"("Title": "Delete Tag )") + p + "\"");
    ParityResult r = CompareStructure(added, kReference);
    ASSERT_EQ(r.differences.size(), 1u);
    EXPECT_EQ(r.differences[0].where, "UK English > Actions[1] > Title");
    EXPECT_EQ(r.differences[0].what,
              std::string("placeholders ") + p + " where the reference has none");
    // The reverse: the reference holds it and the translation lost it.
    r = CompareStructure(kReference, added);
    ASSERT_EQ(r.differences.size(), 1u);
    EXPECT_EQ(r.differences[0].what, std::string("placeholders none where the reference has ") + p);
  }
}

TEST(StructureParity, ATextOfTheHostsFullBufferFailsAndOneLessPasses) {
  // 259 characters and the terminator fill the 260 the host gives; characters are
  // counted as the host's wide characters, not as UTF-8 bytes.
  const std::string fits =
      Changed(R"("Title": "Delete Tag")",
              "\"Title\": \"" + std::string(255, 'x') + "\u00e9\u00e9\u00e9\u00e9\"");
  EXPECT_TRUE(CompareStructure(fits, kReference).Same());
  const std::string fits_outside_bmp =
      Changed(R"("Title": "Delete Tag")", "\"Title\": \"" + std::string(257, 'x') + "\U0001F514\"");
  EXPECT_TRUE(CompareStructure(fits_outside_bmp, kReference).Same());
  const std::string too_long =
      Changed(R"("Title": "Delete Tag")", "\"Title\": \"" + std::string(260, 'x') + "\"");
  EXPECT_FALSE(CompareStructure(too_long, kReference).Same());
}

TEST(StructureParity, ADocumentThatDoesNotParseIsAFailureNotAComparison) {
  const ParityResult r = CompareStructure("{\"Identifier\": ", kReference);
  EXPECT_NE(r.failure.find("the document does not parse"), std::string::npos) << r.failure;
  EXPECT_FALSE(r.Same());
  EXPECT_NE(CompareStructure(kReference, "[").failure.find("the reference does not parse"),
            std::string::npos);
}

// The program as the test script and the release run it, on the shipped documents.
TEST(StructureParity, TheShippedTranslationsMatchTheEnglishDocument) {
  standin::TempFolder scratch;
  const std::wstring resources = std::wstring(TW_SOURCE_DIR L"/resources/");
  for (const wchar_t* name : {L"Tidewire.FR.json", L"Tidewire.JP.json"}) {
    SCOPED_TRACE(standin::Utf8(name));
    const HostProgram p = RunHost(
        L"check \"" + resources + name + L"\" --against \"" + resources + L"Tidewire.json\"",
        scratch);
    EXPECT_EQ(p.status, 0u) << p.output;
    EXPECT_NE(p.output.find("Structure: the same as"), std::string::npos) << p.output;
  }
}

TEST(StructureParity, TheProgramExitsWithThreeForAStructureThatDiffers) {
  standin::TempFolder scratch;
  const std::wstring reference = scratch / L"Tidewire.json",
                     translation = scratch / L"Tidewire.FR.json";
  ASSERT_TRUE(standin::WriteBytes(reference, kReference));
  ASSERT_TRUE(standin::WriteBytes(translation,
                                  Changed(R"(["Integer", "Value"])", R"(["Entier", "Valeur"])")));
  const HostProgram p =
      RunHost(L"check \"" + translation + L"\" --against \"" + reference + L"\"", scratch);
  EXPECT_EQ(p.status, 3u) << p.output;
  EXPECT_NE(
      p.output.find("error: UK English > Actions[0] > Parameters[1][0]: the keyword \"Entier\""),
      std::string::npos)
      << p.output;
}

}  // namespace
}  // namespace twtest
