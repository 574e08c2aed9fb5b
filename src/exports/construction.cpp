#include "exports/construction.h"

#include <cstdlib>

#include "description/language.h"
#include "description/parse.h"
#include "exports/sdk.h"
#include "host/messages.h"
#include "host/platform.h"
#include "properties/definitions.h"
#include "runtime/ace_table.h"
#include "text/light.h"

namespace tw {

namespace {
void Release(SDK* sdk, PlatformParts& parts) {
  FreeDependencyList(sdk->DependencyList);
  ReleaseAceTable(sdk);
  ReleasePropertyDefinitions(sdk);
  parts.ReleaseIcon(*sdk);
  FreeDescription(sdk->Document);
  delete sdk;
}

void BuildParts(SDK* sdk, const HostServices* host, PlatformParts& parts) {
  parts.LoadIcon(*sdk, host);

  // Readers of the current language reach the document through g_sdk.
  if (g_sdk == nullptr) g_sdk = sdk;

  const doc::Value& language = CurrentLanguage();
  if (!doc::IsObject(language)) {
    Show(messages::kNoLanguageObject);
    return;
  }
  BuildAceTable(sdk, language);
  BuildPropertyDefinitions(sdk);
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
    if (g_sdk == sdk) g_sdk = nullptr;
    Release(sdk, parts);
    throw;
  }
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
