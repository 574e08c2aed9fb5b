// The library's one list of entry points against the export table the link builds
// from src/Tidewire.def: the same names, ordinals and argument bytes, in the same order.
#include "exports/export_table.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "source_file.h"

namespace tw {
namespace {

struct DefLine {
  std::string name;
  int argument_bytes;
  int ordinal;
};

std::vector<DefLine> ReadDefinitionFile() {
  std::istringstream in(tw::test::SourceFile("src/Tidewire.def"));
  std::vector<DefLine> lines;
  const std::regex entry(R"(^\s+(\w+)@(\d+)\s+@(\d+)\s*$)");
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::smatch m;
    if (std::regex_match(line, m, entry)) {
      lines.push_back({m[1], std::stoi(m[2]), std::stoi(m[3])});
    }
  }
  return lines;
}

TEST(ExportTable, IsTheDefinitionFileLineForLine) {
  const std::vector<DefLine> lines = ReadDefinitionFile();
  ASSERT_EQ(lines.size(), kExportCount)
      << "src/Tidewire.def and kExportTable list different counts";
  for (size_t i = 0; i < kExportCount; ++i) {
    SCOPED_TRACE(kExportTable[i].name);
    EXPECT_EQ(lines[i].name, kExportTable[i].name);
    EXPECT_EQ(lines[i].ordinal, kExportTable[i].ordinal);
    EXPECT_EQ(lines[i].argument_bytes, kExportTable[i].argument_bytes);
  }
}

TEST(ExportTable, NamesAndOrdinalsAreUniqueAndAboveTheBase) {
  std::set<std::string> names;
  std::set<int> ordinals;
  for (const ExportEntry& e : kExportTable) {
    EXPECT_TRUE(names.insert(e.name).second) << e.name;
    EXPECT_TRUE(ordinals.insert(e.ordinal).second) << e.name;
    EXPECT_GE(e.ordinal, 2) << e.name;  // 2 is the ordinal base
    EXPECT_EQ(e.argument_bytes % 4, 0) << e.name;
  }
  EXPECT_EQ(kExportCount, 78u);
}

}  // namespace
}  // namespace tw
