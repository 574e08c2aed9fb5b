// Benchmarks of the platform-free code the library runs on every start and every
// editor redraw, each beside the fastest thing that does the same work, all in one
// run. Absolute times depend on the machine and on whoever else uses it; the ratios
// of the goal table are what counts.
//
// Arguments are Google Benchmark's (e.g. --benchmark_filter=Strip); without
// --benchmark_repetitions the program repeats every benchmark 15 times, interleaved
// in random order, and ends with the goal table.
#include <benchmark/benchmark.h>
#include <emmintrin.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "build_prep/gradle_patch.h"
#include "runtime/ace_table.h"
#include "document/document.h"
#include "description/language.h"
#include "document/parse.h"
#include "exports/sdk.h"
#include "document/strip_comments.h"
#include "doc_generator.h"
#include "exports/construction.h"
#include "fake_platform.h"
#include "json.h"
#include "properties/definitions.h"
#include "properties/storage.h"
#include "text/utf8_for_host.h"

namespace {

// ---- Inputs ------------------------------------------------------------------------

struct Documents {
  std::string commented[5];  // by scale (1 and 4 are used)
  std::string clean[5];
};

Documents& Docs() {
  static Documents docs = [] {
    Documents d;
    for (int scale : {1, 4}) {
      d.commented[scale] = twbench::MakeDescription(scale);
      d.clean[scale] = twbench::MakeDescriptionWithoutComments(scale);
    }
    return d;
  }();
  return docs;
}

// The hand-made comment-free text must be what comment removal gives, or the parser
// baselines would parse something else than the library does.
bool CheckInputs() {
  for (int scale : {1, 4}) {
    std::string out, error;
    const std::string& text = Docs().commented[scale];
    if (!tw::StripComments(text.data(), text.size(), &out, &error) || out != Docs().clean[scale]) {
      std::fprintf(stderr,
                   "comment removal of the %d MB document differs from the expected text%s%s\n",
                   scale, error.empty() ? "" : ": ", error.c_str());
      return false;
    }
  }
  return true;
}

// ---- Comment removal ---------------------------------------------------------------

void BM_Memcpy(benchmark::State& state) {
  const std::string& text = Docs().commented[state.range(0)];
  std::vector<char> out(text.size() + 1);
  for (auto _ : state) {
    std::memcpy(out.data(), text.data(), text.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_Memcpy)->Arg(1)->Arg(4);

void BM_StripComments(benchmark::State& state) {
  const std::string& text = Docs().commented[state.range(0)];
  std::string out, error;
  for (auto _ : state) {
    const bool ok = tw::StripComments(text.data(), text.size(), &out, &error);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_StripComments)->Arg(1)->Arg(4);

// The least work of comment removal by 64-byte masks with SSE2, for reference: the
// three masks (quotes, slashes, backslashes: 12 compares and 12 mask moves), the
// escaped quotes, the string parity and the copy of every block, with no comment
// handled at all. Its ratio to memcpy bounds what the real removal can reach on this
// processor.
uint64_t ClassifyBlocks(const char* text, size_t length, char* out) {
  const auto match = [](const __m128i* b, char c) {
    const __m128i v = _mm_set1_epi8(c);
    uint64_t m = 0;
    for (int k = 0; k < 4; ++k) {
      m |= uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(b[k], v)))} << (16 * k);
    }
    return m;
  };
  constexpr uint64_t kOdd = 0xAAAAAAAAAAAAAAAAULL;
  uint64_t in_string = 0, openers = 0, odd_before = 0;
  for (size_t pos = 0; pos + 64 <= length; pos += 64) {
    __m128i b[4];
    for (int k = 0; k < 4; ++k)
      b[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + pos) + k);
    const uint64_t quote = match(b, '"'), slash = match(b, '/'), backslash = match(b, '\\');
    const uint64_t escapers = backslash & ~odd_before;
    const uint64_t follows = escapers << 1;
    uint64_t sum;
    const bool odd_after = __builtin_add_overflow(escapers, escapers & ~follows & kOdd, &sum);
    const uint64_t escaped = (follows & (sum ^ kOdd)) | odd_before;
    odd_before = odd_after;
    uint64_t inside = quote & ~escaped;
    for (int shift = 1; shift < 64; shift *= 2) inside ^= inside << shift;
    inside ^= in_string;
    in_string = static_cast<uint64_t>(static_cast<int64_t>(inside) >> 63);
    openers += slash & ~inside;
    for (int k = 0; k < 4; ++k) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + pos) + k, b[k]);
  }
  return openers;
}

