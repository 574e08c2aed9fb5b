// The one reader of the source tree's files (fixtures, the shipped description
// documents) for the native tests and the fuzz targets. A file that is missing,
// cannot be opened or reads shorter than its size on disk is a failure that names
// the path: a test given an empty text instead would compare against nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <istream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace tw::test {

// Thrown by the reader. GoogleTest reports it as the failure of the test that read
// the file; a fuzz target ends on it with the message.
class FixtureFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Exactly `size` bytes of `in`, the file `path` (named when fewer are there).
inline std::string ReadExactly(std::istream& in, uint64_t size, const std::string& path) {
  std::string bytes(static_cast<size_t>(size), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(size));
  const auto got = static_cast<uint64_t>(in.gcount());
  if (got != size) {
    throw FixtureFileError(path + ": read short, " + std::to_string(got) + " of its " +
                           std::to_string(size) + " bytes");
  }
  return bytes;
}

// The whole file at `path`.
inline std::string ReadWholeFile(const std::string& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (status.type() == std::filesystem::file_type::not_found) {
    throw FixtureFileError(path + ": no such file");
  }
  if (error) throw FixtureFileError(path + ": " + error.message());
  if (status.type() != std::filesystem::file_type::regular) {
    throw FixtureFileError(path + ": not a regular file");
  }
  const uint64_t size = std::filesystem::file_size(path, error);
  if (error) throw FixtureFileError(path + ": " + error.message());
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FixtureFileError(path + ": cannot be opened");
  return ReadExactly(in, size, path);
}

#ifdef TW_SOURCE_DIR
// The file at `relative` of the source tree ("resources/Tidewire.json").
inline std::string SourceFile(const std::string& relative) {
  return ReadWholeFile(std::string(TW_SOURCE_DIR) + "/" + relative);
}
#endif

}  // namespace tw::test
