// Large description documents for the benchmarks and the memory check: the shape of
// Tidewire's own document, many times over, with comments of both kinds.
#pragma once

#include <cstddef>
#include <string>

namespace twbench {

// A description document with 1,000 x `scale` actions, conditions and expressions and
// 200 x `scale` properties in one language object ("UK English"), menus for every
// ACE, and // and /* */ comments throughout; about 1 MB for scale 1. The same scale
// always gives the same bytes.
std::string MakeDescription(int scale);

// The same document with its comments removed by hand (block comments keep their line
// feeds, a line comment and its line end become CR LF), for the parser baselines.
// Built alongside rather than derived from MakeDescription, so that it does not depend
// on the code being measured.
std::string MakeDescriptionWithoutComments(int scale);

// A generated Android app-module build script of about `bytes` bytes with both
// marker comments and none of the OneSignal lines: every patch applies.
std::string MakeBuildScript(size_t bytes);

}  // namespace twbench
