// Language selection through Mosskit.ini.
#include <windows.h>

#include <new>
#include <string>
#include <vector>

#include "description/language.h"
#include "description/sdk.h"
#include "host/files.h"
#include "host/messages.h"
#include "host/module.h"
#include "host/platform.h"
#include "host/wide.h"

namespace tw {

namespace {
// Mosskit.ini sits beside the library, or beside its Unicode folder.
std::u16string SettingsPath() {
  std::u16string path = ModuleFileName();
  const size_t sep = path.find_last_of(u"\\/");
  if (sep == std::u16string::npos) return std::u16string();
  size_t at = sep + 1;
  if (sep >= 7) {
    std::u16string tail = path.substr(sep - 7, 7);
    for (auto& c : tail) {
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    }
    if (tail == u"unicode") at = sep - 7;
  }
  path.erase(at);
  return path + u"Mosskit.ini";
}

bool ReadWhole(const std::u16string& path, std::vector<char>* text) {
  HANDLE file = CreateFileW(AsWide(path), GENERIC_READ,
                            FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  bool ok = GetFileSizeEx(file, &size) && size.QuadPart >= 0 && size.QuadPart < 0x7FFFFFFF;
  if (ok) {
    text->assign(static_cast<size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    ok = text->empty() ||
         (ReadFile(file, text->data(), static_cast<DWORD>(text->size()), &read, nullptr) &&
          read == text->size());
  }
  CloseHandle(file);
  return ok;
}
}  // namespace

namespace {
const doc::Value& LanguageFromSettings() {
  const std::u16string path = SettingsPath();
  if (path.empty() ||
      GetFileAttributesW(AsWide(path)) == INVALID_FILE_ATTRIBUTES) {
    if (path.empty() || GetLastError() != ERROR_FILE_NOT_FOUND) {
      Show(messages::kSettingsCannotBeOpened);
    }
    return DefaultLanguageIndex();
  }
  std::vector<char> text;
  if (!ReadWhole(path, &text)) return DefaultLanguageIndex();
  bool list_found = false;
  const doc::Value& root = g_sdk ? g_sdk->Root() : doc::Empty();
  const doc::Value* chosen = PickLanguageFromSettings(text.data(), text.size(), root, &list_found);
  if (!list_found) {
    Show(messages::kSettingsWithoutList);
    return DefaultLanguageIndex();
  }
  if (chosen == nullptr) return DefaultLanguageIndex();
  // The choice points into the SDK object's document, and is kept by that object.
  if (g_sdk != nullptr) g_sdk->ChosenLanguage = chosen;
  return *chosen;
}
}  // namespace

const doc::Value& CurrentLanguage() {
  if (g_sdk != nullptr && g_sdk->ChosenLanguage != nullptr) return *g_sdk->ChosenLanguage;
  try {
    return LanguageFromSettings();
  } catch (const std::bad_alloc&) {
    // No memory for the settings file's path or text: the default language stands
    // in, as for a settings file that cannot be read. Every export reads the
    // language, and none may let the exception reach the host.
    return DefaultLanguageIndex();
  }
}

const doc::Value& DefaultLanguageIndex() {
  if (g_sdk == nullptr) {
    // Without memory for the library's name the caption goes without it.
    Show(messages::kLanguageBeforeSdk);
    return doc::Empty();
  }
  return DefaultLanguageOf(g_sdk->Root());
}

}  // namespace tw