void BM_StripFloor(benchmark::State& state) {
  const std::string& text = Docs().commented[state.range(0)];
  std::vector<char> out(text.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(ClassifyBlocks(text.data(), text.size(), out.data()));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_StripFloor)->Arg(1)->Arg(4);

// ---- Loading -----------------------------------------------------------------------

json_value* ParseWithJsonParser(const std::string& text, bool comments) {
  json_settings settings{};
  if (comments) settings.settings = json_enable_comments;
  char error[json_error_max] = {};
  return json_parse_ex(&settings, text.data(), text.size(), error);
}

// json-parser alone on the comment-free bytes, with its default allocation; the tree
// is released too, as the library releases its own at unload.
void BM_JsonParserClean(benchmark::State& state) {
  const std::string& text = Docs().clean[state.range(0)];
  for (auto _ : state) {
    json_value* root = ParseWithJsonParser(text, false);
    if (root == nullptr) state.SkipWithError("json-parser failed");
    json_value_free(root);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_JsonParserClean)->Arg(1)->Arg(4);

// json-parser on the commented bytes with its own comment option.
void BM_JsonParserComments(benchmark::State& state) {
  const std::string& text = Docs().commented[state.range(0)];
  for (auto _ : state) {
    json_value* root = ParseWithJsonParser(text, true);
    if (root == nullptr) state.SkipWithError("json-parser failed");
    json_value_free(root);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_JsonParserComments)->Arg(1)->Arg(4);

// The platform-free construction of the SDK object, as the library builds it: the
// language, the ACE table with its entry tables and records, the property
// definitions, the initial edit-data size and the check of the "About" texts.
// What stays Windows-only (the icon, the menus) is measured under Wine.
struct Loaded {
  tw::SDK* sdk = nullptr;
  uint32_t edit_data_size = 0;
};

tw::NoPlatformParts g_no_platform_parts;

bool Load(const std::string& text, Loaded* loaded) {
  std::string error;
  json_value* root = tw::ParseDescription(text.data(), text.size(), &error);
  if (root == nullptr) return false;
  tw::ConstructSdk(root, nullptr, g_no_platform_parts);
  loaded->sdk = tw::g_sdk;
  loaded->edit_data_size =
      tw::ComputeInitialEditDataSize(tw::PropertiesOf(tw::LanguageOf(loaded->sdk)));
  return true;
}

void Unload(Loaded* loaded) {
  tw::DestroySdk(g_no_platform_parts);
  loaded->sdk = nullptr;
}

void BM_Load(benchmark::State& state) {
  const std::string& text = Docs().commented[state.range(0)];
  for (auto _ : state) {
    Loaded loaded;
    if (!Load(text, &loaded)) state.SkipWithError("the document did not load");
    benchmark::DoNotOptimize(loaded.edit_data_size);
    Unload(&loaded);
  }
  tw::fake::Reset();
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_Load)->Arg(1)->Arg(4);

// ---- Text lookups ------------------------------------------------------------------

// The lookup of GetActionString: the current language, its "Actions", the element,
// its "Title", and the conversion into the host's 260-character buffer.
void ActionText(tw::SDK* sdk, int32_t code, char16_t* buffer) {
  const tw::doc::Value& action =
      tw::doc::Element(tw::doc::Member(tw::LanguageOf(sdk), "Actions"), static_cast<int16_t>(code));
  tw::WriteUtf8AsWide(buffer, tw::doc::Text(tw::doc::Member(action, "Title")), 260);
}

// range(0): the action; range(1): 1 when the language comes from a settings file
// (found once and remembered), 0 when the default language is looked up each time.
void BM_ActionText(benchmark::State& state) {
  Loaded loaded;
  if (!Load(Docs().commented[1], &loaded)) {
    state.SkipWithError("the document did not load");
    return;
  }
  if (state.range(1) == 1) {
    static const char kSettings[] = "[Settings]\r\nLanguages=Deutsch;UK English\r\n";
    bool list_found = false;
    tw::fake::SetCurrentLanguage(tw::PickLanguageFromSettings(kSettings, sizeof kSettings - 1,
                                                              loaded.sdk->Root(), &list_found));
  }
  char16_t buffer[260];
  const auto code = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    ActionText(loaded.sdk, code, buffer);
    benchmark::DoNotOptimize(buffer);
    benchmark::ClobberMemory();
  }
  tw::fake::SetCurrentLanguage(nullptr);
  Unload(&loaded);
  tw::fake::Reset();
}
BENCHMARK(BM_ActionText)->ArgsProduct({{0, 999}, {0, 1}});

// ---- Gradle patch ------------------------------------------------------------------

// A folder of this run's own (a fresh name in the temporary folder), so that two runs
// at once neither share nor remove each other's scripts.
std::filesystem::path ScratchFolder() {
  static const std::filesystem::path folder = [] {
    std::string name = (std::filesystem::temp_directory_path() / "tidewire-bench.XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr) {
      std::perror("tidewire_bench: cannot make a scratch folder");
      std::exit(1);
    }
    return std::filesystem::path(name);
  }();
  return folder;
}

std::filesystem::path ScriptFile(int megabytes) {
  const std::filesystem::path path =
      ScratchFolder() / ("build-" + std::to_string(megabytes) + "MB.gradle");
  if (!std::filesystem::exists(path)) {
    const std::string script = twbench::MakeBuildScript(size_t(megabytes) << 20);
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(script.data(), 1, script.size(), f);
    std::fclose(f);
  }
  return path;
}

// Reading and writing as the library does (android_win32.cpp with the C runtime's
// wide-name calls): the whole file into one block, and back out in one write.
tw::build::ScriptText ReadScript(const char* path) {
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return {};
  tw::build::ScriptText text;
  const long size = std::fseek(file, 0, SEEK_END) == 0 ? std::ftell(file) : -1L;
  if (size >= 0) {
    text = tw::build::ScriptText::Allocate(size_t(size));
    if (text &&
        (std::fseek(file, 0, SEEK_SET) != 0 ||
         std::fread(text.Data(), 1, text.Size(), file) != text.Size() || std::fgetc(file) != EOF)) {
      text = {};
    }
  }
  std::fclose(file);
  return text;
}

void WriteScript(const char* path, const tw::build::ScriptText& text) {
  FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return;
  std::fwrite(text.Data(), 1, text.Size(), file);
  std::fclose(file);
}

// range(0): megabytes; range(1): 1 patches between reading and writing, 0 does not.
void BM_Gradle(benchmark::State& state) {
  const std::string in = ScriptFile(int(state.range(0))).string();
  const std::string out = (ScratchFolder() / "out.gradle").string();
  bool changed = true;
  for (auto _ : state) {
    tw::build::ScriptText text = ReadScript(in.c_str());
    if (!text) state.SkipWithError("the script could not be read");
    if (state.range(1) == 1) changed = tw::build::ApplyGradlePatches(text);
    WriteScript(out.c_str(), text);
  }
  if (!changed) state.SkipWithError("the patch changed nothing");
  state.SetBytesProcessed(int64_t(state.iterations()) * (state.range(0) << 20));
}
BENCHMARK(BM_Gradle)->ArgsProduct({{1, 10, 50}, {0, 1}})->Unit(benchmark::kMillisecond);

// The patch's own work on a script already in memory: the searches, growing the block
// and moving the bytes. A fresh copy of the script is made, and released, outside the
// timing; range(0): megabytes.
void BM_GradlePatchInMemory(benchmark::State& state) {
  const std::string script = twbench::MakeBuildScript(size_t(state.range(0)) << 20);
  bool changed = true;
  for (auto _ : state) {
    state.PauseTiming();
    tw::build::ScriptText text = tw::build::ScriptText::Allocate(script.size());
    if (text) std::memcpy(text.Data(), script.data(), script.size());
    state.ResumeTiming();
    changed = changed && tw::build::ApplyGradlePatches(text);
    state.PauseTiming();
    text = {};
    state.ResumeTiming();
  }
  if (!changed) state.SkipWithError("the patch changed nothing");
  state.SetBytesProcessed(int64_t(state.iterations()) * (state.range(0) << 20));
}
BENCHMARK(BM_GradlePatchInMemory)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);

// ---- Memory ------------------------------------------------------------------------

// Bytes the C library's allocator holds for the program (allocator overhead included).
size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

struct MemoryFigures {
  size_t document = 0;
  size_t tree = 0;  // json-parser's tree as ParseDescription keeps it
  size_t own = 0;   // records, entry tables, routine lists, property definitions
};

MemoryFigures MeasureMemory(int scale) {
  MemoryFigures m;
  const std::string& text = Docs().commented[scale];
  m.document = text.size();
  const size_t before = HeapInUse();
  std::string error;
  json_value* root = tw::ParseDescription(text.data(), text.size(), &error);
  const size_t parsed = HeapInUse();
  tw::ConstructSdk(root, nullptr, g_no_platform_parts);
  const size_t built = HeapInUse();
  Loaded loaded;
  m.tree = parsed - before;
  m.own = built - parsed;
  Unload(&loaded);
  tw::fake::Reset();
  return m;
}

// ---- Goal table --------------------------------------------------------------------

struct Sample {
  std::vector<double> real;  // seconds per iteration, one per repetition
  std::vector<double> cpu;
};

// Keeps every repetition's time per iteration, by benchmark name.
class Collector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    std::vector<Run> shown;
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate) {
        if (run.aggregate_name == "median" || run.aggregate_name == "cv") shown.push_back(run);
        continue;
      }
      if (run.error_occurred || run.iterations == 0) {
        shown.push_back(run);
        continue;
      }
      Sample& s = samples[run.benchmark_name()];
      s.real.push_back(run.real_accumulated_time / double(run.iterations));
      s.cpu.push_back(run.cpu_accumulated_time / double(run.iterations));
    }
    // Each repetition is kept here; the console shows the median and the coefficient
    // of variation of each benchmark.
    if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
  }
  std::map<std::string, Sample> samples;
};

