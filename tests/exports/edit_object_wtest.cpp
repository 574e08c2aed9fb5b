// The edit-time object exports and their fixed answers, through the real Tidewire.mfx.
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "library_test.h"
#include "exports/export_signatures.h"

namespace exports = tw::exports;

namespace twtest {
namespace {

class EditObjectTest : public LibraryTest {};

// ---- Creating and editing the object -----------------------------------------------------

struct HostVersion {
  // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
  // or underscores.
  const char* name;
  uint32_t word;  // 0: the host has no version query
  bool compatible;
};

class CreateObjectTest : public EditObjectTest,
                         public ::testing::WithParamInterface<HostVersion> {};

// For a compatible host, CreateObject returns 0 and makes a single host call, code 18 with the
// edit data and three zeros. For the others it returns -1 and calls nothing.
TEST_P(CreateObjectTest, RefreshesOnlyForACompatibleHost) {
  const HostVersion& v = GetParam();
  // Zero removes the query itself, which is a different case from a query that answers 0.
  if (v.word == 0) {
    host_.RemoveVersionQuery();
  } else {
    host_.SetVersionWord(v.word);
  }
  Load();
  char edit_data[64] = {};
  // A non-zero fill makes a stray write of zeros show up in the comparison below too.
  std::memset(edit_data, 0x5A, sizeof edit_data);
  const int32_t created =
      Export<exports::CreateObjectFn>("CreateObject")(host_.Get(), nullptr, edit_data);
  if (v.compatible) {
    EXPECT_EQ(created, 0);
    ASSERT_EQ(host_.calls.size(), 1u);
    EXPECT_EQ(host_.calls[0].edit_data, edit_data);
    EXPECT_EQ(host_.calls[0].code, 18);
    EXPECT_EQ(host_.calls[0].a, 0u);
    EXPECT_EQ(host_.calls[0].b, 0u);
    EXPECT_EQ(host_.calls[0].c, 0u);
  } else {
    EXPECT_EQ(created, -1);
    EXPECT_TRUE(host_.calls.empty());
  }
  // Both strings are built with an explicit length, so all 64 bytes are compared.
  EXPECT_EQ(std::string(edit_data, sizeof edit_data), std::string(sizeof edit_data, '\x5A'));

  // No setup dialog: EditObject only answers whether the host is compatible.
  host_.calls.clear();
  // The sense is the reverse of CreateObject's: here 1 means compatible and 0 means not.
  EXPECT_EQ(Export<exports::EditObjectFn>("EditObject")(host_.Get(), nullptr, nullptr, edit_data),
            v.compatible ? 1 : 0);
  EXPECT_TRUE(host_.calls.empty());
  EXPECT_TRUE(Messages().empty());
}

// Both halves of the word count. 0x02000000 with 254 in the low half is accepted and 253 is
// refused, while 0x01FF0000 is refused although its low half, 300, is above 254. 0x02050000 with
// 0xFFF passes on both.
INSTANTIATE_TEST_SUITE_P(Hosts, CreateObjectTest,
                         ::testing::Values(HostVersion{"Compatible", 0x02000000u | 254u, true},
                                           HostVersion{"NewerHost", 0x02050000u | 0xFFFu, true},
                                           HostVersion{"Build253", 0x02000000u | 253u, false},
                                           HostVersion{"VersionBelow2", 0x01FF0000u | 300u, false},
                                           HostVersion{"NoVersionQuery", 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Fixed answers ----------------------------------------------------------------------------

TEST_F(EditObjectTest, FixedAnswersTouchNothing) {
  Load();
  ASSERT_EQ(Initialize(), 0);
  using Fn2 = uint32_t(WINAPI*)(void*, void*);
  using Fn3 = uint32_t(WINAPI*)(void*, void*, void*);
  using Fn4 = uint32_t(WINAPI*)(void*, void*, void*, void*);
  using Fn5 = uint32_t(WINAPI*)(void*, void*, void*, void*, void*);

  // Every argument points at a sentinel block that must stay as it is.
  unsigned char a[64], b[64], c[64], d[64], e[64];
  // The arrays decay to pointers in this list, so the loop fills the blocks themselves and not
  // copies.
  for (unsigned char* p : {a, b, c, d, e}) std::memset(p, 0xA5, 64);
  const std::vector<unsigned char> sentinel(64, 0xA5);
  // The results count: a stdcall export that pops the wrong number of bytes would
  // also break the calls after it.
  const std::pair<const char*, uint32_t> answers2[] = {
      {"UsesFile", 0}, {"GetTextCaps", 0}, {"GetTextClr", 0}, {"GetTextAlignment", 0}};
  for (const auto& [name, expected] : answers2) {
    EXPECT_EQ(Export<Fn2>(name)(a, b), expected) << name;
  }
  EXPECT_EQ(Export<Fn4>("GetFilters")(a, b, c, d), 0u);
  EXPECT_EQ(Export<Fn4>("SetTextFont")(a, b, c, d), 1u);
  EXPECT_EQ(Export<Fn5>("IsTransparent")(a, b, c, d, e), 0u);
  EXPECT_EQ(Export<Fn5>("GetTextFont")(a, b, c, d, e), 1u);
  // Passing the blocks in reverse order shows that the answer does not depend on which argument is
  // which.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Export<Fn5>("IsTransparent")(e, d, c, b, a), 0u);

  // What these return is not checked; they only have to leave the blocks, the host and the message
  // list alone.
  for (const char* name : {"DuplicateObject", "CreateFromFile", "PrepareToWriteObject",
                           "InitParameter", "EditParameter", "SetTextClr", "SetTextAlignment"}) {
    Export<Fn3>(name)(a, b, c);
  }
  Export<Fn4>("PutObject")(a, b, c, d);
  Export<Fn4>("RemoveObject")(a, b, c, d);
  Export<Fn5>("GetParameterString")(a, b, c, d, e);

  // Compared once after all the calls, so a failure here says that some export wrote to a block
  // but not which one.
  for (unsigned char* p : {a, b, c, d, e}) {
    EXPECT_EQ(std::vector<unsigned char>(p, p + 64), sentinel);
  }
  EXPECT_TRUE(host_.calls.empty());
  EXPECT_TRUE(Messages().empty());
}

}  // namespace
}  // namespace twtest
