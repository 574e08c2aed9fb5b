// The single in-memory description built from the description document.
#pragma once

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

// A linked routine: a member of the run object that implements one ACE. Stored as an
// opaque address; the dispatch knows how to call it.
using LinkedRoutine = void*;

struct SDK {
  json_value* Document = nullptr;                  // owned, freed through json-parser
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
