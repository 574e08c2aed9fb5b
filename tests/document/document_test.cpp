#include "document/document.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "description/language.h"
#include "document/parse.h"

namespace tw::doc {
namespace {

struct Parsed {
  explicit Parsed(const char* text) {
    std::string error;
    root = ParseDescription(text, std::strlen(text), &error);
    EXPECT_NE(root, nullptr) << error;
  }
  ~Parsed() { FreeDescription(root); }
  const Value& operator*() const { return *root; }
  json_value* root;
};

// A document far larger than one block of the parse's memory, with pieces of every
// size (a string longer than a block among them), reads back whole; a failed parse
// leaves nothing behind and says why.
TEST(DocumentReading, LargeDocumentsReadBackWhole) {
  const std::string long_text(100000, 'x');
  std::string text = "{\"long\": \"" + long_text + "\", \"list\": [";
  for (int i = 0; i < 20000; ++i)
    text += (i ? ", " : "") + std::string("{\"n\": ") + std::to_string(i) + ", \"s\": \"v" +
            std::to_string(i) + "\"}";
  text += "], \"after\": 1.5}";
  Parsed d(text.c_str());
  ASSERT_NE(d.root, nullptr);
  EXPECT_EQ(Text(Member(*d, "long")), long_text);
  const Value& list = Member(*d, "list");
  ASSERT_EQ(Count(list), 20000u);
  for (int i : {0, 1, 4095, 19999}) {
    EXPECT_EQ(Integer(Member(Element(list, i), "n")), i);
    EXPECT_EQ(std::string(Text(Member(Element(list, i), "s"))), "v" + std::to_string(i));
  }
  EXPECT_EQ(KindOf(Member(*d, "after")), Kind::kDouble);

  std::string error;
  text.pop_back();  // no closing brace
  EXPECT_EQ(ParseDescription(text.data(), text.size(), &error), nullptr);
  EXPECT_FALSE(error.empty());
  FreeDescription(nullptr);
}

TEST(DocumentReading, MissingAndWrongKindsReadAsEmpty) {
  Parsed d(R"({"s": "text", "i": -7, "f": 12.9, "n": -3.7, "t": true, "z": false, "a": [1, "x"],
              "o": {"k": 1}, "null": null, "dup": 1, "dup": 2, "Case": 1})");
  EXPECT_STREQ(Text(Member(*d, "s")), "text");
  EXPECT_EQ(TextLength(Member(*d, "s")), 4u);
  EXPECT_EQ(Integer(Member(*d, "i")), -7);
  EXPECT_EQ(Integer(Member(*d, "f")), 12);
  EXPECT_EQ(Integer(Member(*d, "n")), -3);
  EXPECT_EQ(Integer(Member(*d, "s")), 0);
  EXPECT_TRUE(Truth(Member(*d, "t")));
  EXPECT_FALSE(Truth(Member(*d, "z")));
  EXPECT_FALSE(Truth(Member(*d, "i")));
  EXPECT_EQ(Count(Member(*d, "a")), 2u);
  EXPECT_EQ(Count(Member(*d, "o")), 1u);
  EXPECT_EQ(Count(Member(*d, "s")), 4u);
  EXPECT_EQ(Count(Member(*d, "i")), 0u);
  EXPECT_STREQ(Text(Element(Member(*d, "a"), 1)), "x");
  EXPECT_EQ(KindOf(Element(Member(*d, "a"), 2)), Kind::kEmpty);
  EXPECT_EQ(KindOf(Element(Member(*d, "a"), -1)), Kind::kEmpty);
  EXPECT_EQ(KindOf(Element(Member(*d, "o"), 0)), Kind::kEmpty);
  EXPECT_EQ(KindOf(Member(*d, "null")), Kind::kNull);
  EXPECT_EQ(Integer(Member(*d, "dup")), 1);             // the first of two equal names
  EXPECT_EQ(KindOf(Member(*d, "case")), Kind::kEmpty);  // names match byte for byte
  const Value& missing = Member(Member(Member(*d, "nothing"), "deeper"), "still");
  EXPECT_EQ(&missing, &Empty());
  EXPECT_STREQ(Text(missing), "");
  EXPECT_EQ(Count(missing), 0u);
}

// The parser reads one byte past the given length when a text ends inside a literal;
// the document therefore reaches it as a zero-terminated copy. Each text here sits in
// a heap block of exactly its own size, so a read past it is seen by the sanitizers.
TEST(DocumentParsing, TextEndingInsideALiteralIsReadNoFurther) {
  for (const char* text : {"[tru", "[fals", "[nul", "{\"a\": t", "// x\n[f", "n"}) {
    SCOPED_TRACE(text);
    const size_t length = std::strlen(text);
    std::unique_ptr<char[]> exact(new char[length]);
    std::memcpy(exact.get(), text, length);
    std::string error;
    EXPECT_EQ(ParseDescription(exact.get(), length, &error), nullptr);
    EXPECT_FALSE(error.empty());
  }
}

TEST(DocumentReading, LetterCaseFoldsAsciiOnly) {
  EXPECT_TRUE(EqualsNoCase("Editbox STRING", "editbox string"));
  EXPECT_FALSE(EqualsNoCase("Ébc", "ébc"));
  EXPECT_FALSE(EqualsNoCase("Text", "Texts"));
  EXPECT_TRUE(StartsWithNoCase("CUSTOM12", "Custom"));
  EXPECT_FALSE(StartsWithNoCase("Cust", "Custom"));
}

TEST(LanguageSettings, PicksTheFirstListedLanguageTheDocumentHas) {
  Parsed d(R"({"Identifier": "X", "Dependencies": "", "UK English": {"About": {"Name": "uk"}},
              "French": {"About": {"Name": "fr"}}, "Text": "not an object",
              "": {"About": {"Name": "unnamed"}}})");
  struct Case {
    const char* ini;
    bool list_found;
    const char* chosen;  // "About"/"Name" of the chosen language, or null
  };
  const Case cases[] = {
      {"Languages=French;UK English\r\n", true, "fr"},
      {"Languages = german; uk english\r\n", true, "uk"},
      {"Languages = French;UK English\r\n", true, "fr"},       // the list starts right after "= "
      {"Languages = German\r\nLanguages=French", true, "fr"},  // "Languages=" is looked for first
      {"Languages= French", true, "fr"},
      {"Languages=  French\r\n", true, "fr"},  // one space after "=", one before the item
      {"Languages=   French\r\n", true, nullptr},
      {"Languages=French \r\n", true, nullptr},  // trailing spaces stay
      {"Languages=Text;;German\r\n", true, nullptr},
      {"Languages=Klingon;;French\r\n", true, "fr"},  // an empty entry is passed over
      {"Languages=;French\r\n", true, "fr"},
      {"Languages=;\r\n", true, nullptr},  // and names no language, not even one named ""
      {"Languages= ;French\r\n", true, "fr"},
      {"Languages=Klingon\nFrench\n", true, nullptr},  // a bare LF does not end an item
      {"languages=French\r\n", false, nullptr},
      {"", false, nullptr},
      {"Languages=French", true, "fr"},  // no line end at all
  };
  for (const Case& c : cases) {
    bool found = false;
    const Value* chosen = PickLanguageFromSettings(c.ini, std::strlen(c.ini), *d, &found);
    EXPECT_EQ(found, c.list_found) << c.ini;
    if (c.chosen == nullptr) {
      EXPECT_EQ(chosen, nullptr) << c.ini;
    } else {
      ASSERT_NE(chosen, nullptr) << c.ini;
      EXPECT_STREQ(Text(Member(Member(*chosen, "About"), "Name")), c.chosen) << c.ini;
    }
  }
}

TEST(LanguageSettings, DefaultLanguageSkipsObjectsWithoutAName) {
  Parsed d(R"({"Identifier": "X", "A": {"About": {"Name": 5}}, "B": {"About": {"Name": "b"}}})");
  EXPECT_STREQ(Text(Member(Member(DefaultLanguageOf(*d), "About"), "Name")), "b");
  Parsed none(R"({"Identifier": "X", "Last": [1]})");
  EXPECT_EQ(KindOf(DefaultLanguageOf(*none)), Kind::kArray);  // the last member
  Parsed empty("{}");
  EXPECT_EQ(&DefaultLanguageOf(*empty), &Empty());
}

}  // namespace
}  // namespace tw::doc
