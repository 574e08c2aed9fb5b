/*
 * Keeps the object the exports share and answers two questions from it: its language, and its
 * edit-data size, where a stored 0 means the size is worked out again.
 */
#include "exports/sdk.h"

#include "description/language.h"
#include "properties/storage.h"

namespace tw {

SDK* g_sdk = nullptr;

const doc::Value& LanguageOf(SDK* sdk) {
  if (sdk == nullptr) return CurrentLanguage(nullptr, nullptr);
  return CurrentLanguage(&sdk->Root(), &sdk->ChosenLanguage);
}

uint16_t AnnouncedEditDataSize(SDK* sdk) {
  if (sdk == nullptr) return static_cast<uint16_t>(kPropsOffset);
  if (sdk->InitialEditDataSize == 0) {
    sdk->InitialEditDataSize = AcceptedEditDataSize(PropertiesOf(LanguageOf(sdk)));
  }
  return sdk->InitialEditDataSize;
}

}  // namespace tw
