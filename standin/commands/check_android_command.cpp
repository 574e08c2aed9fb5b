// check-android PROJECT_FOLDER: what the next Android build will do to the project's
// app\build.gradle, and what it will not say. The build itself reports nothing to the
// host, so a marker that is missing or a script it cannot read shows only as a build
// that fails later. Nothing is written: the script is read, and the library's own
// patch rules (the path, the presence tests, the markers, the insertions) make the
// text the build would write, shown as a diff.
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "build_prep/gradle_patch.h"
#include "build_prep/script_place.h"
#include "commands.h"
#include "document_places.h"
#include "host/files.h"
#include "line_diff.h"

namespace standin {
namespace {

namespace build = tw::build;

// What each insertion of the patch table brings, in its order.
constexpr const char* kInsertionNames[build::kGradlePatchCount] = {
    "the OneSignal SDK dependency",
    "the buildscript {} block that makes the OneSignal Gradle plug-in available",
    "the line that applies the OneSignal Gradle plug-in",
};

std::string Printable(std::string_view text) {
  std::string out(text);
  const size_t end = out.find_first_of("\r\n");
  if (end != std::string::npos) out.resize(end);
  const size_t first = out.find_first_not_of(" \t");
  return first == std::string::npos ? std::string() : out.substr(first);
}

bool IsNamePart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.';
}

// The offset of the first `plugins {` block before `end` that is not inside a line
// comment, or npos.
size_t PluginsBlockBefore(const std::string& text, size_t end) {
  for (size_t at = text.find("plugins"); at != std::string::npos && at < end;
       at = text.find("plugins", at + 1)) {
    if (at > 0 && IsNamePart(text[at - 1])) continue;
    size_t after = at + 7;
    while (after < text.size() && (text[after] == ' ' || text[after] == '\t' ||
                                   text[after] == '\r' || text[after] == '\n'))
      ++after;
    if (after >= text.size() || text[after] != '{') continue;
    const size_t line_start =
        text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
    if (text.substr(line_start, at - line_start).find("//") != std::string::npos) continue;
    return at;
  }
  return std::string::npos;
}

void Usage() { std::fprintf(stderr, "usage: %s check-android PROJECT_FOLDER\n", Program().name); }

int CheckAndroid(const std::vector<std::wstring>& args) {
  if (args.size() != 1 || args[0].empty()) {
    Usage();
    return 2;
  }
  const std::wstring& folder = args[0];
  std::vector<std::string> warnings, notes;

  // The library's own path rule; a path it cannot hold means the build does nothing.
  const std::u16string folder16(folder.begin(), folder.end());
  char16_t path[tw::kPathCapacity];
  std::wstring script;
  const bool path_fits = build::GetBuildGradlePath(folder16.c_str(), path);
  if (path_fits) {
    script.assign(path, path + std::char_traits<char16_t>::length(path));
  } else {
    script = folder + (folder.back() == L'\\' ? L"" : L"\\") + L"app\\build.gradle";
    warnings.push_back("The script's path is " + std::to_string(script.size()) +
                       " characters long, more than the " + std::to_string(tw::kPathCapacity - 1) +
                       " the library takes: the build changes nothing in this project.");
  }
  std::printf("Checking the Android build script %s\n", Utf8(script).c_str());
  if (!path_fits) {
    // The library never reads the script, whatever it holds.
    std::printf(
        "\nWhat the build will not tell you (1):\n  - %s\n\nVerdict: 1 warning: the build will "
        "not make any of its changes, and will not say so.\n",
        warnings.front().c_str());
    return 1;
  }

  const DWORD attributes = GetFileAttributesW(script.c_str());
  std::string before;
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) ||
      !ReadBytes(script, &before)) {
    std::printf(
        "\nVerdict: no build script: %s %s, so the build has nothing to patch (is %s the "
        "generated Android project's folder?).\n",
        Utf8(script).c_str(),
        attributes == INVALID_FILE_ATTRIBUTES     ? "does not exist"
        : (attributes & FILE_ATTRIBUTE_DIRECTORY) ? "is a folder"
                                                  : "cannot be read",
        Utf8(folder).c_str());
    return 2;
  }

  // A zero byte: the build leaves the whole script as it is.
  const size_t zero = before.find('\0');
  if (zero != std::string::npos) {
    const EncodingFound found = FindEncoding(before);
    if (found.encoding != Encoding::kUtf8 && found.encoding != Encoding::kNotUtf8) {
      warnings.push_back(
          std::string("The script is in ") + EncodingName(found.encoding) +
          (found.byte_order_mark ? ", with a byte-order mark" : ", without a byte-order mark") +
          ": the build leaves it as it is, without the OneSignal lines. Save it as UTF-8.");
    } else {
      warnings.push_back("The script holds a zero byte at " + PlaceText(before, zero) +
                         ": the build leaves it as it is, without the OneSignal lines.");
    }
  }

  // Each insertion, by the library's table, against the script as it is now.
  std::string_view text(before);
  const size_t first_plugins_marker = build::FindFirst(text, build::kGradlePatches[1].marker);
  for (size_t i = 0; i < build::kGradlePatchCount && zero == std::string::npos; ++i) {
    const build::GradlePatch& patch = build::kGradlePatches[i];
    char line[build::kLineBufferSize];
    build::FormatInsert(patch, line);
    const size_t named = build::FindFirst(text, patch.presence_test);
    const size_t marker = build::FindFirst(text, patch.marker);
    if (named != std::string::npos) {
      notes.push_back("The script already names \"" + std::string(patch.presence_test) + "\" (" +
                      PlaceText(before, named) +
                      "): the build keeps it as it is and does not insert " + kInsertionNames[i] +
                      ".");
    } else if (marker == std::string::npos) {
      warnings.push_back("No \"" + std::string(patch.marker) + "\" line: the build leaves out " +
                         kInsertionNames[i] + " (" + Printable(line) + ").");
    } else if (i == 1) {
      const size_t plugins = PluginsBlockBefore(before, first_plugins_marker);
      if (plugins != std::string::npos) {
        warnings.push_back("\"" + std::string(patch.marker) + "\" (" + PlaceText(before, marker) +
                           ") stands after the plugins {} block at " + PlaceText(before, plugins) +
                           ": the buildscript {} block inserted there makes Gradle stop with \"all "
                           "buildscript {} blocks must appear before any plugins {} blocks in the "
                           "script\". Move the marker above the plugins {} block.");
      }
    }
  }

  // The text the build would write, made by the library's own patch.
  build::ScriptText patched = build::ScriptText::Allocate(before.size());
  if (!patched) {
    std::fprintf(stderr, "%s check-android: out of memory\n", Program().name);
    return 2;
  }
  if (!before.empty()) std::memcpy(patched.Data(), before.data(), before.size());
  const bool written = build::ApplyGradlePatches(patched);
  const std::string after(patched.View());

  // Whether the build may replace the script where it really is: by the build's own rule.
  if (after != before) {
    char16_t where[build::kLongestScriptPlace];
    size_t length = 0;
    uint32_t kept = 0;
    const std::u16string script16(script.begin(), script.end());
    switch (build::FindScriptPlace(script16.c_str(), where, &length, &kept)) {
      case build::ScriptPlace::kReplaceable:
      case build::ScriptPlace::kNotOpened:  // read above, so not met here
        break;
      case build::ScriptPlace::kReadOnly:
        warnings.push_back(
            "The script is marked read-only: the build leaves it as it is, without the "
            "OneSignal lines. Clear its read-only attribute.");
        break;
      case build::ScriptPlace::kOtherNames:
        warnings.push_back(
            "The script has other names (it is a hard link): the build leaves it as it "
            "is, without the OneSignal lines, rather than part it from them.");
        break;
      case build::ScriptPlace::kPlaceUnknown:
        warnings.push_back(
            "Where the script really is cannot be told, or that place is longer than the "
            "build takes: the build leaves it as it is, without the OneSignal lines.");
        break;
    }
  }

  std::printf("\n");
  if (after != before) {
    std::printf("The next build changes the script so:\n");
    PrintDiff(before, after, Utf8(script));
  } else {
    std::printf("The next build changes no byte of the script (%s).\n",
                written ? "it writes it back with the same bytes and a new time stamp"
                        : "it does not write it");
  }
  for (const std::string& note : notes) std::printf("Note: %s\n", note.c_str());
  if (!warnings.empty())
    std::printf("\nWhat the build will not tell you (%zu):\n", warnings.size());
  for (const std::string& warning : warnings) std::printf("  - %s\n", warning.c_str());

  std::printf("\n");
  if (warnings.empty()) {
    std::printf(after == before ? "Verdict: clean: the script holds the OneSignal lines already.\n"
                                : "Verdict: clean: the build will patch the script as shown.\n");
    return 0;
  }
  std::printf(
      "Verdict: %zu warning%s: the build will not make all of its changes, and will not say so.\n",
      warnings.size(), warnings.size() == 1 ? "" : "s");
  return 1;
}

RegisterCommand g_check_android_command(
    {L"check-android",
     "check-android PROJECT_FOLDER\n"
     "           (what the next Android build will change in the project's\n"
     "           app\\build.gradle, as a diff, and what it leaves out without a\n"
     "           word; writes nothing: exit status 0 clean, 1 with warnings,\n"
     "           2 when there is no build script)",
     CheckAndroid});

}  // namespace
}  // namespace standin
