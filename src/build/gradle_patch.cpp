/*
 * Adds a fixed set of OneSignal inserts to a Gradle build script held in memory and builds the
 * path of that script inside a project folder. Each table entry pairs a presence test with a
 * template, an argument and a marker; an entry whose test is already in the script is skipped,
 * otherwise its template is filled in and placed before the marker's first occurrence. The script
 * travels as a move-only, zero-terminated heap block that is replaced by a larger one at each
 * insert. Entries run in table order, each seeing the script as the earlier ones left it.
 */
#include "build/gradle_patch.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "build/build_settings.h"
#include "host/files.h"

namespace tw::build {

namespace {

constexpr std::string_view kPortal = kGradlePluginPortalMaven;
static_assert(kPortal.starts_with("https://") && kPortal.ends_with("/m2/"),
              "the plug-in portal's Maven repository is an HTTPS address with the path /m2/");
// A quote would end the Gradle string, a backslash would start an escape, a line break would split
// the line, and a %s would be found as the slot.
static_assert(kPortal.find_first_of("\"\\%\r\n") == std::string_view::npos,
              "the plug-in portal's address goes into a quoted Gradle string as it stands");

// \t, \r\n and \" stand for a tab, a carriage return with a line feed and a quote.
constexpr GradlePatch kTable[kGradlePatchCount] = {
    {"com.onesignal:OneSignal",
     "implementation \"com.onesignal:OneSignal:%s\"\r\n",
     "[4.0.0, 4.99.99]",
     "//Googlelibs"},
    {"gradle.plugin.com.onesignal:onesignal-gradle-plugin",
     "\tbuildscript {\r\n"
     " repositories{\r\n"
     "\tmaven { url \"" TW_GRADLE_PLUGIN_PORTAL_MAVEN "\"}\r\n"
     "}\r\n"
     "dependencies{\r\n"
     " classpath \"gradle.plugin.com.onesignal:onesignal-gradle-plugin:%s\"\r\n"
     "}\r\n"
     "}\r\n",
     "[0.12.10, 0.99.99]",
     "//AddPrePlugins"},
    {"com.onesignal.androidsdk.onesignal-gradle-plugin",
     "\tapply plugin: \"com.onesignal.androidsdk.onesignal-gradle-plugin%s\"\r\n",
     "",
     "//AddPrePlugins"},
};

// The slot is replaced by plain copying, not by printf, so any other percent sign in a template
// would be kept as it is.
constexpr std::string_view kSlot = "%s";

// The first occurrence of `needle` in `text`, or npos. Build scripts run to megabytes
// and are full of near misses ("com.", "//", "gradle"), so a candidate must match the
// needle's first and its last byte before the whole needle is compared; sixteen
// candidates are tested at once where the processor allows.
size_t FindFirst(std::string_view text, std::string_view needle) {
  const size_t n = needle.size();
  // An empty needle matches at 0; leaving here also keeps front() and back() below from being
  // called on an empty view.
  if (n == 0) return 0;
  if (text.size() < n) return std::string_view::npos;
  const char* const p = text.data();
  const char first = needle.front();
  const char last = needle.back();
  const size_t starts = text.size() - n + 1;
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i firsts = _mm_set1_epi8(first);
  const __m128i lasts = _mm_set1_epi8(last);
  // At least 16 starts must remain so that the load of last bytes stays inside the text. With 20
  // bytes and a needle of 5 there are 16 starts, and that load covers bytes 4 to 19, the final
  // one.
  for (; starts - i >= 16; i += 16) {
    const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i tails = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + n - 1));
    auto both = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_and_si128(_mm_cmpeq_epi8(heads, firsts), _mm_cmpeq_epi8(tails, lasts))));
    // Candidates are taken from the lowest bit up, which keeps the result the first occurrence:
    // mask 10100 in binary tries i + 2, then i + 4.
    for (; both != 0; both &= both - 1) {
      const size_t at = i + static_cast<size_t>(__builtin_ctz(both));
      if (std::memcmp(p + at, needle.data(), n) == 0) return at;
    }
  }
#endif
  for (; i < starts; ++i) {
    if (p[i] == first && p[i + n - 1] == last && std::memcmp(p + i, needle.data(), n) == 0) return i;
  }
  return std::string_view::npos;
}

// The extra 1 is the terminating zero, the same bound FormatInsert checks at run time.
constexpr bool HasOneSlotAndFits(const GradlePatch& p) {
  const size_t slot = p.text_template.find(kSlot);
  return slot != std::string_view::npos &&
         p.text_template.find(kSlot, slot + kSlot.size()) == std::string_view::npos &&
         p.text_template.size() - kSlot.size() + p.argument.size() + 1 <= kLineBufferSize;
}
static_assert(HasOneSlotAndFits(kTable[0]) && HasOneSlotAndFits(kTable[1]) &&
                  HasOneSlotAndFits(kTable[2]),
              "every template has one %s slot and its formatted text fits the line buffer");

}  // namespace

const GradlePatch kGradlePatches[kGradlePatchCount] = {kTable[0], kTable[1], kTable[2]};

// ---- ScriptText ------------------------------------------------------------------

