/*
 * Completes a catalogue entry and hands it to ShowMessage. The Show overloads pass their arguments
 * to Emit, which formats an entry with a limit in stack buffers and an entry without one in
 * strings of the length needed. On both routes ModuleTitle is asked for the title only when the
 * caption holds %s.
 */
#include "host/messages.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "host/module.h"

namespace tw {

namespace {
// Size of both stack buffers in Emit; a larger limit is brought down to it.
constexpr size_t kMostLimit = 512;

bool Titled(const Message& m) { return std::strstr(m.caption, "%s") != nullptr; }

template <typename... Args>
std::string Format(const char* format, Args... args) {
  // This call only measures. An error or an empty result gives an empty string.
  const int n = std::snprintf(nullptr, 0, format, args...);
  if (n <= 0) return std::string();
  std::string out(static_cast<size_t>(n), '\0');
  std::snprintf(out.data(), out.size() + 1, format, args...);
  return out;
}

// The caption into a fixed buffer of `size` bytes; the title's own text is the only
// allocation, and without it the untitled caption stands in.
void CaptionInto(char* buffer, size_t size, const Message& m) {
  if (!Titled(m)) {
    std::snprintf(buffer, size, "%s", m.caption);
    return;
  }
  // Written before the title is asked for, so that the buffer already holds a caption if that
  // throws.
  std::snprintf(buffer, size, "%s", m.untitled != nullptr ? m.untitled : "");
  try {
    const std::string title = ModuleTitle();
    std::snprintf(buffer, size, m.caption, title.c_str());
  } catch (...) {
  }
}

template <typename... Args>
void Emit(const Message& m, Args... args) {
  if (m.limit != 0) {
    char text[kMostLimit];
    char caption[kMostLimit];
    const size_t size = m.limit < kMostLimit ? m.limit : kMostLimit;
    // Without arguments the text is not a format: a percent sign in it is shown as it stands.
    if constexpr (sizeof...(args) == 0) {
      std::snprintf(text, size, "%s", m.text);
    } else {
      std::snprintf(text, size, m.text, args...);
    }
    CaptionInto(caption, size, m);
    ShowMessage(text, caption, m.style);
    return;
  }
  std::string text_storage;
  const char* text = m.text;
  if constexpr (sizeof...(args) != 0) {
    text_storage = Format(m.text, args...);
    text = text_storage.c_str();
  }
  if (!Titled(m)) {
    ShowMessage(text, m.caption, m.style);
    return;
  }
  std::string caption;
  // With no untitled caption to fall back on, a failed allocation goes on to the caller.
  if (m.untitled == nullptr) {
    caption = Format(m.caption, ModuleTitle().c_str());
  } else {
    try {
      caption = Format(m.caption, ModuleTitle().c_str());
    } catch (...) {
      caption.clear();
    }
  }
  ShowMessage(text, caption.empty() && m.untitled != nullptr ? m.untitled : caption.c_str(),
              m.style);
}
}  // namespace

void Show(const Message& message) { Emit(message); }
void Show(const Message& message, const char* arg) { Emit(message, arg != nullptr ? arg : ""); }
void Show(const Message& message, const char* arg, int number) {
  Emit(message, arg != nullptr ? arg : "", number);
}
void Show(const Message& message, unsigned number) { Emit(message, number); }

}  // namespace tw
