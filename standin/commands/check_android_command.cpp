// check-android PROJECT_FOLDER: what the next Android build will do to the project's
// app\build.gradle, and what it will not say. The build itself reports nothing to the
// host, so a marker that is missing or a script it cannot read shows only as a build
// that fails later. Nothing is written: the script is read, and the library's own
// patch rules (the path, the presence tests, the markers, the insertions) make the
// text the build would write, shown as a diff. Beside that text the checker knows
// what the library does not: whether the build may write the script where it is, the
// rules Gradle holds a script's top-level blocks to, and the forms of a script that
// the library's presence tests do not recognise.
//
// The command answers one question after the other, each in a function of its own:
// which script (its path, whether it is a Groovy script, whether it is a regular file),
// what the library will change (each insert, its marker), whether Gradle will take the
// result, whether the build may write it, and what the report and verdict then say.
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "build_prep/build_settings.h"
#include "build_prep/gradle_patch.h"
#include "build_prep/gradle_patch_scan.h"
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

constexpr char kBuildscriptRule[] =
    "all buildscript {} blocks must appear before any plugins {} blocks in the script";
constexpr char kPluginsRule[] =
    "only buildscript {} and other plugins {} script blocks are allowed before plugins {} "
    "blocks, no other statements are allowed";

// What a warning says of the build's outcome; the verdict names each kind it met.
enum class Outcome {
  kLeftOut,      // the build leaves out some of its changes
  kNotWritten,   // the build would change the script but leaves it as it is
  kGradleStops,  // the build makes its changes and Gradle then stops
  kSecondSdk,    // the build adds a second declaration of the SDK
  kRunsOnAfter,  // an insert runs on after other code on its line
  kNothingDone,  // the build changes nothing at all in this project
};

struct Warning {
  Outcome outcome;
  std::string text;
  std::string reason;  // kNotWritten: why; kGradleStops: Gradle's message
};

struct Report {
  std::vector<Warning> warnings;
  std::vector<std::string> notes;
  void Warn(Outcome outcome, std::string text, std::string reason = "") {
    warnings.push_back({outcome, std::move(text), std::move(reason)});
  }
};

std::string Printable(std::string_view text) {
  std::string out(text);
  const size_t end = out.find_first_of("\r\n");
  if (end != std::string::npos) out.resize(end);
  const size_t first = out.find_first_not_of(" \t");
  return first == std::string::npos ? std::string() : out.substr(first);
}

// ---- The script's code, as Groovy reads it -----------------------------------------

// The text with every comment's bytes made blanks (line ends kept), and a mask of which
// bytes stand in string literals.
struct CodeView {
  std::string code;
  std::vector<bool> in_string;
};

CodeView CodeOf(const std::string& text) {
  CodeView view{text, std::vector<bool>(text.size(), false)};
  auto bytes = [&text](size_t i) { return text[i]; };
  build::GroovyScanner<decltype(bytes)> scanner(bytes, text.size());
  build::GroovyRegion region;
  while (scanner.Next(&region)) {
    for (size_t i = region.begin; i < region.end; ++i) {
      if (region.kind == build::GroovyRegionKind::kComment && text[i] != '\n' && text[i] != '\r')
        view.code[i] = ' ';
      if (region.kind == build::GroovyRegionKind::kString) view.in_string[i] = true;
    }
  }
  return view;
}

bool IsNameByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$';
}

// One top-level statement of the script: where it begins and, for a block written
// `name { ... }`, its name ("buildscript", "plugins", ...); empty for any other.
struct Statement {
  size_t at;
  std::string block;
};

