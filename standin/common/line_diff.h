// A line diff of two texts, as the build commands and the checker's Android pre-flight
// show a build script's change: numbered hunks with three lines of context, each line
// with its line end written out ([CR LF], [LF]), each tab as <TAB> (as the guide
// writes the inserted lines) and each zero byte as [NUL].
#pragma once

#include <string>

namespace standin {

// Prints the diff of `before` and `after` to standard output, headed with `name`.
void PrintDiff(const std::string& before, const std::string& after, const std::string& name);

}  // namespace standin
