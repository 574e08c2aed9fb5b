// The "About" texts of an unedited template, which the library warns about.
#pragma once

#include <string>
#include <vector>

#include "document/document.h"

namespace tw {

// The keys of `about` ("Name", "Author", "Comment", "Help", "URL", "Copyright", in that
// order) whose texts are still the template's: the first five equal to its words
// ignoring ASCII letter case, "Copyright" holding "by your name" in any letter case.
std::vector<const char*> TemplateTextKeys(const doc::Value& about);

// Warns when the "About" texts of `language` are still those of the unedited template
// (template_warning.cpp, apart from the rule itself, which the document checker links
// without the library's message boxes). Returns true when the warning was shown.
bool CheckTemplateTexts(const doc::Value& language);

}  // namespace tw