// The script's top-level statements, in order. A statement begins at the first code
// byte at bracket depth 0 after the start, a ";" or a line end that closes a complete
// statement (not after an operator or a comma that carries it on, and not before a
// line that begins with "." or "?.", which goes on with the same expression).
std::vector<Statement> TopLevelStatements(const CodeView& view) {
  const std::string& code = view.code;
  std::vector<Statement> statements;
  int depth = 0;
  bool open = false;  // within a statement
  char last = ';';    // the last code byte outside strings at depth 0
  for (size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (view.in_string[i]) {
      if (depth == 0) last = '"';
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\f') continue;
    if (c == '\r' || c == '\n') {
      if (depth == 0 && open &&
          std::string_view("=+-*/%,&|^<>?:.([{!~").find(last) == std::string_view::npos) {
        size_t next = i;
        while (next < code.size() &&
               std::string_view(" \t\r\n\f").find(code[next]) != std::string_view::npos)
          ++next;
        const bool goes_on = next < code.size() && !view.in_string[next] &&
                             (code[next] == '.' || (code[next] == '?' && next + 1 < code.size() &&
                                                    code[next + 1] == '.'));
        if (!goes_on) open = false;
      }
      continue;
    }
    if (c == ';' && depth == 0) {
      open = false;
      last = ';';
      continue;
    }
    if (!open && depth == 0) {
      open = true;
      Statement s{i, ""};
      size_t end = i;
      while (end < code.size() && IsNameByte(code[end]) && !view.in_string[end]) ++end;
      size_t brace = end;
      while (brace < code.size() &&
             std::string_view(" \t\r\n\f").find(code[brace]) != std::string_view::npos)
        ++brace;
      if (end > i && brace < code.size() && code[brace] == '{' && !view.in_string[brace])
        s.block = code.substr(i, end - i);
      statements.push_back(s);
    }
    if (c == '{' || c == '(' || c == '[') ++depth;
    if ((c == '}' || c == ')' || c == ']') && depth > 0) --depth;
    if (depth == 0 || c == '{' || c == '(' || c == '[') last = c;
  }
  return statements;
}

// ---- Which script ----------------------------------------------------------------

// The script's path by the library's own rule; false (with the warning printed) for a
// path the library cannot hold, when the build does nothing.
bool ScriptPath(const std::wstring& folder, std::wstring* script) {
  const std::u16string folder16(folder.begin(), folder.end());
  char16_t path[tw::kPathCapacity];
  if (build::GetBuildGradlePath(folder16.c_str(), path)) {
    script->assign(path, path + std::char_traits<char16_t>::length(path));
    std::printf("Checking the Android build script %s\n", Utf8(*script).c_str());
    return true;
  }
  *script = folder + (folder.back() == L'\\' ? L"" : L"\\") + L"app\\build.gradle";
  std::printf("Checking the Android build script %s\n", Utf8(*script).c_str());
  // The library never reads the script, whatever it holds.
  std::printf(
      "\nWhat the build will not tell you (1):\n  - The script's path is %zu characters long, "
      "more than the %zu the library takes: the build changes nothing in this project.\n\n"
      "Verdict: 1 warning: the build will not make any of its changes, and will not say so.\n",
      script->size(), tw::kPathCapacity - 1);
  return false;
}

// Reads the script when it is a regular file. Otherwise prints the verdict and gives
// the exit status in `status`: 2 for no script (none, a folder, a Kotlin script only,
// a pipe or a device), which is never opened, so that it cannot hold the checker up.
bool ReadScript(const std::wstring& folder, const std::wstring& script, std::string* bytes,
                int* status) {
  *status = 2;
  const DWORD attributes = GetFileAttributesW(script.c_str());
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(script.c_str(), &found);
  const bool named = find != INVALID_HANDLE_VALUE;
  if (named) FindClose(find);
  if (attributes == INVALID_FILE_ATTRIBUTES && !named) {
    const std::wstring kotlin = script + L".kts";
    if (GetFileAttributesW(kotlin.c_str()) != INVALID_FILE_ATTRIBUTES) {
      std::printf(
          "\nVerdict: a Kotlin build script: %s is written in Kotlin, and the build changes only "
          "app\\build.gradle: it goes on without the OneSignal SDK and the OneSignal Gradle "
          "plug-in. Add the three things by hand, as the guide's section \"When an Android "
          "build then fails\" lists them.\n",
          Utf8(kotlin).c_str());
      return false;
    }
    std::printf(
        "\nVerdict: no build script: %s does not exist, so the build has nothing to patch (is "
        "%s the generated Android project's folder?).\n",
        Utf8(script).c_str(), Utf8(folder).c_str());
    return false;
  }
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    std::printf("\nVerdict: no build script: %s is a folder, so the build has nothing to patch.\n",
                Utf8(script).c_str());
    return false;
  }
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    std::printf(
        "\nVerdict: no build script: %s is not a regular file (a pipe, a device or a link that "
        "cannot be followed), so it is not read.\n",
        Utf8(script).c_str());
    return false;
  }
  if (!ReadBytes(script, bytes)) {
    std::printf(
        "\nVerdict: no build script: %s cannot be read, so the build has nothing to "
        "patch.\n",
        Utf8(script).c_str());
    return false;
  }
  return true;
}

