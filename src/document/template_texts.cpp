/*
 * Compares each "About" text with the wording of an unedited template and returns the keys that
 * still match; the pointers are to string literals, so they stay valid after the call.
 */
#include "document/template_texts.h"

#include "text/ascii.h"

namespace tw {

std::vector<const char*> TemplateTextKeys(const doc::Value& about) {
  static constexpr const char* kPlaceholders[][2] = {
      {"Name", "Mosskit Template"},
      {"Author", "Your Name"},
      {"Comment", "A sentence or two to describe your extension"},
      {"Help", "Help/Example.chm"},
      {"URL", "https://www.example.com/"},
  };
  std::vector<const char*> keys;
  for (const auto& [key, placeholder] : kPlaceholders) {
    if (doc::EqualsNoCase(doc::Text(doc::Member(about, key)), placeholder)) keys.push_back(key);
  }
  std::string copyright = doc::Text(doc::Member(about, "Copyright"));
  // Folding comes before the search, so that "By Your Name" matches too.
  for (char& c : copyright) c = FoldAscii(c);
  if (copyright.find("by your name") != std::string::npos) keys.push_back("Copyright");
  return keys;
}

}  // namespace tw
