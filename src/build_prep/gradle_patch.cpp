#include "build_prep/gradle_patch.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <emmintrin.h>

#include "build_prep/build_settings.h"
#include "build_prep/gradle_patch_scan.h"
#include "host/files.h"

namespace tw::build {

namespace {

constexpr std::string_view kPortal = kGradlePluginPortalMaven;
static_assert(kPortal.starts_with("https://") && kPortal.ends_with("/m2/"),
              "the plug-in portal's Maven repository is an HTTPS address with the path /m2/");
static_assert(kPortal.find_first_of("\"\\%\r\n") == std::string_view::npos,
              "the plug-in portal's address goes into a quoted Gradle string as it stands");

// \t, \r\n and \" stand for a tab, a carriage return with a line feed and a quote.
constexpr GradlePatch kTable[kGradlePatchCount] = {
    {"com.onesignal:OneSignal", "implementation \"com.onesignal:OneSignal:%s\"\r\n",
     "[4.0.0, 4.99.99]", "//Googlelibs"},
    {"gradle.plugin.com.onesignal:onesignal-gradle-plugin",
     "\tbuildscript {\r\n"
     " repositories{\r\n"
     "\tmaven { url \"" TW_GRADLE_PLUGIN_PORTAL_MAVEN "\"}\r\n"
     "}\r\n"
     "dependencies{\r\n"
     " classpath \"gradle.plugin.com.onesignal:onesignal-gradle-plugin:%s\"\r\n"
     "}\r\n"
     "}\r\n",
     "[0.12.10, 0.99.99]", "//AddPrePlugins"},
    {"com.onesignal.androidsdk.onesignal-gradle-plugin",
     "\tapply plugin: \"com.onesignal.androidsdk.onesignal-gradle-plugin%s\"\r\n", "",
     "//AddPrePlugins"},
};

constexpr std::string_view kSlot = "%s";

}  // namespace

// The first occurrence of `needle` in `text`, or npos. Build scripts run to megabytes
// and are full of near misses ("com.", "//", "gradle"), so a candidate must match the
// needle's first and its last byte before the whole needle is compared; sixteen
// candidates are tested at once with SSE2 compares.
size_t FindFirst(std::string_view text, std::string_view needle) {
  const size_t n = needle.size();
  if (n == 0) return 0;
  if (text.size() < n) return std::string_view::npos;
  const char* const p = text.data();
  const char first = needle.front();
  const char last = needle.back();
  const size_t starts = text.size() - n + 1;
  const __m128i firsts = _mm_set1_epi8(first);
  const __m128i lasts = _mm_set1_epi8(last);
  size_t i = 0;
  for (; starts - i >= 16; i += 16) {
    const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i tails = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + n - 1));
    // Candidates in increasing order, so the first that matches whole is the first match.
    for (auto both = static_cast<uint32_t>(_mm_movemask_epi8(
             _mm_and_si128(_mm_cmpeq_epi8(heads, firsts), _mm_cmpeq_epi8(tails, lasts))));
         both != 0; both &= both - 1) {
      const size_t at = i + static_cast<size_t>(__builtin_ctz(both));
      if (std::memcmp(p + at, needle.data(), n) == 0) return at;
    }
  }
  for (; i < starts; ++i) {
    if (p[i] == first && p[i + n - 1] == last && std::memcmp(p + i, needle.data(), n) == 0)
      return i;
  }
  return std::string_view::npos;
}

