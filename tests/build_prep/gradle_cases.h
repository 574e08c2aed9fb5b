// Build scripts before and after the Android patch, shared by the native tests of the
// patching logic and the Windows tests through the library's export. Whole files are
// compared byte for byte.
#pragma once

#include <string>
#include <vector>

#include "build_prep/build_settings.h"

namespace twtest::gradle {

// The three inserts as they must appear in the file.
inline const std::string kDependency =
    "implementation \"com.onesignal:OneSignal:[4.0.0, 4.99.99]\"\r\n";
// The plug-in portal address is taken from the library's own constant, so a change there moves the
// expected text along with it. The rest is spelled out byte for byte, tabs, spaces and CR LF
// included.
inline const std::string kBuildscript =
    std::string(
        "\tbuildscript {\r\n"
        " repositories{\r\n"
        "\tmaven { url \"") +
    tw::build::kGradlePluginPortalMaven +
    "\"}\r\n"
    "}\r\n"
    "dependencies{\r\n"
    " classpath \"gradle.plugin.com.onesignal:onesignal-gradle-plugin:[0.12.10, 0.99.99]\"\r\n"
    "}\r\n"
    "}\r\n";
// Must stand after the buildscript block, whose classpath supplies the plug-in applied here.
inline const std::string kApply =
    "\tapply plugin: \"com.onesignal.androidsdk.onesignal-gradle-plugin\"\r\n";

// The name doubles as the gtest parameter name, so it must be unique and hold only letters, digits
// and underscores.
struct Case {
  const char* name;
  std::string script;
  std::string expected;
  // True as soon as one presence test fails, even if no marker takes the insert, so equal script
  // and expected can go with true.
  bool written;  // whether the file is opened for writing at all
};

// Right for ASCII input only: "a" becomes FF FE 61 00.
inline std::string Utf16Le(const std::string& ascii) {
  std::string out = "\xFF\xFE";
  for (char c : ascii) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

inline std::vector<Case> Cases() {
  const std::string head = "//AddPrePlugins\r\napply plugin: 'com.android.application'\r\n";
  const std::string deps = "dependencies {\r\n    //Googlelibs\r\n}\r\n";
  // Both inserts go directly in front of the same marker, so the one applied later ends up nearer
  // to it.
  const std::string patched_head = kBuildscript + kApply + head;
  // The insert lands between the indentation and the marker: it takes over the four spaces, and
  // its CR LF leaves the marker at column 0.
  const std::string patched_deps = "dependencies {\r\n    " + kDependency + "//Googlelibs\r\n}\r\n";
  // Already holds com.onesignal:OneSignal, which counts as present at any version, so no second
  // dependency line is expected.
  const std::string old_sdk =
      "dependencies {\r\n    implementation 'com.onesignal:OneSignal:3.15.7'\r\n"
      "    //Googlelibs\r\n}\r\n";
  // Zero bytes are added as std::string(1, '\0'), since a literal converted from a char pointer
  // would end at the zero.
  return {
      {"fresh_gets_all_three_in_order", head + deps, patched_head + patched_deps, true},
      {"patched_is_left_alone", patched_head + patched_deps, patched_head + patched_deps, false},
      {"only_the_apply_line_missing", kBuildscript + head + patched_deps,
       kBuildscript + kApply + head + patched_deps, true},
      {"other_sdk_version_kept", head + old_sdk, patched_head + old_sdk, true},
      {"presence_inside_a_comment_counts",
       "// com.onesignal:OneSignal is added at build time\r\n" + head + deps,
       "// com.onesignal:OneSignal is added at build time\r\n" + patched_head + deps, true},
      {"no_googlelibs_marker", head + "dependencies {\r\n}\r\n",
       patched_head + "dependencies {\r\n}\r\n", true},
      {"no_marker_written_back_unchanged", "apply plugin: 'x'\r\n", "apply plugin: 'x'\r\n", true},
      {"empty_stays_empty", "", "", true},
      {"lf_line_ends_and_bom_kept",
       "\xEF\xBB\xBF//AddPrePlugins\napply plugin: 'a'\ndependencies {\n//Googlelibs\n}\n",
       "\xEF\xBB\xBF" + kBuildscript + kApply +
           "//AddPrePlugins\napply plugin: 'a'\ndependencies {\n" + kDependency +
           "//Googlelibs\n}\n",
       true},
      {"marker_twice_first_only",
       "//AddPrePlugins\r\n//AddPrePlugins\r\n//Googlelibs\r\n//Googlelibs\r\n",
       kBuildscript + kApply + "//AddPrePlugins\r\n//AddPrePlugins\r\n" + kDependency +
           "//Googlelibs\r\n//Googlelibs\r\n",
       true},
      {"utf16_script_left_alone", Utf16Le(head + deps), Utf16Le(head + deps), false},
      {"zero_byte_after_the_markers_left_alone", head + deps + std::string(1, '\0') + "tail",
       head + deps + std::string(1, '\0') + "tail", false},
  };
}

}  // namespace twtest::gradle
