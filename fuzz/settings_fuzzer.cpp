// The language list of Mosskit.ini: the file's bytes (any bytes, zero bytes included)
// against a document with several languages, as the library reads them when it picks
// the current language.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "description/language.h"
#include "document/parse.h"

using namespace tw;

namespace {
const json_value& Languages() {
  static json_value* root = [] {
    const std::string text = R"({"Identifier": "TDWR", "UK English": {"About": {"Name": "a"}},
        "French": {"About": {"Name": "b"}}, "Japanese": {}, "Langue": "not an object",
        "": {}, "US English ": {}, "X;Y": {}})";
    std::string error;
    return ParseDescription(text.data(), text.size(), &error);
  }();
  if (root == nullptr) std::abort();
  return *root;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const json_value& root = Languages();
  bool list_found = false;
  const doc::Value* chosen =
      PickLanguageFromSettings(reinterpret_cast<const char*>(data), size, root, &list_found);
  if (chosen == nullptr) return 0;
  // A choice is always one of the root's objects, and only when a list was found.
  bool member = false;
  for (uint32_t m = 0; m < doc::Count(root); ++m) member |= &doc::MemberValue(root, m) == chosen;
  if (!list_found || !member || !doc::IsObject(*chosen)) std::abort();
  return 0;
}
