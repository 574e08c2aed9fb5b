// The single in-memory description built from the description document, and the
// module-wide object the exports read. Only this folder knows the global: every
// other folder is handed the parts it reads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "document/document.h"
#include "host/files.h"
#include "properties/definitions.h"
#include "properties/prop_data.h"
#include "runtime/ace_table.h"

namespace tw {

struct SDK {
  json_value* Document = nullptr;           // owned, released with FreeDescription
  AceLists Aces;                            // ACE records, entry tables, linked routines
  PropData* PropertyDefinitions = nullptr;  // n + 1 records, last all zero
  DefinitionBlocks DefinitionTexts;         // what the definitions point to
  void* IconSurface = nullptr;              // 16 bytes holding a host surface

  // What the exports work out once and then keep, for as long as the object lives.
  // Each goes with the object, so a new object (after an unload, or a load that ran
  // out of memory) starts from none of them.
  const json_value* ChosenLanguage = nullptr;  // picked from Mosskit.ini; null: none yet
  const json_value* ActionMenu = nullptr;      // the language's menu arrays (in Document)
  const json_value* ConditionMenu = nullptr;
  const json_value* ExpressionMenu = nullptr;
  uint16_t InitialEditDataSize = 0;     // 0 until computed and accepted
  char16_t** DependencyList = nullptr;  // null-terminated, each entry and the array
                                        // released with the object
  char16_t HelpFileName[kPathCapacity] = {};

  const json_value& Root() const { return Document ? *Document : doc::Empty(); }
};

// The module-wide SDK object: null until the first Initialize whose description
// parses, and set only once that object is whole (exports/construction.cpp).
extern SDK* g_sdk;

// The current language object of `sdk` (null: no SDK object, and the empty value
// after a message); a language picked from Mosskit.ini is remembered in `sdk`.
const doc::Value& LanguageOf(SDK* sdk);

// The edit-data size a new object is given (the run infos announce it): the initial
// size of the properties of `language`, computed at the first request and kept by
// `sdk` for its life. A size above 65535 is refused with a message and not kept, so
// that the next request computes it again; the result is then 0. Without an SDK
// object there is no document and no property: the fixed 24 bytes. The language is
// read only when the size is not kept yet.
uint16_t AnnouncedEditDataSize(SDK* sdk);

}  // namespace tw
