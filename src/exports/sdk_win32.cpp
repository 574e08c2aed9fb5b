// Construction and destruction of the SDK object.
#include <cstdlib>

#include "description/icon.h"
#include "description/language.h"
#include "description/menus.h"
#include "description/parse.h"
#include "description/sdk.h"
#include "exports/loader.h"
#include "host/host_services.h"
#include "host/platform.h"
#include "properties/definitions.h"
#include "runtime/ace_table.h"

namespace tw {

namespace {
// Releases everything `sdk` holds, and the module-wide caches built with it.
void ReleaseSdk(SDK* sdk) {
  ResetLanguageCache();
  ReleaseAceTable(sdk);
  DestroyCachedMenus();
  ReleasePropertyDefinitions(sdk);
  DeleteIconSurface(*sdk);
  FreeDescription(sdk->Document);
  delete sdk;
}

void BuildParts(SDK* sdk, const HostServices* host) {
  // 2. The icon.
  LoadIconSurface(*sdk, host);

  // 3. Readers of the current language need the SDK pointer during construction.
  if (g_sdk == nullptr) g_sdk = sdk;

  // 4. The current language object; without one the construction ends here.
  const doc::Value& language = CurrentLanguage();
  if (!doc::IsObject(language)) {
    ShowMessage("The JSON parser could not find the current language object.",
                "Mosskit - Internal JSON error.", kMbOk);
    return;
  }

  // 5-8. Entry tables, linked-routine lists and ACE records.
  BuildAceTable(sdk, language);

  // 9. Property definitions.
  BuildPropertyDefinitions();

  // 10. The cached menus.
  BuildCachedMenus(language);

  // 11. The check for unedited template texts.
  CheckTemplateTexts(language);
}
}  // namespace

void ConstructSdk(const HostServices* host, json_value* root) {
  SDK* sdk = nullptr;
  try {
    sdk = new SDK();
  } catch (...) {
    FreeDescription(root);
    throw;
  }
  // 1. The SDK object owns the parsed document from here on.
  sdk->Document = root;
  try {
    BuildParts(sdk, host);
  } catch (...) {
    // Out of memory half-way: nothing half-built is kept, so that the next
    // Initialize builds the whole object again.
    if (g_sdk == sdk) g_sdk = nullptr;
    ReleaseSdk(sdk);
    throw;
  }
}

void DestroySdk() {
  SDK* sdk = g_sdk;
  if (sdk == nullptr) return;
  g_sdk = nullptr;
  ReleaseSdk(sdk);
}

namespace {
// Releases the SDK object when the library is unloaded.
struct SdkLifetime {
  ~SdkLifetime() { DestroySdk(); }
} g_sdk_lifetime;
}  // namespace

}  // namespace tw
