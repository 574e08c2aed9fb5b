#include "exports/construction.h"

#include <cstdlib>

#include "document/parse.h"
#include "document/template_texts.h"
#include "exports/sdk.h"
#include "host/messages.h"
#include "host/platform.h"
#include "properties/definitions.h"
#include "runtime/ace_table.h"
#include "text/utf8_for_host.h"

namespace tw {

namespace {
void Release(SDK* sdk, PlatformParts& parts) {
  FreeDependencyList(sdk->DependencyList);
  ReleaseAceTable(sdk->Aces);
  std::free(sdk->PropertyDefinitions);
  sdk->PropertyDefinitions = nullptr;
  ReleaseDefinitionBlocks(sdk->DefinitionTexts);
  parts.ReleaseIcon(*sdk);
  FreeDescription(sdk->Document);
  delete sdk;
}

// Each part is handed what it reads: the host, the language object (which lives in
// the object's document) and the part of the object it fills.
void BuildParts(SDK* sdk, const HostServices* host, PlatformParts& parts) {
  parts.LoadIcon(*sdk, host);

  const doc::Value& language = LanguageOf(sdk);
  if (!doc::IsObject(language)) {
    Show(messages::kNoLanguageObject);
    return;
  }
  BuildAceTable(sdk->Aces, language);
  sdk->PropertyDefinitions = MakePropertyDefinitions(PropertiesOf(language), sdk->DefinitionTexts);
  parts.KeepMenus(*sdk, language);
  CheckTemplateTexts(language);
}
}  // namespace

void ConstructSdk(json_value* root, const HostServices* host, PlatformParts& parts) {
  SDK* sdk = nullptr;
  try {
    sdk = new SDK();
  } catch (...) {
    FreeDescription(root);
    throw;
  }
  sdk->Document = root;  // owned by the SDK object from here on
  try {
    BuildParts(sdk, host, parts);
  } catch (...) {
    Release(sdk, parts);
    throw;
  }
  // Published once whole: no export ever reads a half-built object.
  g_sdk = sdk;
}

void FreeDependencyList(char16_t** list) {
  if (list == nullptr) return;
  for (char16_t** entry = list; *entry != nullptr; ++entry) FreeWideText(*entry);
  std::free(list);
}

void DestroySdk(PlatformParts& parts) {
  SDK* sdk = g_sdk;
  if (sdk == nullptr) return;
  g_sdk = nullptr;
  Release(sdk, parts);
}

}  // namespace tw
