// Language selection through Mosskit.ini.
#include <windows.h>

#include <new>
#include <string>
#include <vector>

#include "description/language.h"
#include "host/files.h"
#include "host/messages.h"
#include "host/module.h"
#include "host/platform.h"
#include "host/wide.h"
#include "text/ascii.h"

namespace tw {

namespace {
// Mosskit.ini sits beside the library, or beside its Unicode folder.
std::u16string SettingsPath() {
  std::u16string path = ModuleFileName();
  const size_t sep = path.find_last_of(u"\\/");
  if (sep == std::u16string::npos) return std::u16string();
  size_t at = sep + 1;
  const std::u16string_view before_separator = std::u16string_view(path).substr(0, sep);
  if (sep >= 7 &&
      SameIgnoringAsciiCase(before_separator.substr(sep - 7), std::u16string_view(u"unicode"))) {
    at = sep - 7;
  }
  path.erase(at);
  return path + u"Mosskit.ini";
}

// The settings file's bytes, read whole while no other program may write to it,
// with a zero byte after them; false when it cannot be read whole.
bool ReadSettings(const std::u16string& path, std::vector<char>* text) {
  const FileRoom room = [](size_t size, void* bytes) -> void* {
    auto* settings = static_cast<std::vector<char>*>(bytes);
    settings->assign(size + 1, '\0');
    return settings->data();
  };
  return ReadWholeFile(path.c_str(), OtherWriters::kRefused, room, text);
}
}  // namespace

namespace {
const doc::Value& LanguageFromSettings(const doc::Value* document, const doc::Value** chosen_out) {
  const std::u16string path = SettingsPath();
  if (path.empty() || GetFileAttributesW(AsWide(path)) == INVALID_FILE_ATTRIBUTES) {
    if (path.empty() || GetLastError() != ERROR_FILE_NOT_FOUND) {
      Show(messages::kSettingsCannotBeOpened);
    }
    return DefaultLanguageIndex(document);
  }
  std::vector<char> text;
  if (!ReadSettings(path, &text)) return DefaultLanguageIndex(document);
  bool list_found = false;
  const doc::Value& root = document ? *document : doc::Empty();
  const doc::Value* chosen =
      PickLanguageFromSettings(text.data(), text.size() - 1, root, &list_found);
  if (!list_found) {
    Show(messages::kSettingsWithoutList);
    return DefaultLanguageIndex(document);
  }
  if (chosen == nullptr) return DefaultLanguageIndex(document);
  // The choice points into the document, and is kept beside it.
  if (document != nullptr && chosen_out != nullptr) *chosen_out = chosen;
  return *chosen;
}
}  // namespace

const doc::Value& CurrentLanguage(const doc::Value* document, const doc::Value** chosen) {
  if (document != nullptr && chosen != nullptr && *chosen != nullptr) return **chosen;
  try {
    return LanguageFromSettings(document, chosen);
  } catch (const std::bad_alloc&) {
    // No memory for the settings file's path or text: the default language stands
    // in, as for a settings file that cannot be read. Every export reads the
    // language, and none may let the exception reach the host.
    return DefaultLanguageIndex(document);
  }
}

const doc::Value& DefaultLanguageIndex(const doc::Value* document) {
  if (document == nullptr) {
    // Without memory for the library's name the caption goes without it.
    Show(messages::kLanguageBeforeSdk);
    return doc::Empty();
  }
  return DefaultLanguageOf(*document);
}

}  // namespace tw
