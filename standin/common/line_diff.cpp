#include "line_diff.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace standin {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

// A line as shown: its line end written out, so that CR LF and LF can be told apart.
std::string Shown(const std::string& line) {
  std::string s = line;
  if (s.size() >= 2 && s.compare(s.size() - 2, 2, "\r\n") == 0) {
    s.replace(s.size() - 2, 2, "  [CR LF]");
  } else if (!s.empty() && s.back() == '\n') {
    s.replace(s.size() - 1, 1, "  [LF]");
  } else {
    s += "  [no line end]";
  }
  std::string out;
  for (char c : s) {
    if (c == '\t') {
      out += "<TAB>";
    } else if (c == '\r') {
      out += "[CR]";
    } else if (c == '\0') {
      out += "[NUL]";
    } else {
      out += c;
    }
  }
  return out;
}

struct Edit {
  char op;  // ' ', '-' or '+'
  const std::string* line;
};

// The shortest edit from `a` to `b` (longest common subsequence of the lines between
// their common head and tail; a very large middle is shown as removed, then added).
std::vector<Edit> EditScript(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  size_t head = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
  size_t tail = 0;
  while (tail < a.size() - head && tail < b.size() - head &&
         a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) {
    ++tail;
  }
  const size_t n = a.size() - head - tail, m = b.size() - head - tail;
  std::vector<Edit> edits;
  for (size_t i = 0; i < head; ++i) edits.push_back({' ', &a[i]});
  if (n * m <= 4'000'000) {
    std::vector<uint32_t> lcs((n + 1) * (m + 1), 0);
    auto at = [&](size_t i, size_t j) -> uint32_t& { return lcs[i * (m + 1) + j]; };
    for (size_t i = n; i-- > 0;) {
      for (size_t j = m; j-- > 0;) {
        at(i, j) = a[head + i] == b[head + j] ? at(i + 1, j + 1) + 1
                                              : std::max(at(i + 1, j), at(i, j + 1));
      }
    }
    size_t i = 0, j = 0;
    while (i < n || j < m) {
      if (i < n && j < m && a[head + i] == b[head + j]) {
        edits.push_back({' ', &a[head + i]});
        ++i, ++j;
      } else if (i < n && (j == m || at(i + 1, j) >= at(i, j + 1))) {
        edits.push_back({'-', &a[head + i++]});  // removals before additions
      } else {
        edits.push_back({'+', &b[head + j++]});
      }
    }
  } else {
    for (size_t i = 0; i < n; ++i) edits.push_back({'-', &a[head + i]});
    for (size_t j = 0; j < m; ++j) edits.push_back({'+', &b[head + j]});
  }
  for (size_t i = a.size() - tail; i < a.size(); ++i) edits.push_back({' ', &a[i]});
  return edits;
}

}  // namespace

// Prints the changes with three lines of context around each, as numbered hunks.
void PrintDiff(const std::string& before, const std::string& after, const std::string& name) {
  const std::vector<std::string> a = Lines(before), b = Lines(after);
  const std::vector<Edit> edits = EditScript(a, b);
  std::printf("--- %s (before)\n+++ %s (after)\n", name.c_str(), name.c_str());
  constexpr size_t kContext = 3;
  size_t k = 0;
  while (k < edits.size()) {
    if (edits[k].op == ' ') {
      ++k;
      continue;
    }
    // A hunk: from kContext lines before this change to kContext after the last change
    // that is not more than 2 * kContext lines of context further on.
    size_t start = k >= kContext ? k - kContext : 0;
    size_t end = k;
    for (size_t quiet = 0; end < edits.size() && quiet <= 2 * kContext; ++end) {
      quiet = edits[end].op == ' ' ? quiet + 1 : 0;
    }
    while (end > k && edits[end - 1].op == ' ') --end;
    end = std::min(edits.size(), end + kContext);
    size_t old_line = 1, new_line = 1;
    for (size_t e = 0; e < start; ++e) {
      old_line += edits[e].op != '+';
      new_line += edits[e].op != '-';
    }
    size_t old_count = 0, new_count = 0;
    for (size_t e = start; e < end; ++e) {
      old_count += edits[e].op != '+';
      new_count += edits[e].op != '-';
    }
    std::printf("@@ -%zu,%zu +%zu,%zu @@\n", old_line, old_count, new_line, new_count);
    for (size_t e = start; e < end; ++e) {
      std::printf("%c%s\n", edits[e].op, Shown(*edits[e].line).c_str());
    }
    k = end;
  }
}

}  // namespace standin
