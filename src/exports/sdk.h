// The single in-memory description built from the description document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "description/ace_info.h"
#include "description/document.h"
#include "host/abi.h"
#include "host/files.h"

namespace tw {

struct PropData;        // property definitions (properties/prop_data.h)
struct HostServices;    // the host's services block (host/host_services.h)

// ACE entry points, placed in every slot of the entry tables.
using EntryPoint = void*;

class RunObject;

// A linked routine: the code that implements one ACE on the run object. It receives
// the parameters fetched from the host as 32-bit values in parameter order (`count`
// of them) and gives its 32-bit result (a float result as its single-precision bit
// pattern, a text as its address). Member functions are linked through
// `LinkedMember` (runtime/run_object.h), which adapts them to this form.
using LinkedRoutine = uintptr_t (*)(RunObject& self, const uint32_t* args, size_t count);

struct SDK {
  json_value* Document = nullptr;                  // owned, released with FreeDescription
  std::vector<ACEInfo*> ActionInfoList;            // one record per action, owned
  std::vector<ACEInfo*> ConditionInfoList;
  std::vector<ACEInfo*> ExpressionInfoList;
  EntryPoint* ActionEntryTable = nullptr;          // count + 1 slots, last null
  EntryPoint* ConditionEntryTable = nullptr;
  EntryPoint* ExpressionEntryTable = nullptr;
  std::vector<LinkedRoutine> LinkedActions;
  std::vector<LinkedRoutine> LinkedConditions;
  std::vector<LinkedRoutine> LinkedExpressions;
  PropData* PropertyDefinitions = nullptr;         // n + 1 records, last all zero
  void* IconSurface = nullptr;                     // 16 bytes holding a host surface

  // What the exports work out once and then keep, for as long as the object lives.
  // Each goes with the object, so a new object (after an unload, or a load that ran
  // out of memory) starts from none of them.
  const json_value* ChosenLanguage = nullptr;  // picked from Mosskit.ini; null: none yet
  const json_value* ActionMenu = nullptr;      // the language's menu arrays (in Document)
  const json_value* ConditionMenu = nullptr;
  const json_value* ExpressionMenu = nullptr;
  uint16_t InitialEditDataSize = 0;            // 0 until computed and accepted
  char16_t** DependencyList = nullptr;         // null-terminated, each entry and the array
                                               // released with the object
  char16_t HelpFileName[kPathCapacity] = {};

  const json_value& Root() const { return Document ? *Document : doc::Empty(); }
};

// The module-wide SDK object: null until the first Initialize whose description parses.
extern SDK* g_sdk;

}  // namespace tw
