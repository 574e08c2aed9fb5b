#include <cstring>

#include "description/loader.h"
#include "description/strip_comments.h"

namespace tw {

json_value* ParseDescription(const char* text, size_t length, std::string* error) {
  std::string stripped;
  if (!StripComments(text, length, &stripped, error)) return nullptr;
  json_settings settings;
  std::memset(&settings, 0, sizeof settings);
  char parser_error[json_error_max] = {};
  json_value* root = json_parse_ex(&settings, stripped.c_str(), stripped.size(), parser_error);
  if (root == nullptr) {
    parser_error[json_error_max - 1] = '\0';
    *error = parser_error[0] != '\0' ? parser_error : "Unknown error";
  }
  return root;
}

void FreeDescription(json_value* root) {
  if (root != nullptr) json_value_free(root);
}

}  // namespace tw
