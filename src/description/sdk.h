// The single in-memory description built from the description document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "description/ace_info.h"
#include "description/document.h"
#include "host/abi.h"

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

  const json_value& Root() const { return Document ? *Document : doc::Empty(); }
};

// The module-wide SDK object: null until the first Initialize whose description parses.
extern SDK* g_sdk;

}  // namespace tw