// A zero byte: the build leaves the whole script as it is.
bool HoldsZeroByte(const std::string& before, Report* report) {
  const size_t zero = before.find('\0');
  if (zero == std::string::npos) return false;
  const EncodingFound found = FindEncoding(before);
  if (found.encoding != Encoding::kUtf8 && found.encoding != Encoding::kNotUtf8) {
    report->Warn(
        Outcome::kLeftOut,
        std::string("The script is in ") + EncodingName(found.encoding) +
            (found.byte_order_mark ? ", with a byte-order mark" : ", without a byte-order mark") +
            ": the build leaves it as it is, without the OneSignal lines. Save it as UTF-8.");
  } else {
    report->Warn(Outcome::kLeftOut, "The script holds a zero byte at " + PlaceText(before, zero) +
                                        ": the build leaves it as it is, without the OneSignal "
                                        "lines.");
  }
  return true;
}

// ---- What the library will change ----------------------------------------------------

// One insert the library makes: which patch, and where in the patched text.
struct Insert {
  size_t patch;
  size_t at;
  size_t length;
};

// The inserts, by the library's own rules, patch after patch; `after` is the text they
// make (the checker holds it to the library's own result).
std::vector<Insert> InsertsOf(const std::string& before, std::string* after) {
  std::vector<Insert> inserts;
  *after = before;
  for (size_t k = 0; k < build::kGradlePatchCount; ++k) {
    const build::GradlePatch& patch = build::kGradlePatches[k];
    if (build::FindFirst(*after, patch.presence_test) != std::string::npos) continue;
    const size_t at = build::FindMarkerComment(*after, patch.marker);
    if (at == std::string::npos) continue;
    char line[build::kLineBufferSize];
    const size_t length = build::FormatInsert(patch, line);
    after->insert(at, line, length);
    for (Insert& earlier : inserts) {
      if (earlier.at >= at) earlier.at += length;
    }
    inserts.push_back({k, at, length});
  }
  return inserts;
}

// Each insert against the script as it is now: a presence test met, a marker missing,
// named only inside comments, or following other code on its line.
void CheckInserts(const std::string& before, Report* report) {
  for (size_t i = 0; i < build::kGradlePatchCount; ++i) {
    const build::GradlePatch& patch = build::kGradlePatches[i];
    char line[build::kLineBufferSize];
    build::FormatInsert(patch, line);
    const size_t named = build::FindFirst(before, patch.presence_test);
    const size_t marker = build::FindMarkerComment(before, patch.marker);
    const size_t mention = build::FindFirst(before, patch.marker);
    if (named != std::string::npos) {
      report->notes.push_back("The script already names \"" + std::string(patch.presence_test) +
                              "\" (" + PlaceText(before, named) +
                              "): the build keeps it as it is and does not insert " +
                              kInsertionNames[i] + ".");
      continue;
    }
    // The apply line shares its marker with the block: said once, for the block.
    const bool said_for_block =
        i == 2 &&
        build::FindFirst(before, build::kGradlePatches[1].presence_test) == std::string::npos;
    if (mention != std::string::npos && mention != marker && !said_for_block) {
      report->notes.push_back("\"" + std::string(patch.marker) + "\" at " +
                              PlaceText(before, mention) +
                              " stands inside a comment or a string: the build passes over it" +
                              (marker == std::string::npos
                                   ? "."
                                   : " and takes the one at " + PlaceText(before, marker) + "."));
    }
    if (marker == std::string::npos) {
      report->Warn(Outcome::kLeftOut,
                   "No \"" + std::string(patch.marker) + "\" line" +
                       (mention != std::string::npos ? " outside comments and strings" : "") +
                       ": the build leaves out " + kInsertionNames[i] + " (" + Printable(line) +
                       ").");
      continue;
    }
    const size_t line_start = before.find_last_of("\r\n", marker == 0 ? 0 : marker - 1);
    const size_t from = marker == 0 || line_start == std::string::npos ? 0 : line_start + 1;
    const std::string head = before.substr(from, marker - from);
    if (head.find_first_not_of(" \t") != std::string::npos && !said_for_block) {
      report->Warn(Outcome::kRunsOnAfter,
                   "\"" + std::string(patch.marker) + "\" (" + PlaceText(before, marker) +
                       ") follows other code on its line (\"" + Printable(head) +
                       "\"): the inserted lines run on after that code. Put the marker on a "
                       "line of its own.");
    }
  }
}

