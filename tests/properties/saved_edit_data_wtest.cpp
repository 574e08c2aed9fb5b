// Saved edit data, frozen as earlier releases wrote it (tests/properties/fixtures/
// edit_data/, made by scripts/freeze_edit_data.sh), read through the real library as
// the host reads a saved object: in the editor (the property values and check
// states) and at run time (the run infos' edit-data size and the run object's text of
// property 0). Each block must give the values its sidecar holds. No test here writes
// a fixture: a block that no longer reads back is a change of the saved format.
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "host_program.h"
#include "host_value.h"
#include "json_path.h"
#include "library_test.h"
#include "host/at.h"
#include "exports/export_signatures.h"

namespace exports = tw::exports;

namespace twtest {
namespace {

namespace doc = tw::doc;

const std::string kCorpus = "tests/properties/fixtures/edit_data/";

// The fixtures' names: every sidecar (NAME.json) of the corpus folder.
std::vector<std::string> FixtureNames() {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found;
  const std::wstring pattern = standin::Wide(std::string(TW_SOURCE_DIR) + "/" + kCorpus + "*.json");
  HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string file = standin::Utf8(found.cFileName);
    if (file.size() > 5 && file.compare(file.size() - 5, 5, ".json") == 0) {
      names.push_back(file.substr(0, file.size() - 5));
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

std::string LittleEndian32(uint32_t v) {
  std::string out(4, '\0');
  for (int k = 0; k < 4; ++k) out[k] = static_cast<char>(v >> (8 * k));
  return out;
}

// The block that `properties` (type, value, check state of each, in order) make in
// the saved layout, after the host's 20 bytes `header`: the block's total size (32
// bits, little-endian), one check bit per property (bit i % 8 of byte i / 8), then one
// value slot per property with no gaps: a text's UTF-8 bytes and a zero byte, a number
// or a combo box's selection in 4 bytes, nothing for any other type. Written from the
// layout itself, so that a fixture is held to its values without the library.
std::string Encode(const std::string& header, const doc::Value& properties) {
  const uint32_t n = doc::Count(properties);
  std::string bits((n + 7) / 8, '\0'), slots;
  for (uint32_t i = 0; i < n; ++i) {
    const doc::Value& p = doc::Element(properties, i);
    if (doc::Truth(doc::Member(p, "checked")))
      bits[i / 8] = static_cast<char>(bits[i / 8] | (1 << (i % 8)));
    std::string type = doc::Text(doc::Member(p, "type"));
    std::transform(type.begin(), type.end(), type.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
    const doc::Value& value = doc::Member(p, "value");
    if (type == "editbox string") {
      slots.append(doc::Text(value)).push_back('\0');
    } else if (type == "editbox number" || type == "combo box") {
      slots += LittleEndian32(static_cast<uint32_t>(doc::Integer(value)));
    }
  }
  return header + LittleEndian32(static_cast<uint32_t>(24 + bits.size() + slots.size())) + bits +
         slots;
}

class SavedEditDataTest : public LibraryTest, public ::testing::WithParamInterface<std::string> {
 protected:
  void LoadDocumentOf(const doc::Value& sidecar) {
    const std::string document = Text(sidecar, "document");
    if (document == "embedded") {
      Load();
      ASSERT_EQ(Initialize(), 0);
    } else {
      // A translation is read here as the plain document: what a block holds follows
      // the document's content alone, not the way the library found it.
      const std::string bytes = SourceFile(document);
      ASSERT_FALSE(bytes.empty()) << document;
      ASSERT_EQ(LoadWithDocument(bytes), 0);
    }
  }
  // Hands the definitions over as the editor does on opening the object; gives the
  // block the defaults were written to, if any.
  void* GetProperties(void* block) {
    host_.resized = nullptr;
    EXPECT_EQ(Export<exports::GetPropertiesFn>("GetProperties")(host_.Get(), block, 0), 1);
    return host_.resized != nullptr ? host_.resized : block;
  }
  // The run object's text of property 0. The run object holds, after the run block,
  // the run header and the three words of its services part, a string of the
  // library's C++ runtime: the address of its text, then its length in characters.
  static std::string Property0Text(const void* run_object) {
    const auto* text = tw::At<const wchar_t*>(run_object, 20);
    const uint32_t length = tw::At<uint32_t>(run_object, 24);
    EXPECT_NE(text, nullptr);
    return text != nullptr ? standin::Utf8(std::wstring(text, length)) : std::string();
  }
};

TEST(SavedEditDataCorpus, IsThere) {
  const std::vector<std::string> names = FixtureNames();
  for (const char* shipped : {"english.defaults", "french.defaults", "japanese.defaults"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), shipped), names.end()) << shipped;
  }
}

TEST_P(SavedEditDataTest, ReadsBackItsValues) {
  JsonTree tree = ParseJson(SourceFile(kCorpus + GetParam() + ".json"));
  ASSERT_NE(tree, nullptr);
  const doc::Value& sidecar = *tree;
  const doc::Value& properties = At(sidecar, "properties");
  const std::string saved = SourceFile(kCorpus + Text(sidecar, "block"));
  ASSERT_GE(saved.size(), 24u) << Text(sidecar, "block");
  ASSERT_EQ(saved, Encode(saved.substr(0, 20), properties))
      << "the fixture is not what its values make";
  EXPECT_EQ(saved.size(), static_cast<size_t>(doc::Integer(At(sidecar, "block_size"))));

  LoadDocumentOf(sidecar);
  if (HasFatalFailure()) return;

  // At run time: the size of a new object's edit data comes from the document.
  unsigned char infos[64] = {};
  ASSERT_EQ(Export<exports::GetRunObjectInfosFn>("GetRunObjectInfos")(host_.Get(), infos), 1);
  EXPECT_EQ(tw::At<uint16_t>(infos, 18), doc::Integer(At(sidecar, "edit_data_size")));

  void* const block = standin::NewEditData(saved.size());
  std::memcpy(block, saved.data(), saved.size());
  host_.calls.clear();
  EXPECT_EQ(GetProperties(block), block);
  for (const standin::GeneralCall& call : host_.calls)
    EXPECT_NE(call.code, 5) << "the saved block was resized";

  for (uint32_t i = 0; i < doc::Count(properties); ++i) {
    SCOPED_TRACE("property " + std::to_string(i));
    const doc::Value& expected = doc::Element(properties, i);
    const doc::Value& want = doc::Member(expected, "value");
    const int32_t id = 0x80000 + static_cast<int32_t>(i);
    void* value = Export<exports::GetPropValueFn>("GetPropValue")(host_.Get(), block, id);
    if (doc::IsNull(want)) {
      EXPECT_EQ(value, nullptr);
    } else if (value == nullptr) {
      ADD_FAILURE() << "no value";
    } else if (doc::IsString(want)) {
      EXPECT_EQ(Slot<ClassTagSlot>(value, 4)(value), kSTRW);
      EXPECT_EQ(Narrow(tw::At<const wchar_t*>(value, 8)), doc::Text(want));
    } else {
      EXPECT_EQ(Slot<ClassTagSlot>(value, 4)(value), kDWRD);
      EXPECT_EQ(tw::At<uint32_t>(value, 4), static_cast<uint32_t>(doc::Integer(want)));
    }
    if (value != nullptr) Slot<DisposeSlot>(value, 1)(value);
    EXPECT_EQ(Export<exports::GetPropCheckFn>("GetPropCheck")(host_.Get(), block, id),
              doc::Truth(doc::Member(expected, "checked")) ? 1 : 0);
  }

  // At run time: the run object takes the text of property 0 from the block.
  alignas(8) unsigned char header[1024] = {};
  alignas(8) unsigned char run_block[188] = {};
  void* header_address = header;
  std::memcpy(run_block + 8, &header_address, 4);
  ASSERT_EQ(Export<exports::CreateRunObjectFn>("CreateRunObject")(run_block, block, nullptr), 0);
  const void* run_object = tw::At<void*>(run_block, 184);
  ASSERT_NE(run_object, nullptr);
  EXPECT_EQ(Property0Text(run_object), Text(sidecar, "property0_text"));
  EXPECT_EQ(Export<exports::DestroyRunObjectFn>("DestroyRunObject")(run_block, 0), 0);

  // Reading changed nothing.
  EXPECT_EQ(std::string(static_cast<const char*>(block), standin::EditDataSize(block)), saved);
  standin::FreeEditData(block);

  // A block of defaults is also what a new object of the document gets today.
  if (doc::Truth(At(sidecar, "defaults"))) {
    void* fresh = standin::NewEditData(tw::At<uint16_t>(infos, 18));
    std::memcpy(fresh, saved.data(), 20);  // the host's header, which the library keeps
    fresh = GetProperties(fresh);
    EXPECT_EQ(std::string(static_cast<const char*>(fresh), standin::EditDataSize(fresh)), saved)
        << "a new object's defaults are not the frozen ones";
    standin::FreeEditData(fresh);
  }
}

// The stand-in's command that fixtures are made with: from the library's own document
// and a fixture's changes it saves that fixture's block; a change it cannot read
// saves nothing.
TEST(SaveEditDataCommand, SavesTheBlockAFixtureWasMadeFrom) {
  standin::TempFolder scratch;
  JsonTree tree = ParseJson(SourceFile(kCorpus + "english.changed.json"));
  ASSERT_NE(tree, nullptr);
  std::string changes;
  for (uint32_t k = 0; k < doc::Count(At(*tree, "changes")); ++k) {
    changes += doc::Text(doc::Element(At(*tree, "changes"), k)) + std::string("\n");
  }
  ASSERT_TRUE(standin::WriteBytes(scratch / L"changes.txt", changes));
  const HostProgram p = RunHost(L"save-edit-data \"" + (scratch / L"block.bin") + L"\" \"" +
                                    (scratch / L"changes.txt") + L"\"",
                                scratch);
  EXPECT_EQ(p.status, 0u) << p.output;
  std::string saved;
  ASSERT_TRUE(standin::ReadBytes(scratch / L"block.bin", &saved)) << p.output;
  EXPECT_EQ(saved, SourceFile(kCorpus + "english.changed.bin"));

  ASSERT_TRUE(standin::WriteBytes(scratch / L"bad.txt", "0 colour blue\n"));
  const HostProgram bad = RunHost(
      L"save-edit-data \"" + (scratch / L"other.bin") + L"\" \"" + (scratch / L"bad.txt") + L"\"",
      scratch);
  EXPECT_EQ(bad.status, 2u) << bad.output;
  EXPECT_NE(bad.output.find("line 1: cannot read \"0 colour blue\""), std::string::npos)
      << bad.output;
  EXPECT_EQ(GetFileAttributesW((scratch / L"other.bin").c_str()), INVALID_FILE_ATTRIBUTES);
}

std::string TestName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, SavedEditDataTest, ::testing::ValuesIn(FixtureNames()), TestName);

}  // namespace
}  // namespace twtest