namespace {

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
    : bytes_(std::exchange(other.bytes_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

ScriptText& ScriptText::operator=(ScriptText&& other) noexcept {
  if (this != &other) {
    std::free(bytes_);
    bytes_ = std::exchange(other.bytes_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

ScriptText ScriptText::Allocate(size_t size) {
  ScriptText text;
  if (size == SIZE_MAX) return text;  // no room for the terminating zero
  text.bytes_ = static_cast<char*>(std::calloc(size + 1, 1));
  if (text.bytes_ != nullptr) text.size_ = text.capacity_ = size;
  return text;
}

bool ScriptText::Reserve(size_t capacity) {
  if (bytes_ == nullptr || capacity == SIZE_MAX) return false;
  if (capacity <= capacity_) return true;
  auto* bigger = static_cast<char*>(std::realloc(bytes_, capacity + 1));
  if (bigger == nullptr) return false;
  bytes_ = bigger;
  capacity_ = capacity;
  return true;
}

void ScriptText::Resize(size_t size) {
  if (bytes_ == nullptr || size > capacity_) return;
  size_ = size;
  bytes_[size] = '\0';
}

size_t FormatInsert(const GradlePatch& patch, char (&line)[kLineBufferSize]) {
  line[0] = '\0';
  const size_t slot = patch.text_template.find(kSlot);
  if (slot == std::string_view::npos) return 0;
  const std::string_view head = patch.text_template.substr(0, slot);
  const std::string_view tail = patch.text_template.substr(slot + kSlot.size());
  const size_t length = head.size() + patch.argument.size() + tail.size();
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

ScriptText InsertBeforeMarker(ScriptText text, std::string_view marker, std::string_view insert) {
  if (!text) return text;
  const size_t at = FindMarkerComment(text.View(), marker);
  if (at == std::string_view::npos) return text;
  const size_t size = text.Size();
  if (insert.size() >= SIZE_MAX - size) return text;
  if (!text.Reserve(size + insert.size())) return text;
  char* bytes = text.Data();
  std::memmove(bytes + at + insert.size(), bytes + at, size - at);
  std::memcpy(bytes + at, insert.data(), insert.size());
  text.Resize(size + insert.size());
  return text;
}

namespace {

// The script as the inserts so far have made it, without moving a byte of it: pieces
// of the original text (as offsets, since growing the block may move it) and the
// formatted inserts, in order.
class PatchedScript {
 public:
  explicit PatchedScript(const ScriptText& text) : text_(text), size_(text.Size()) {
    pieces_[0] = {0, text.Size(), {}};
    count_ = 1;
  }

  size_t size() const { return size_; }

  // The first occurrence of `needle` in the whole text, or npos. A match may lie in
  // one piece or run across the seams between pieces.
  size_t Find(std::string_view needle) const {
    size_t offset = 0;
    for (size_t i = 0; i < count_; ++i) {
      if (i > 0 && needle.size() > 1) {
        const size_t across = FindAcrossSeam(needle, offset);
        if (across != std::string_view::npos) return across;
      }
      const size_t inside = FindFirst(View(i), needle);
      if (inside != std::string_view::npos) return offset + inside;
      offset += pieces_[i].size();
    }
    return needle.empty() ? 0 : std::string_view::npos;
  }

  // The first occurrence of `marker` that begins a comment of its own (not inside an
  // earlier comment or a string), or npos. It is found in the original text, which is
  // one block: the inserts hold no marker and do not change how the text after them
  // reads, so the marker is the same one, standing behind every insert made in front
  // of it (later inserts at a marker land behind the earlier ones).
  size_t FindMarker(std::string_view marker) const {
    const size_t at = FindMarkerComment(text_.View(), marker);
    if (at == std::string_view::npos) return at;
    size_t now = 0;
    for (size_t i = 0; i < count_; ++i) {
      const Piece& p = pieces_[i];
      if (p.insert.data() == nullptr && at < p.end) return now + (at - p.begin);
      now += p.size();
    }
    return std::string_view::npos;
  }

  // Puts `insert` in front of the byte at `at` (at < size()).
  void Insert(size_t at, std::string_view insert) {
    size_t i = 0;
    while (at >= pieces_[i].size()) at -= pieces_[i++].size();
    for (size_t k = count_ + 1; k > i + 2; --k) pieces_[k] = pieces_[k - 2];
    const Piece whole = pieces_[i];
    pieces_[i] = {whole.begin, whole.begin + at, {}};
    pieces_[i + 1] = {0, 0, insert};
    pieces_[i + 2] = {whole.begin + at, whole.end, {}};
    count_ += 2;
    size_ += insert.size();
  }

  // Lays the pieces out in `bytes`, which holds the original text at its start and
  // room for size() bytes. Every original piece moves right (by the inserts before
  // it), so going from the last piece to the first never overwrites a byte that is
  // still to be moved.
  void LayOutInPlace(char* bytes) const {
    size_t end = size_;
    for (size_t i = count_; i-- > 0;) {
      const Piece& p = pieces_[i];
      end -= p.size();
      if (p.insert.data() != nullptr) {
        std::memcpy(bytes + end, p.insert.data(), p.insert.size());
      } else {
        std::memmove(bytes + end, bytes + p.begin, p.size());
      }
    }
  }

 private:
  struct Piece {
    size_t begin, end;        // a part of the original text
    std::string_view insert;  // or an insert
    size_t size() const { return insert.data() != nullptr ? insert.size() : end - begin; }
  };

  std::string_view View(size_t i) const {
    const Piece& p = pieces_[i];
    return p.insert.data() != nullptr ? p.insert : text_.View().substr(p.begin, p.end - p.begin);
  }

  // The bytes [from, from + n) of the whole text (clipped at its end) into `out`.
  size_t Gather(size_t from, size_t n, char* out) const {
    size_t offset = 0, written = 0;
    for (size_t i = 0; i < count_ && written < n; ++i) {
      const std::string_view p = View(i);
      if (from < offset + p.size()) {
        const size_t start = from > offset ? from - offset : 0;
        const size_t take = std::min(p.size() - start, n - written);
        std::memcpy(out + written, p.data() + start, take);
        written += take;
        from = offset + start + take;
      }
      offset += p.size();
    }
    return written;
  }

  // The first match that begins before `seam` and ends after it.
  size_t FindAcrossSeam(std::string_view needle, size_t seam) const {
    char window[2 * kLineBufferSize];
    const size_t reach = needle.size() - 1;
    if (reach > kLineBufferSize) return std::string_view::npos;  // longer than any needle used
    const size_t from = seam > reach ? seam - reach : 0;
    const size_t n = Gather(from, (seam - from) + reach, window);
    const size_t found = FindFirst(std::string_view(window, n), needle);
    return found != std::string_view::npos && from + found < seam ? from + found
                                                                  : std::string_view::npos;
  }

  const ScriptText& text_;
  Piece pieces_[1 + 2 * kGradlePatchCount];
  size_t count_;
  size_t size_;
};

}  // namespace

// Each patch is judged on the text that the patches before it made, as if the script
// were rewritten insert by insert, and each applied insert grows the text's block to
// the longer text's size; where it can't be grown, that insert is left out. The
// bytes move only once, in place, at the end: a script of many megabytes is neither
// copied whole for every insert nor copied into a second block.
bool ApplyGradlePatches(ScriptText& text) {
  if (!text) return false;
  if (std::memchr(text.Data(), '\0', text.Size()) != nullptr) return false;
  bool changed = false;
  char lines[kGradlePatchCount][kLineBufferSize];
  PatchedScript script(text);
  for (size_t k = 0; k < kGradlePatchCount; ++k) {
    const GradlePatch& patch = kGradlePatches[k];
    if (script.Find(patch.presence_test) != std::string_view::npos) continue;
    changed = true;
    const size_t length = FormatInsert(patch, lines[k]);
    const size_t at = script.FindMarker(patch.marker);
    if (at == std::string_view::npos || length >= SIZE_MAX - script.size()) continue;
    if (!text.Reserve(script.size() + length)) continue;
    script.Insert(at, std::string_view(lines[k], length));
  }
  if (script.size() != text.Size()) {
    script.LayOutInPlace(text.Data());
    text.Resize(script.size());
  }
  return changed;
}

// ---- Paths ---------------------------------------------------------------------------

bool GetBuildGradlePath(const char16_t* project_folder, char16_t* path) {
  static constexpr std::u16string_view kScript = u"app\\build.gradle";
  path[0] = u'\0';
  if (project_folder == nullptr || project_folder[0] == u'\0') return false;
  const std::u16string_view folder(project_folder);
  const bool ends_with_separator = folder.back() == u'\\';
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