// The SDK declared in a form that the presence test "com.onesignal:OneSignal" does not
// meet: map notation, a string in parts, a version-catalog alias.
void CheckOtherSdkForms(const std::string& before, const CodeView& view, Report* report) {
  if (build::FindFirst(before, build::kGradlePatches[0].presence_test) != std::string::npos) return;
  for (size_t start = 0; start < view.code.size();) {
    size_t end = view.code.find('\n', start);
    if (end == std::string::npos) end = view.code.size();
    const std::string line = view.code.substr(start, end - start);
    std::string lower = line;
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    const size_t catalog = lower.find("libs.");
    const bool split = line.find("com.onesignal") != std::string::npos &&
                       line.find("OneSignal") != std::string::npos &&
                       line.find("gradle-plugin") == std::string::npos;
    const bool alias = catalog != std::string::npos &&
                       lower.find("onesignal", catalog) != std::string::npos &&
                       lower.find("plugins.") == std::string::npos;
    if (split || alias) {
      report->Warn(Outcome::kSecondSdk,
                   "The script declares the OneSignal SDK at " + PlaceText(before, start) + " (\"" +
                       Printable(line.substr(line.find_first_not_of(" \t"))) +
                       "\") in a form the build does not recognise: it adds a second "
                       "declaration, implementation \"com.onesignal:OneSignal:[4.0.0, "
                       "4.99.99]\". Write the declaration as implementation "
                       "'com.onesignal:OneSignal:VERSION' so that the build keeps it alone.");
      return;
    }
    start = end + 1;
  }
}

// ---- Whether Gradle will take the result ---------------------------------------------

// The advice for a script that applies its plug-ins with a plugins {} block: followed as
// written, the build then adds neither the block nor the apply line, and the script
// passes both of Gradle's rules.
std::string PluginsBlockAdvice(bool applied_already) {
  std::string advice =
      " A script whose plug-ins are applied in a plugins {} block cannot take the build's "
      "buildscript {} block and apply line anywhere. Add them by hand, so that the build adds "
      "neither: put first in the script, above the plugins {} block, the lines\n"
      "        buildscript {\n"
      "            repositories { maven { url \"" TW_GRADLE_PLUGIN_PORTAL_MAVEN
      "\" } }\n"
      "            dependencies { classpath "
      "\"gradle.plugin.com.onesignal:onesignal-gradle-plugin:[0.12.10, 0.99.99]\" }\n"
      "        }\n";
  if (!applied_already) {
    advice +=
        "      and inside the plugins {} block the line\n"
        "        id \"com.onesignal.androidsdk.onesignal-gradle-plugin\"\n"
        "      (without a version: the buildscript {} block puts the plug-in on the "
        "classpath).";
  } else {
    advice += "      The script's own apply line stays as it is.";
  }
  return advice;
}

// Gradle's two rules for the top-level blocks, held to the text the build makes: a
// warning for each insert that breaks one, and for a script that breaks one already.
void CheckGradleRules(const std::string& before, const std::string& after,
                      const std::vector<Insert>& inserts, Report* report) {
  const std::vector<Statement> statements = TopLevelStatements(CodeOf(after));
  size_t first_plugins = std::string::npos, last_plugins = std::string::npos;
  for (size_t i = 0; i < statements.size(); ++i) {
    if (statements[i].block != "plugins") continue;
    if (first_plugins == std::string::npos) first_plugins = i;
    last_plugins = i;
  }
  if (first_plugins == std::string::npos) return;
  // Where an offset of the patched text stands in the script as it is now.
  auto place_before = [&](size_t at) {
    size_t shift = 0;
    for (const Insert& insert : inserts) {
      if (insert.at + insert.length <= at) shift += insert.length;
    }
    return PlaceText(before, at - shift);
  };
  auto insert_at = [&](size_t at) -> const Insert* {
    for (const Insert& insert : inserts) {
      if (at >= insert.at && at < insert.at + insert.length) return &insert;
    }
    return nullptr;
  };
  const std::string plugins_place = place_before(statements[first_plugins].at);
  const bool applied_already =
      build::FindFirst(before, build::kGradlePatches[2].presence_test) != std::string::npos;
  bool advised = false;
  bool own_buildscript = false, own_statement = false;
  for (size_t i = 0; i < statements.size(); ++i) {
    const Statement& s = statements[i];
    const Insert* insert = insert_at(s.at);
    const char* rule = nullptr;
    if (s.block == "buildscript" && i > first_plugins) rule = kBuildscriptRule;
    if (s.block != "buildscript" && s.block != "plugins" && i < last_plugins) rule = kPluginsRule;
    if (rule == nullptr) continue;
    if (insert == nullptr) {
      // The script as it stands breaks the rule: once for each rule.
      bool& said = rule == kBuildscriptRule ? own_buildscript : own_statement;
      if (said) continue;
      said = true;
      report->Warn(Outcome::kGradleStops,
                   std::string("The script itself, at ") + place_before(s.at) +
                       ", breaks a rule of Gradle's for the plugins {} block at " + plugins_place +
                       ": Gradle stops with \"" + rule + "\", whatever the build adds.",
                   rule);
      continue;
    }
    const std::string marker(build::kGradlePatches[insert->patch].marker);
    std::string text = "\"" + marker + "\" (" + place_before(insert->at) + ") stands " +
                       (rule == kBuildscriptRule ? "after" : "before") +
                       " the plugins {} block at " + plugins_place + ": " +
                       kInsertionNames[insert->patch] +
                       ", inserted there, makes Gradle stop with \"" + rule + "\".";
    if (!advised) {
      text += PluginsBlockAdvice(applied_already);
      advised = true;
    }
    report->Warn(Outcome::kGradleStops, text, rule);
  }
}