double Median(std::vector<double> v) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Half the distance between the first and third quartiles, relative to the median.
double Spread(std::vector<double> v) {
  if (v.size() < 2) return NAN;
  std::sort(v.begin(), v.end());
  auto at = [&](double q) { return v[size_t(std::lround(q * double(v.size() - 1)))]; };
  return (at(0.75) - at(0.25)) / 2 / Median(v);
}

class Table {
 public:
  explicit Table(const Collector& c) : c_(c) {}

  double Time(const std::string& name, bool cpu = true) const {
    auto it = c_.samples.find(name);
    if (it == c_.samples.end()) return NAN;
    return Median(cpu ? it->second.cpu : it->second.real);
  }
  std::string Timing(const std::string& name, bool cpu = true) const {
    auto it = c_.samples.find(name);
    if (it == c_.samples.end()) return "not run";
    const std::vector<double>& v = cpu ? it->second.cpu : it->second.real;
    char text[96];
    std::snprintf(text, sizeof text, "%.4g ms +-%.1f%%", Median(v) * 1e3, Spread(v) * 100);
    return text;
  }

  // One goal: the measured ratio against its limit (at most, or at least).
  void Goal(const char* goal, double ratio, double limit, bool at_most, const std::string& detail) {
    const bool met = std::isfinite(ratio) && (at_most ? ratio <= limit : ratio >= limit);
    char line[512];
    std::snprintf(line, sizeof line, "| %s | %.3f x | %s %.2f x | %s | %s |\n", goal, ratio,
                  at_most ? "at most" : "at least", limit,
                  std::isfinite(ratio) ? (met ? "met" : "MISSED") : "not measured", detail.c_str());
    rows_ += line;
    if (!std::isfinite(ratio)) {
      ++unmeasured_;  // a benchmark left out by a filter: neither met nor missed
    } else if (!met) {
      ++missed_;
    }
  }
  // A figure for reference, with no limit of its own.
  void Note(const char* what, double ratio, const std::string& detail) {
    char line[512];
    std::snprintf(line, sizeof line, "| %s | %.3f x | - | for reference | %s |\n", what, ratio,
                  detail.c_str());
    rows_ += line;
  }
  void Print() const {
    std::printf(
        "\n| goal | measured | limit | result | medians of CPU time unless marked (+- half the "
        "interquartile range) |\n");
    std::printf("|---|---|---|---|---|\n%s", rows_.c_str());
  }
  int missed() const { return missed_; }
  int unmeasured() const { return unmeasured_; }

