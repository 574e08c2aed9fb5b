// The warning about the "About" texts of an unedited template.
#include "document/template_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "document/parse.h"
#include "fake_platform.h"
#include "host/platform.h"

namespace tw {
namespace {

// Each case is parsed as a language object holding nothing but "About", then checked twice over:
// by the returned flag and by the message box the fake platform recorded.
TEST(TemplateCheck, WarnsOnlyForPlaceholderTexts) {
  const std::pair<const char*, bool> cases[] = {
      {R"({"Name": "Tidewire", "Author": "A", "Copyright": "(C) A", "Comment": "c",
           "Help": "h.chm", "URL": "https://tidewire.dev/"})",
       false},
      {R"({"Name": "mosskit template"})", true},
      {R"({"Author": "YOUR NAME"})", true},
      {R"({"Comment": "A sentence or two to describe your extension"})", true},
      {R"({"Help": "help/example.chm"})", true},
      {R"({"URL": "HTTPS://WWW.EXAMPLE.COM/"})", true},
      {R"({"Copyright": "Copyright 2026 BY YOUR NAME, all rights"})", true},
      {R"({"Copyright": "by your names"})", true},
      {R"({"Copyright": "by yourname", "Name": "Mosskit Templates"})", false},
      {R"({"Author": "Your Name "})", false},
      {"null", false},
  };
  for (const auto& [about, warned] : cases) {
    // The message count below is per case, so messages from the case before must be gone.
    fake::Reset();
    const std::string text = std::string(R"({"About": )") + about + "}";
    std::string error;
    json_value* language = ParseDescription(text.data(), text.size(), &error);
    ASSERT_NE(language, nullptr) << error;
    EXPECT_EQ(CheckTemplateTexts(*language), warned) << about;
    // Freed before the branch, so the early continue does not leak it.
    FreeDescription(language);
    if (!warned) {
      EXPECT_TRUE(fake::Messages().empty()) << about;
      continue;
    }
    // Asserted rather than expected, because the lines below index the first message.
    ASSERT_EQ(fake::Messages().size(), 1u) << about;
    EXPECT_EQ(fake::Messages()[0].text,
              "Template properties are unedited in JSON. Please amend them.\n\nYou need to update "
              "the About section of your JSON file. Make sure to do it for all languages in the "
              "JSON.");
    EXPECT_EQ(fake::Messages()[0].caption, "Tidewire - Mosskit SDK warning");
    EXPECT_EQ(fake::Messages()[0].style, kMbIconWarning);
  }
  fake::Reset();
}

}  // namespace
}  // namespace tw
