// Run infos and the run object's lifecycle, through the real library.
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "library_test.h"
#include "host/at.h"
#include "exports/export_signatures.h"

namespace exports = tw::exports;

namespace twtest {
namespace {
using tw::At;

// Reads the run-info record by byte offset, as the host would, rather than through a shared
// structure, so a change of layout in the library shows up here.
class RunTimeTest : public LibraryTest {
 protected:
  // Fills a run-info record (pre-set to 0xCC so that unwritten bytes show).
  std::vector<unsigned char> RunInfos() {
    std::vector<unsigned char> infos(64, 0xCC);
    // An EXPECT rather than an ASSERT, because the fatal form returns without a value and cannot
    // be used in a function that returns one.
    EXPECT_EQ(Export<exports::GetRunObjectInfosFn>("GetRunObjectInfos")(host_.Get(), infos.data()),
              1);
    return infos;
  }
  // The number of entry-table slots before the null one, all holding `entry`.
  static size_t Slots(void* const* table, void** entry) {
    // The table must end in a null slot or the loop runs past it. For an empty table the entry is
    // null and the count is 0.
    size_t n = 0;
    *entry = table[0];
    for (; table[n] != nullptr; ++n) EXPECT_EQ(table[n], *entry) << "slot " << n;
    return n;
  }
};

TEST_F(RunTimeTest, RunInfosOfTheEmbeddedDocument) {
  Load();
  ASSERT_EQ(Initialize(), 0);
  std::vector<unsigned char> infos = RunInfos();
  void* action = nullptr;
  void* condition = nullptr;
  void* expression = nullptr;
  // The record lists conditions first, then actions, then expressions. The counts at 12, 14 and 16
  // follow the same order and must agree with the table lengths.
  EXPECT_EQ(Slots(At<void* const*>(infos.data(), 0), &condition), 2u);
  EXPECT_EQ(Slots(At<void* const*>(infos.data(), 4), &action), 10u);
  EXPECT_EQ(Slots(At<void* const*>(infos.data(), 8), &expression), 4u);
  EXPECT_NE(action, condition);
  EXPECT_NE(action, expression);
  EXPECT_EQ(At<uint16_t>(infos.data(), 12), 2);
  EXPECT_EQ(At<uint16_t>(infos.data(), 14), 10);
  EXPECT_EQ(At<uint16_t>(infos.data(), 16), 4);
  EXPECT_EQ(At<uint16_t>(infos.data(), 18), 54);
  EXPECT_EQ(At<uint32_t>(infos.data(), 20), 0u);
  EXPECT_EQ(infos[24], 100);
  EXPECT_EQ(infos[25], 0xCC);  // the spare byte is not written
  EXPECT_EQ(At<uint16_t>(infos.data(), 26), 0);
  // The identifier fills exactly four bytes with no terminator, hence the explicit length.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(infos.data()) + 28, 4), "TDWR");
  EXPECT_EQ(At<uint16_t>(infos.data(), 32), 1);
  EXPECT_TRUE(Messages().empty());
  // A second call reports the stored size and shows nothing.
  std::vector<unsigned char> again = RunInfos();
  EXPECT_EQ(At<uint16_t>(again.data(), 18), 54);
  EXPECT_TRUE(Messages().empty());
}

// Builds a document whose single text property sets the edit data size: default_length + 26 bytes.
// Each raw literal ends at the first quote that follows a closing parenthesis, so the JSON quotes
// around the inserted values belong to the literals.
std::string DocumentWithText(size_t default_length, const char* identifier) {
  return std::string(R"({"Identifier": ")") + identifier + R"(", "Dependencies": "",
    "L": {"About": {"Name": "x"}, "Actions": [{"Title": "a"}],
      "Properties": [{"Type": "Editbox String", "DefaultState": ")" +
         std::string(default_length, 'x') + R"("}]}})";
}

TEST_F(RunTimeTest, EditDataSizeLimit) {
  // 24 bytes, one bit byte, then the text and its zero byte.
  ASSERT_EQ(LoadWithDocument(DocumentWithText(65535 - 26, "AB")), 0);
  std::vector<unsigned char> infos = RunInfos();
  EXPECT_EQ(At<uint16_t>(infos.data(), 18), 65535);
  // An identifier shorter than four characters is padded with zeros; the longer one below is cut
  // to its first four.
  EXPECT_EQ(std::vector<unsigned char>(infos.begin() + 28, infos.begin() + 32),
            (std::vector<unsigned char>{'A', 'B', 0, 0}));
  EXPECT_EQ(At<uint16_t>(infos.data(), 12), 0);  // no "Conditions" list
  EXPECT_EQ(At<void* const*>(infos.data(), 0)[0], nullptr);
  EXPECT_TRUE(Messages().empty());

  // One character more makes 65536, which no longer fits in 16 bits, so the reported size falls
  // back to 24 with an error.
  ASSERT_EQ(LoadWithDocument(DocumentWithText(65536 - 26, "TOOLONG")), 0);
  for (int call = 0; call < 2; ++call) {
    // Cleared on each pass, so the count of one shows that the error is repeated at every call and
    // not only at the first.
    standin::ClearCaptures();
    infos = RunInfos();
    EXPECT_EQ(At<uint16_t>(infos.data(), 18), 24);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(infos.data()) + 28, 4), "TOOL");
    ASSERT_EQ(Messages().size(), 1u) << "call " << call;
    EXPECT_EQ(Messages()[0].text, L"Property default sizes are too large.");
    EXPECT_EQ(Messages()[0].caption, L"Mosskit - Error");
    EXPECT_EQ(Messages()[0].style, static_cast<UINT>(MB_ICONERROR));
  }
}

