// Reading a parsed JSON tree (the stand-in's `show --json`, a description document)
// by paths of member names and element numbers, for the Windows tests.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "document/document.h"

namespace twtest {

using JsonTree = std::unique_ptr<json_value, void (*)(json_value*)>;

// Parses JSON text as it stands (no comments); a failure is reported with the text.
inline JsonTree ParseJson(const std::string& text) {
  json_settings settings{};
  char error[json_error_max] = {};
  JsonTree tree(json_parse_ex(&settings, text.data(), text.size(), error), json_value_free);
  EXPECT_NE(tree, nullptr) << error << "\n" << text;
  return tree;
}

// A member reached through a path of names and element numbers, "a/0/b".
inline const tw::doc::Value& At(const tw::doc::Value& root, const std::string& path) {
  const tw::doc::Value* v = &root;
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string step = path.substr(start, end - start);
    v = !step.empty() && step[0] >= '0' && step[0] <= '9' ? &tw::doc::Element(*v, std::stoi(step))
                                                          : &tw::doc::Member(*v, step.c_str());
    start = end + 1;
  }
  return *v;
}

inline std::string Text(const tw::doc::Value& root, const std::string& path) {
  return tw::doc::Text(At(root, path));
}

}  // namespace twtest