// ---- Whether the build may write it ------------------------------------------------

// What the folder of the script's real place can take of the fresh file the build
// writes there first (FindScriptPlace gives the place), judged without writing.
enum class FreshFileRoom {
  kRoom,          // as far as can be told without writing
  kReadOnlyDisk,  // the disk that holds the folder takes no writes
  kNoRoom,        // the disk has less free room for this user than the new script's size
};

FreshFileRoom FindFreshFileRoom(const char16_t* where, size_t length, uint64_t size) {
  std::wstring folder(where, where + length);
  const size_t slash = folder.find_last_of(L'\\');
  if (slash == std::wstring::npos) return FreshFileRoom::kRoom;
  folder.resize(slash + 1);
  // The disk's flags through a handle of the folder: asking by the volume's root would
  // open the device itself.
  HANDLE handle = CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    DWORD flags = 0;
    const bool known = GetVolumeInformationByHandleW(handle, nullptr, 0, nullptr, nullptr, &flags,
                                                     nullptr, 0) != 0;
    CloseHandle(handle);
    if (known && (flags & FILE_READ_ONLY_VOLUME) != 0) return FreshFileRoom::kReadOnlyDisk;
  }
  ULARGE_INTEGER free_for_caller;
  if (GetDiskFreeSpaceExW(folder.c_str(), &free_for_caller, nullptr, nullptr) != 0 &&
      free_for_caller.QuadPart < size) {
    return FreshFileRoom::kNoRoom;
  }
  return FreshFileRoom::kRoom;
}

// By the build's own rule (script_place.h): a script it may not replace, or a folder
// that cannot take the fresh file it writes first.
void CheckPlace(const std::wstring& script, const std::string& after, Report* report) {
  char16_t where[build::kLongestScriptPlace];
  size_t length = 0;
  uint32_t kept = 0;
  const std::u16string script16(script.begin(), script.end());
  switch (build::FindScriptPlace(script16.c_str(), where, &length, &kept)) {
    case build::ScriptPlace::kNotOpened:  // read above, so not met here
      return;
    case build::ScriptPlace::kReadOnly:
      report->Warn(Outcome::kNotWritten,
                   "The script is marked read-only: the build leaves it as it is, without the "
                   "OneSignal lines. Clear its read-only attribute.",
                   "the script is marked read-only");
      return;
    case build::ScriptPlace::kOtherNames:
      report->Warn(Outcome::kNotWritten,
                   "The script has other names (it is a hard link): the build leaves it as it "
                   "is, without the OneSignal lines, rather than part it from them.",
                   "the script has other names (a hard link)");
      return;
    case build::ScriptPlace::kPlaceUnknown:
      report->Warn(Outcome::kNotWritten,
                   "Where the script really is cannot be told, or that place is longer than the "
                   "build takes: the build leaves it as it is, without the OneSignal lines.",
                   "the script's real place cannot be told or is too long");
      return;
    case build::ScriptPlace::kReplaceable: break;
  }
  switch (FindFreshFileRoom(where, length, after.size())) {
    case FreshFileRoom::kRoom: break;
    case FreshFileRoom::kReadOnlyDisk:
      report->Warn(Outcome::kNotWritten,
                   "The script's disk takes no writes (it is read-only): the build leaves the "
                   "script as it is, without the OneSignal lines.",
                   "the script's disk is read-only");
      break;
    case FreshFileRoom::kNoRoom:
      report->Warn(Outcome::kNotWritten,
                   "The script's disk has no room for the new script (" +
                       std::to_string(after.size()) +
                       " bytes): the build leaves it as it is, without the OneSignal lines. "
                       "Make room on that disk.",
                   "the disk has no room for the new script");
      break;
  }
}

