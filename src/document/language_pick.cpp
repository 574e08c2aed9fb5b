/*
 * Chooses a language among the root's members, either from a list in the settings text or by a
 * fallback rule on the document alone. Both functions return values belonging to the root's tree,
 * so the result outlives the local copy of the settings but not the tree.
 */
#include <cstring>
#include <string>

#include "document/language_pick.h"
#include "text/ascii.h"

namespace tw {

namespace {
// The pointer leads into haystack, so the string must not change while it is in use.
const char* Find(const std::string& haystack, const char* needle) {
  const size_t at = haystack.find(needle);
  return at == std::string::npos ? nullptr : haystack.c_str() + at;
}
}  // namespace

const doc::Value* PickLanguageFromSettings(const char* text, size_t length, const doc::Value& root,
                                           bool* list_found) {
  // The text may hold zero bytes; searching stops at none of them. A carriage return
  // is appended so that the last item always has an end.
  std::string buffer(text, length);
  buffer.push_back('\r');
  const char* start = nullptr;
  // The spelling without a blank is tried first and wins even if the other stands earlier in the
  // text.
  if (const char* m = Find(buffer, "Languages=")) {
    start = m + 10;
  } else if (const char* m2 = Find(buffer, "Languages =")) {
    start = m2 + 11;
  }
  *list_found = start != nullptr;
  if (start == nullptr) return nullptr;

  const char* end = buffer.c_str() + buffer.size();
  const char* pos = start;
  if (pos < end && *pos == ' ') ++pos;
  while (pos < end) {
    const char* sep = pos;
    while (sep < end && *sep != ';' && *sep != '\r') ++sep;
    if (sep == end) break;  // cannot happen: the text ends with the appended CR
    const char* item = pos;
    if (item < sep && *item == ' ') ++item;
    const size_t item_len = static_cast<size_t>(sep - item);
    if (item_len > 0) {
      // Items are the outer loop, so the list's order decides: "German;English" picks German even
      // when English comes first in the root.
      for (uint32_t m = 0; m < doc::Count(root); ++m) {
        const doc::Value& value = doc::MemberValue(root, m);
        // The object test must come first: for a root that is not an object it fails, and
        // MemberName, which would give null, is not called.
        if (doc::IsObject(value) &&
            SameIgnoringAsciiCase(std::string_view(item, item_len),
                                  std::string_view(doc::MemberName(root, m)))) {
          return &value;
        }
      }
    }
    if (*sep == '\r') break;
    pos = sep + 1;
  }
  return nullptr;
}

const doc::Value& DefaultLanguageOf(const doc::Value& root) {
  const uint32_t members = doc::IsObject(root) ? doc::Count(root) : 0;
  for (uint32_t m = 0; m < members; ++m) {
    const doc::Value& value = doc::MemberValue(root, m);
    if (doc::IsObject(value) && doc::IsString(doc::Member(doc::Member(value, "About"), "Name"))) {
      return value;
    }
  }
  if (members == 0) return doc::Empty();
  // With no named language the last member is returned, whatever its kind. The check above keeps
  // members - 1 from wrapping at zero.
  return doc::MemberValue(root, members - 1);
}

}  // namespace tw
