// tw_gradle_patch_files FILE...: the library's Android patch over each FILE, its result
// written to FILE.patched, so that the tests can hand many scripts patched by the
// library's own code to Groovy's parser in one run. Exit status 1 when a file cannot be
// read or written.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "build_prep/gradle_patch.h"

int main(int argc, char** argv) {
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
      std::fprintf(stderr, "%s: cannot be read\n", argv[i]);
      status = 1;
      continue;
    }
    tw::build::ScriptText text = tw::build::ScriptText::Allocate(bytes.size());
    if (!text) return 1;
    if (!bytes.empty()) std::memcpy(text.Data(), bytes.data(), bytes.size());
    tw::build::ApplyGradlePatches(text);
    std::ofstream out(std::string(argv[i]) + ".patched", std::ios::binary);
    out.write(text.Data(), static_cast<std::streamsize>(text.Size()));
    out.close();
    if (!out) {
      std::fprintf(stderr, "%s.patched: cannot be written\n", argv[i]);
      status = 1;
    }
  }
  return status;
}