// ---- The report ------------------------------------------------------------------

bool Has(const Report& report, Outcome outcome, std::string* reason = nullptr) {
  for (const Warning& w : report.warnings) {
    if (w.outcome != outcome) continue;
    if (reason != nullptr) *reason = w.reason;
    return true;
  }
  return false;
}

int PrintReport(const std::wstring& script, const std::string& before, const std::string& after,
                bool written, const Report& report) {
  std::string not_written;
  const bool leaves_it = Has(report, Outcome::kNotWritten, &not_written);
  std::printf("\n");
  if (after != before && !leaves_it) {
    std::printf("The build will change the script so:\n");
    PrintDiff(before, after, Utf8(script));
  } else if (after != before) {
    std::printf("The build would change the script so, but will leave it as it is because %s:\n",
                not_written.c_str());
    PrintDiff(before, after, Utf8(script));
  } else {
    const std::string how = !written ? "it does not write it"
                            : leaves_it
                                ? "it would write it back with the same bytes, but " + not_written
                                : "it writes it back with the same bytes and a new time stamp";
    std::printf("The next build changes no byte of the script (%s).\n", how.c_str());
  }
  for (const std::string& note : report.notes) std::printf("Note: %s\n", note.c_str());
  if (!report.warnings.empty())
    std::printf("\nWhat the build will not tell you (%zu):\n", report.warnings.size());
  for (const Warning& warning : report.warnings) std::printf("  - %s\n", warning.text.c_str());

  std::printf("\n");
  if (report.warnings.empty()) {
    std::printf(after == before ? "Verdict: clean: the script holds the OneSignal lines already.\n"
                                : "Verdict: clean: the build will patch the script as shown.\n");
    return 0;
  }
  // What the build will do, as each kind of warning met says it.
  std::vector<std::string> outcomes;
  std::string reason;
  if (leaves_it) {
    outcomes.push_back("the build would change the script, but will leave it as it is because " +
                       not_written);
  } else {
    if (Has(report, Outcome::kLeftOut))
      outcomes.push_back("the build will not make all of its changes");
    if (Has(report, Outcome::kSecondSdk))
      outcomes.push_back("the build will add a second declaration of the OneSignal SDK");
    if (Has(report, Outcome::kRunsOnAfter))
      outcomes.push_back("the build will run its lines on after other code");
    if (Has(report, Outcome::kGradleStops, &reason))
      outcomes.push_back("the build will make these changes and Gradle will then stop with \"" +
                         reason + "\"");
  }
  std::string verdict;
  for (size_t i = 0; i < outcomes.size(); ++i) verdict += (i > 0 ? "; " : "") + outcomes[i];
  std::printf("Verdict: %zu warning%s: %s, and will not say so.\n", report.warnings.size(),
              report.warnings.size() == 1 ? "" : "s", verdict.c_str());
  return 1;
}

void Usage() { std::fprintf(stderr, "usage: %s check-android PROJECT_FOLDER\n", Program().name); }

int CheckAndroid(const std::vector<std::wstring>& args) {
  if (args.size() != 1 || args[0].empty()) {
    Usage();
    return 2;
  }
  std::wstring script;
  if (!ScriptPath(args[0], &script)) return 1;
  std::string before;
  int status = 0;
  if (!ReadScript(args[0], script, &before, &status)) return status;

  Report report;
  const bool zero = HoldsZeroByte(before, &report);
  std::string predicted = before;
  std::vector<Insert> inserts;
  if (!zero) {
    CheckInserts(before, &report);
    CheckOtherSdkForms(before, CodeOf(before), &report);
    inserts = InsertsOf(before, &predicted);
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
  if (!zero && predicted == after) CheckGradleRules(before, after, inserts, &report);
  if (written) CheckPlace(script, after, &report);
  return PrintReport(script, before, after, written, report);
}

RegisterCommand g_check_android_command(
    {L"check-android",
     "check-android PROJECT_FOLDER\n"
     "           (what the next Android build will change in the project's\n"
     "           app\\build.gradle, as a diff, what it leaves out without a word,\n"
     "           and whether Gradle will then take the script; writes nothing:\n"
     "           exit status 0 clean, 1 with warnings, 2 when there is no\n"
     "           build script it handles)",
     CheckAndroid});

}  // namespace
}  // namespace standin
