// `tidewire-host type-codes`: the host's codes that the ACE records of `show --json`
// carry (parameter types, an expression's parameter and result types, a condition's
// flags), named, from the library's own definitions, for the release scripts, which
// say in words what each code is.
#include <cstdio>

#include "commands.h"
#include "document/ace_types.h"

namespace standin {
namespace {

struct NamedCode {
  const char* name;
  unsigned code;
};

void Group(JsonWriter& out, const char* name, std::initializer_list<NamedCode> codes) {
  out.Key(name);
  out.BeginObject();
  for (const NamedCode& c : codes) out.Member(c.name, c.code);
  out.EndObject();
}

int PrintTypeCodes(const std::vector<std::wstring>& args) {
  if (!args.empty()) {
    std::fprintf(stderr, "tidewire-host: type-codes takes no argument\n");
    return 2;
  }
  JsonWriter out(stdout);
  out.BeginObject();
  // An action's or condition's parameters: "integer" is a whole or floating-point
  // number (the record's float flags tell which).
  Group(out, "parameter",
        {{"object", tw::kParameterObject},
         {"position", tw::kParameterPosition},
         {"integer", tw::kParameterInteger},
         {"colour", tw::kParameterColour},
         {"file", tw::kParameterFile},
         {"text", tw::kParameterText}});
  Group(out, "expression_parameter",
        {{"number", tw::kExpressionParameterNumber}, {"text", tw::kExpressionParameterText}});
  Group(out, "result",
        {{"integer", tw::kResultInteger}, {"text", tw::kResultText}, {"float", tw::kResultFloat}});
  Group(out, "condition_flags",
        {{"triggered", tw::kTriggeredConditionFlags}, {"evaluated", tw::kEvaluatedConditionFlags}});
  out.EndObject();
  return 0;
}

RegisterCommand g_type_codes_command(
    {L"type-codes",
     "type-codes  (the host's type codes and condition flags in the ACE records, named, as JSON)",
     PrintTypeCodes});

}  // namespace
}  // namespace standin
