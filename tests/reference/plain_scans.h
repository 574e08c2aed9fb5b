// Plain, byte-at-a-time versions of the library's two vector scans: comment removal
// of the description document and the substring search of the Gradle patch (with the
// whole patch written on it). They are written for clarity, not speed, and take
// nothing from the library's code but the table of inserts and the Groovy scanner that
// tells a marker comment (which the tests hold to Groovy's own parser), so that the tests and
// the fuzz targets can hold the library's results against them: any difference is a
// fault of one of the two.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "build_prep/gradle_patch.h"
#include "build_prep/gradle_patch_scan.h"

namespace tw::reference {

// The comment removal, one byte at a time. Returns true with the text without its
// comments in `out`, or false with the error message in `error`.
//
// A "//" outside a string runs to the next line feed and becomes one CR LF pair; a
// "/*" outside a string runs to the first "*/" after its "/" (so "/*/" opens and
// closes one) and keeps only its line feeds. A quote opens or closes a string unless
// an odd run of backslashes stands right before it. A byte looked at past the end of
// the text reads as the terminating zero, and nothing is read there.
inline bool StripComments(std::string_view text, std::string* out, std::string* error) {
  out->clear();
  const size_t n = text.size();
  const auto byte_at = [&](size_t i) { return i < n ? text[i] : '\0'; };
  long line = 0;  // line feeds so far: the first line is line 0
  bool in_string = false;
  bool in_block = false;
  size_t block_opened = 0;
  for (size_t i = 0; i < n; ++i) {
    const char c = text[i];
    if (c == '\n') {
      ++line;
      out->push_back('\n');
      continue;
    }
    if (in_block) {
      if (c == '*' && byte_at(i + 1) == '/') {
        ++i;
        in_block = false;
      }
      continue;
    }
    out->push_back(c);
    if (c == '"') {
      size_t backslashes = 0;
      while (backslashes < i && text[i - 1 - backslashes] == '\\') ++backslashes;
      if (backslashes % 2 == 0) in_string = !in_string;
    } else if (c == '/' && !in_string && byte_at(i + 1) == '/') {
      size_t end = i;
      while (end < n && text[end] != '\n') ++end;
      if (end == n) {
        *error = "Line " + std::to_string(line) + ", char " + std::to_string(i) +
                 ": Opened // comment but no newline encountered.";
        return false;
      }
      ++line;
      out->back() = '\r';
      out->push_back('\n');
      i = end;  // the loop goes on after the line feed
    } else if (c == '/' && !in_string && byte_at(i + 1) == '*') {
      out->pop_back();
      in_block = true;
      block_opened = i;
    }
  }
  if (in_block) {
    *error = "Line " + std::to_string(line) + ", char " + std::to_string(block_opened) +
             ": Opened /* */ comment without closing it.";
    return false;
  }
  return true;
}

// The offset of the first occurrence of `needle` in `text`, trying every start in
// turn; npos when there is none, 0 for an empty needle.
inline size_t Find(std::string_view text, std::string_view needle) {
  if (needle.size() > text.size()) return std::string_view::npos;
  for (size_t start = 0; start + needle.size() <= text.size(); ++start) {
    size_t k = 0;
    while (k < needle.size() && text[start + k] == needle[k]) ++k;
    if (k == needle.size()) return start;
  }
  return std::string_view::npos;
}

// The Android patch written out plainly: patch after patch, each one searching the
// text the ones before made and inserting its formatted text in front of its marker's
// first occurrence as a comment of its own. Returns whether any presence test was missing (the
// script is then written back). A script holding a zero byte is left alone and reported unchanged.
inline bool ApplyGradlePatches(std::string* script) {
  for (char c : *script) {
    if (c == '\0') return false;
  }
  bool changed = false;
  for (const build::GradlePatch& patch : build::kGradlePatches) {
    if (Find(*script, patch.presence_test) != std::string_view::npos) continue;
    changed = true;
    std::string insert(patch.text_template);
    const size_t slot = Find(insert, "%s");
    if (slot != std::string_view::npos) insert.replace(slot, 2, patch.argument);
    // The marker as a comment of its own, found on the whole text as it stands, byte by
    // byte (the library finds it in its original text, passing over plain code at once,
    // and places it behind the inserts made before it).
    const std::string& text = *script;
    const auto byte_by_byte = [&text](size_t i) { return text[i]; };
    const size_t at = build::FindMarkerComment(byte_by_byte, text.size(), patch.marker);
    if (at != std::string_view::npos) script->insert(at, insert);
  }
  return changed;
}

}  // namespace tw::reference