 private:
  const Collector& c_;
  std::string rows_;
  int missed_ = 0;
  int unmeasured_ = 0;
};

void PrintGoals(const Collector& c) {
  Table t(c);
  // 1. Comment removal against the least work any removal by 64-byte SSE2 masks does
  // (the floor: the masks, the escapes, the string parity and the copy, no comment
  // handled), as a throughput ratio: time of the floor over time of the removal.
  // memcpy stays beside it for reference: a quarter of it needs wider vectors than the
  // library's one SSE2 path.
  for (const char* arg : {"1", "4"}) {
    const std::string memcpy_name = std::string("BM_Memcpy/") + arg;
    const std::string strip_name = std::string("BM_StripComments/") + arg;
    const std::string floor_name = std::string("BM_StripFloor/") + arg;
    t.Goal(
        (std::string("1. comment removal, ") + arg + " MB, throughput vs the SSE2 floor").c_str(),
        t.Time(floor_name) / t.Time(strip_name), 0.6, false,
        "removal " + t.Timing(strip_name) + "; floor " + t.Timing(floor_name));
    t.Note((std::string("1. comment removal, ") + arg + " MB, throughput vs memcpy").c_str(),
           t.Time(memcpy_name) / t.Time(strip_name), "memcpy " + t.Timing(memcpy_name));
  }
  // 2. Loading against json-parser.
  for (const char* arg : {"1", "4"}) {
    const std::string load = std::string("BM_Load/") + arg;
    const std::string clean = std::string("BM_JsonParserClean/") + arg;
    const std::string comments = std::string("BM_JsonParserComments/") + arg;
    t.Goal(
        (std::string("2. loading, ") + arg + " MB, vs json-parser on comment-free bytes").c_str(),
        t.Time(load) / t.Time(clean), 1.3, true,
        "loading " + t.Timing(load) + "; json-parser " + t.Timing(clean));
    t.Goal((std::string("2. loading, ") + arg + " MB, vs json-parser's comment option").c_str(),
           t.Time(load) / t.Time(comments), 1.0, true,
           "json-parser with comments " + t.Timing(comments));
  }
  // 3. Text lookups.
  for (const char* settings : {"1", "0"}) {
    const std::string last = std::string("BM_ActionText/999/") + settings;
    const std::string first = std::string("BM_ActionText/0/") + settings;
    t.Goal(settings[0] == '1' ? "3. text of action 999 vs 0, language from settings"
                              : "3. text of action 999 vs 0, default language",
           t.Time(last) / t.Time(first), 1.2, true,
           "999: " + t.Timing(last) + "; 0: " + t.Timing(first));
  }
  // 4. Gradle patch: against reading and writing once, and linear in size.
  for (const char* mb : {"1", "10", "50"}) {
    const std::string patch = std::string("BM_Gradle/") + mb + "/1";
    const std::string copy = std::string("BM_Gradle/") + mb + "/0";
    char cpu[64];
    std::snprintf(cpu, sizeof cpu, "; CPU time ratio %.3f x", t.Time(patch) / t.Time(copy));
    t.Goal((std::string("4. Gradle patch, ") + mb + " MB, vs read+write once (wall)").c_str(),
           t.Time(patch, false) / t.Time(copy, false), 2.0, true,
           "wall: patch " + t.Timing(patch, false) + ", read+write " + t.Timing(copy, false) + cpu);
  }
  {
    const double per_mb_10 = t.Time("BM_Gradle/10/1", false) / 10;
    const double per_mb_50 = t.Time("BM_Gradle/50/1", false) / 50;
    const double per_mb_1 = t.Time("BM_Gradle/1/1", false) / 1;
    char detail[128];
    std::snprintf(detail, sizeof detail, "wall per MB: 1 MB %.3g ms, 10 MB %.3g ms, 50 MB %.3g ms",
                  per_mb_1 * 1e3, per_mb_10 * 1e3, per_mb_50 * 1e3);
    // The whole round (reading, patching, writing) per MB, for reference: reading and
    // writing alone, shown the same way, are the file system's share, and on a shared
    // machine writing 50 MB can meet the kernel's write-back throttling that 10 MB
    // does not.
    char io[96];
    std::snprintf(io, sizeof io, "; read+write alone: %.3f x",
                  (t.Time("BM_Gradle/50/0", false) / 50) / (t.Time("BM_Gradle/10/0", false) / 10));
    t.Note("4. Gradle patch with reading and writing, wall cost per MB at 50 MB vs 10 MB",
           per_mb_50 / per_mb_10, detail + std::string(io));
    // Linear: the patch's own work (in memory, CPU time) per MB at 50 MB within 1.5 x
    // of that at 10 MB.
    const double own_10 = t.Time("BM_GradlePatchInMemory/10") / 10;
    const double own_50 = t.Time("BM_GradlePatchInMemory/50") / 50;
    char own[128];
    std::snprintf(own, sizeof own, "patch in memory per MB: 10 MB %.3g ms, 50 MB %.3g ms",
                  own_10 * 1e3, own_50 * 1e3);
    t.Goal("4. Gradle patch's own work, cost per MB at 50 MB vs 10 MB (linear)", own_50 / own_10,
           1.5, true, own);
  }
  // 5. Memory (64-bit native build; the 32-bit figure comes from the check under Wine).
  for (int scale : {1, 4}) {
    const MemoryFigures m = MeasureMemory(scale);
    char detail[160];
    std::snprintf(detail, sizeof detail,
                  "document %zu bytes, tree %zu, own %zu (64-bit, allocator overhead included)",
                  m.document, m.tree, m.own);
    t.Goal((std::string("5. own structures vs document, ") + std::to_string(scale) + " MB").c_str(),
           double(m.own) / double(m.document), 0.25, true, detail);
    t.Note((std::string("5. tree + own structures vs document, 64-bit, ") + std::to_string(scale) +
            " MB")
               .c_str(),
           double(m.own + m.tree) / double(m.document),
           "no limit: json-parser's tree alone is above 1.5 x (see the memory check)");
  }
  t.Print();
  std::printf("\n%d goal(s) missed", t.missed());
  if (t.unmeasured() > 0)
    std::printf(", %d not measured (left out by --benchmark_filter)", t.unmeasured());
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  bool repetitions_given = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0) repetitions_given = true;
  }
  static char repetitions[] = "--benchmark_repetitions=15";
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  if (!repetitions_given) {
    args.push_back(repetitions);
    args.push_back(interleave);
  }
  int count = int(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 2;
  if (!CheckInputs()) return 1;
  std::printf("Documents: %zu bytes (1 MB), %zu bytes (4 MB)\n", Docs().commented[1].size(),
              Docs().commented[4].size());
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  PrintGoals(collector);
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(ScratchFolder(), ignored);
  return 0;
}