TEST_F(RunTimeTest, AnInstanceThroughItsLife) {
  Load();
  ASSERT_EQ(Initialize(), 0);
  void* edit_data = standin::NewEditData(54);
  ASSERT_EQ(Export<exports::GetPropertiesFn>("GetProperties")(host_.Get(), edit_data, 0), 1);
  // The defaults were written through the host's resize; the refresh names the new block.
  void* block_after = nullptr;
  for (const auto& call : host_.calls) {
    // The last matching call wins, so after several refreshes the newest block is kept.
    if (call.code == 18) block_after = call.edit_data;
  }
  ASSERT_NE(block_after, nullptr);

  EXPECT_EQ(Export<uint32_t(WINAPI*)(void*, void*)>("GetRunObjectDataSize")(nullptr, nullptr),
            188u);
  // This header has no runtime functions, so a call into the host would go through a null pointer.
  // The test relies on nothing being linked.
  alignas(8) unsigned char header[1024] = {};
  alignas(8) unsigned char block[188] = {};
  void* header_address = header;
  std::memcpy(block + 8, &header_address, 4);
  EXPECT_EQ(Export<exports::CreateRunObjectFn>("CreateRunObject")(block, block_after, nullptr), 0);
  EXPECT_NE(At<void*>(block, 184), nullptr);
  EXPECT_EQ(Export<exports::HandleRunObjectFn>("HandleRunObject")(block), 1);
  EXPECT_EQ(Export<exports::DisplayRunObjectFn>("DisplayRunObject")(block), 2);
  EXPECT_EQ(Export<exports::PauseRunObjectFn>("PauseRunObject")(block), 0);
  EXPECT_EQ(Export<exports::ContinueRunObjectFn>("ContinueRunObject")(block), 0);
  EXPECT_EQ(Export<exports::SaveRunObjectFn>("SaveRunObject")(block, 0x1234), 1);
  EXPECT_EQ(Export<exports::LoadRunObjectFn>("LoadRunObject")(block, 0x1234), 1);

  // Every ACE through its entry-table slot: nothing is linked, so actions and
  // conditions give 0 and expressions the integer 0 with the flags word unchanged.
  std::vector<unsigned char> infos = RunInfos();
  // Neither 0x8000 nor 0x4000 is set, so a result mark added by an expression would change the
  // word.
  const uint16_t flags = 0x0102;
  std::memcpy(block + 124, &flags, 2);
  for (uint32_t n = 0; n < 10; ++n) {
    // All slots of a table hold the same entry point, so the number at offset 60, not the slot,
    // selects the ACE.
    std::memcpy(block + 60, &n, 4);
    EXPECT_EQ(
        reinterpret_cast<exports::AceEntryFn>(At<void* const*>(infos.data(), 4)[n])(block, 1, 2),
        0u);
  }
  for (uint32_t n = 0; n < 2; ++n) {
    std::memcpy(block + 60, &n, 4);
    EXPECT_EQ(
        reinterpret_cast<exports::AceEntryFn>(At<void* const*>(infos.data(), 0)[n])(block, 1, 2),
        0u);
  }
  for (uint32_t n = 0; n < 4; ++n) {
    std::memcpy(block + 60, &n, 4);
    EXPECT_EQ(reinterpret_cast<exports::ExpressionEntryFn>(At<void* const*>(infos.data(), 8)[n])(
                  block, 7),
              0u);
  }
  EXPECT_EQ(At<uint16_t>(block, 124), flags);
  EXPECT_TRUE(Messages().empty());

  // Destroying clears the pointer at offset 184, which is what lets the second call find nothing
  // to do and still give 0.
  EXPECT_EQ(Export<exports::DestroyRunObjectFn>("DestroyRunObject")(block, 0), 0);
  EXPECT_EQ(At<void*>(block, 184), nullptr);
  EXPECT_EQ(Export<exports::DestroyRunObjectFn>("DestroyRunObject")(block, 0),
            0);  // already cleared
  EXPECT_EQ(At<void*>(block, 184), nullptr);
  // Frees the block named by the refresh rather than edit_data, since the resize may have replaced
  // the original.
  standin::FreeEditData(block_after);
}

}  // namespace
}  // namespace twtest