ScriptText::~ScriptText() { std::free(bytes_); }

ScriptText::ScriptText(ScriptText&& other) noexcept
    : bytes_(std::exchange(other.bytes_, nullptr)), size_(std::exchange(other.size_, 0)) {}

// Without the self-test, a self-move would free the block and then keep its dangling address.
ScriptText& ScriptText::operator=(ScriptText&& other) noexcept {
  if (this != &other) {
    std::free(bytes_);
    bytes_ = std::exchange(other.bytes_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

// Size 0 still allocates one byte, so an empty text differs from no text.
ScriptText ScriptText::Allocate(size_t size) {
  ScriptText text;
  if (size == SIZE_MAX) return text;  // no room for the terminating zero
  text.bytes_ = static_cast<char*>(std::calloc(size + 1, 1));
  if (text.bytes_ != nullptr) text.size_ = size;
  return text;
}

// Only the terminating zero is set here; the caller must fill all `size` bytes before they are
// read.
ScriptText ScriptText::AllocateForWriting(size_t size) {
  ScriptText text;
  if (size == SIZE_MAX) return text;
  text.bytes_ = static_cast<char*>(std::malloc(size + 1));
  if (text.bytes_ != nullptr) {
    text.bytes_[size] = '\0';
    text.size_ = size;
  }
  return text;
}

// ---- Patching ----------------------------------------------------------------------

size_t FormatInsert(const GradlePatch& patch, char (&line)[kLineBufferSize]) {
  line[0] = '\0';
  const size_t slot = patch.text_template.find(kSlot);
  if (slot == std::string_view::npos) return 0;
  const std::string_view head = patch.text_template.substr(0, slot);
  const std::string_view tail = patch.text_template.substr(slot + kSlot.size());
  const size_t length = head.size() + patch.argument.size() + tail.size();
  // The first entry gives 40 + 16 + 3 = 59 characters, 60 with the zero.
  if (length + 1 > kLineBufferSize) return 0;
  char* out = line;
  std::memcpy(out, head.data(), head.size());
  out += head.size();
  std::memcpy(out, patch.argument.data(), patch.argument.size());
  out += patch.argument.size();
  std::memcpy(out, tail.data(), tail.size());
  line[length] = '\0';
  return length;
}

// Takes ownership and hands back either the same text, when the marker or memory is missing, or
// the longer copy.
ScriptText InsertBeforeMarker(ScriptText text, std::string_view marker, std::string_view insert) {
  if (!text) return text;
  const size_t at = FindFirst(text.view(), marker);
  if (at == std::string_view::npos) return text;
  // Keeps the summed size below SIZE_MAX, leaving room for the zero.
  if (insert.size() >= SIZE_MAX - text.size()) return text;
  ScriptText longer = ScriptText::AllocateForWriting(text.size() + insert.size());
  if (!longer) return text;
  char* out = longer.data();
  std::memcpy(out, text.data(), at);
  std::memcpy(out + at, insert.data(), insert.size());
  // The rest, from the marker's first byte on; the terminating zero is already there.
  std::memcpy(out + at + insert.size(), text.data() + at, text.size() - at);
  return longer;  // the old block goes with `text`
}

bool ApplyGradlePatches(ScriptText& text) {
  if (!text) return false;
  // Checked before the first patch, so a script with a zero byte inside comes back untouched.
  if (std::memchr(text.data(), '\0', text.size()) != nullptr) return false;
  bool changed = false;
  char line[kLineBufferSize];
  for (const GradlePatch& patch : kGradlePatches) {
    // Each insert contains its own presence test, so a second run skips it. The match is
    // case-sensitive: the plug-in's "onesignal:onesignal" doesn't count as the first entry's
    // "onesignal:OneSignal".
    if (FindFirst(text.view(), patch.presence_test) != std::string_view::npos) continue;
    const size_t length = FormatInsert(patch, line);
    text = InsertBeforeMarker(std::move(text), patch.marker, std::string_view(line, length));
    // Set whenever the presence test was absent, even if no marker was found and the text stayed
    // the same.
    changed = true;
  }
  return changed;
}

// ---- Paths ---------------------------------------------------------------------------

bool GetBuildGradlePath(const char16_t* project_folder, char16_t* path) {
  static constexpr std::u16string_view kScript = u"app\\build.gradle";
  // Every refusal below leaves an empty path.
  path[0] = u'\0';
  if (project_folder == nullptr || project_folder[0] == u'\0') return false;
  const std::u16string_view folder(project_folder);
  const bool ends_with_separator = folder.back() == u'\\';
  // "C:\Game" needs 7 + 1 + 16 = 24 characters and "C:\Game\" needs 8 + 0 + 16, also 24. Only a
  // backslash counts as a separator.
  const size_t length = folder.size() + (ends_with_separator ? 0 : 1) + kScript.size();
  if (length + 1 > kPathCapacity) return false;
  char16_t* out = path;
  out = std::copy(folder.begin(), folder.end(), out);
  if (!ends_with_separator) *out++ = u'\\';
  out = std::copy(kScript.begin(), kScript.end(), out);
  *out = u'\0';
  return true;
}

}  // namespace tw::build
