// The test-side reader of fixture files (tests/native_support/source_file.h), which the
// native tests and the fuzz targets read every fixture through: a file that is not
// there whole is a failure naming its path, never an empty text.
#include "source_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace tw::test {
namespace {

// The message of the FixtureFileError that `read` throws; empty when it throws none.
template <typename Read>
std::string FailureOf(Read read) {
  try {
    read();
  } catch (const FixtureFileError& e) {
    return e.what();
  }
  return "";
}

TEST(SourceFile, ReadsTheWholeFileWithItsZeroBytes) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("tw-source-file-" + std::to_string(getpid())))
          .string();
  const std::string bytes("a\0b\r\n\xff", 6);
  {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
  }
  EXPECT_EQ(ReadWholeFile(path), bytes);
  std::filesystem::remove(path);
}

TEST(SourceFile, FailsNamingThePath) {
  const std::string missing = std::string(TW_SOURCE_DIR) + "/tests/no such fixture.json";
  EXPECT_EQ(FailureOf([&] { ReadWholeFile(missing); }), missing + ": no such file");
  EXPECT_EQ(FailureOf([] { SourceFile("resources/Tidewire.missing.json"); }),
            std::string(TW_SOURCE_DIR) + "/resources/Tidewire.missing.json: no such file");
  const std::string folder = std::string(TW_SOURCE_DIR) + "/resources";
  EXPECT_EQ(FailureOf([&] { ReadWholeFile(folder); }), folder + ": not a regular file");
  // A file that gives fewer bytes than its size on disk (it shrank, a read failed).
  std::istringstream cut(std::string(10, 'x'));
  EXPECT_EQ(FailureOf([&] { ReadExactly(cut, 25, "fixtures/cut.bin"); }),
            "fixtures/cut.bin: read short, 10 of its 25 bytes");
}

}  // namespace
}  // namespace tw::test
