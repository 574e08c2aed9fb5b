// tidewire-host type-codes: the named codes of the ACE records, which the release's
// help generator reads to say in words what each parameter, result and condition is.
// The release tools' tests read the same output, frozen in
// tests/release/fixtures/type-codes.json.
#include <windows.h>

#include <set>
#include <string>

#include "document/document.h"
#include "host_program.h"
#include "json_path.h"
#include "library_test.h"

namespace twtest {
namespace {

namespace doc = tw::doc;

std::set<int64_t> Codes(const doc::Value& codes, const char* group) {
  std::set<int64_t> found;
  const doc::Value& g = doc::Member(codes, group);
  for (uint32_t i = 0; i < doc::Count(g); ++i) found.insert(doc::Integer(doc::MemberValue(g, i)));
  return found;
}

TEST(TypeCodesTest, PrintsTheFrozenCodes) {
  standin::TempFolder scratch;
  const HostProgram p = RunHost(L"type-codes", scratch);
  ASSERT_EQ(p.status, 0u) << p.output;
  std::string frozen;
  ASSERT_TRUE(
      standin::ReadBytes(TW_SOURCE_DIR L"/tests/release/fixtures/type-codes.json", &frozen));
  EXPECT_EQ(p.output, frozen) << "the codes changed: freeze the stand-in's output anew";
  const HostProgram extra = RunHost(L"type-codes x", scratch);
  EXPECT_EQ(extra.status, 2u);
  EXPECT_NE(extra.output.find("type-codes takes no argument"), std::string::npos) << extra.output;
}

// Every code the editor's view of the shipped document holds is named, so the help
// says each in words.
TEST(TypeCodesTest, NamesEveryCodeOfTheShippedDocument) {
  standin::TempFolder scratch;
  const HostProgram codes_run = RunHost(L"type-codes", scratch);
  const HostProgram view_run = RunHost(L"show --json", scratch);
  ASSERT_EQ(view_run.status, 0u) << view_run.output;
  JsonTree codes = ParseJson(codes_run.output), view = ParseJson(view_run.output);
  ASSERT_NE(codes, nullptr);
  ASSERT_NE(view, nullptr);
  const struct {
    const char* list;
    const char* parameter_group;
    const char* flags_group;  // null: the flags are not a code
  } kinds[] = {{"actions", "parameter", nullptr},
               {"conditions", "parameter", "condition_flags"},
               {"expressions", "expression_parameter", "result"}};
  for (const auto& kind : kinds) {
    const std::set<int64_t> parameter_codes = Codes(*codes, kind.parameter_group);
    const doc::Value& aces = At(*view, kind.list);
    ASSERT_GT(doc::Count(aces), 0u) << kind.list;
    for (uint32_t n = 0; n < doc::Count(aces); ++n) {
      const doc::Value& ace = doc::Element(aces, n);
      const doc::Value& parameters = doc::Member(ace, "parameters");
      for (uint32_t i = 0; i < doc::Count(parameters); ++i) {
        const int64_t type = doc::Integer(doc::Member(doc::Element(parameters, i), "type"));
        EXPECT_EQ(parameter_codes.count(type), 1u)
            << kind.list << " " << n << " parameter " << i << ": " << type;
      }
      if (kind.flags_group == nullptr) continue;
      const int64_t flags = doc::Integer(At(ace, "record/flags"));
      EXPECT_EQ(Codes(*codes, kind.flags_group).count(flags), 1u)
          << kind.list << " " << n << " flags " << flags;
    }
  }
}

}  // namespace
}  // namespace twtest
