/*
 * Builds the benchmark input texts in memory from counters alone: a JSON description document and
 * an Android build script. Both forms of the document come from one pass through Generate and
 * differ only in the flag handed to Writer. Writer owns the string that comments and JSON text are
 * both appended to, so the order of the calls is the order of the bytes. Add formats single
 * pieces, and Parameters writes the list that ends each action, condition and expression.
 */
#include "doc_generator.h"

#include <cstdio>

namespace twbench {

namespace {

// Appends printf-style text.
template <typename... Args>
void Add(std::string* out, const char* pattern, Args... args) {
  char line[512];
  // snprintf returns the length of the whole text, cut off or not, and that is the count appended,
  // so one call's text must stay under 512 bytes.
  const int n = std::snprintf(line, sizeof line, pattern, args...);
  out->append(line, static_cast<size_t>(n));
}

// The lengths of these arrays are passed by hand as `type_count` (5 here, 3 for expressions), so a
// changed array needs its calls changed too.
constexpr const char* kParameterTypes[] = {"Text", "Integer", "Float", "String",
                                           "Unsigned Integer"};
constexpr const char* kReturnTypes[] = {"Text", "Integer", "Float"};
constexpr const char* kExpressionParameterTypes[] = {"Text", "Integer", "Float"};

// Comments go in as written when `comments` is set; otherwise what comment removal
// leaves of them: CR LF for a line comment with its line end, the line feeds of a
// block comment.
class Writer {
 public:
  explicit Writer(bool comments) : comments_(comments) {}

  void LineComment(const char* text) {
    if (comments_) {
      out_ += "// ";
      out_ += text;
      out_ += "\n";
    } else {
      out_ += "\r\n";
    }
  }
  // A block comment over two lines.
  void BlockComment(const char* text) {
    if (comments_) {
      out_ += "/* ";
      out_ += text;
      out_ += "\n   (generated) */";
    } else {
      // One line feed, as in the commented form, so both forms have the same number of lines.
      out_ += "\n";
    }
  }
  std::string& out() { return out_; }

 private:
  bool comments_;
  std::string out_;
};

// Numbers in texts have four digits, so that every ACE's texts have the same length
// and a lookup's cost shows nothing but the lookup.
void Parameters(std::string* out, int count, const char* const* types, int type_count, int seed) {
  *out += "\"Parameters\": [";
  for (int p = 0; p < count; ++p) {
    // The strings hold escaped quotes, escaped backslashes and both comment openers, which a
    // comment remover has to step over. Types rotate with the entry: entry 7 with three parameters
    // gets Float, String and Unsigned Integer.
    Add(out,
        "%s[\"%s\", \"Parameter %d of entry %04d: \\\"quoted\\\" text, a path C:\\\\dir\\\\ "
        "and a web address http://example.com/a/*b*/ to skip\"]",
        p ? ", " : "", types[(seed + p) % type_count], p, seed);
  }
  *out += "]";
}

std::string Generate(int scale, bool comments) {
  // Entry numbers keep their four digits up to scale 10, where the last is 9999.
  const int aces = 1000 * scale;
  const int properties = 200 * scale;
  Writer w(comments);
  std::string& out = w.out();
  w.LineComment("Generated description document for the benchmarks.");
  out += "{\n  \"Identifier\": \"TDWR\",\n  \"Dependencies\": \"\",\n  \"UK English\": {\n";
  out +=
      "    \"About\": {\n      \"Name\": \"Tidewire\",\n      \"Author\": \"Tidewire "
      "developers\",\n"
      "      \"Copyright\": \"Copyright (C) 2026 Tidewire developers\",\n"
      "      \"Comment\": \"Push using OneSignal service\",\n"
      "      \"Help\": \"Help/onesignal.chm\",\n      \"URL\": \"https://tidewire.dev/\"\n    },\n";

  const char* menus[] = {"ActionMenu", "ConditionMenu", "ExpressionMenu"};
  for (const char* menu : menus) {
    Add(&out, "    \"%s\": [\n", menu);
    for (int i = 0; i < aces; ++i) {
      // A group is closed by the start of the next one: entry 100 writes "], " before "Group 1".
      // Entry 99 therefore has no comma, and the last group is closed after the loop, which works
      // because `aces` is a multiple of 100.
      if (i % 100 == 0) {
        Add(&out, "      %s[\"Group %d\",\n", i ? "], " : "", i / 100);
      }
      Add(&out, "        [%d, \"Entry %d\"]%s\n", i, i, (i % 100 == 99) ? "" : ",");
      if (i % 100 == 99) out += "      ";
    }
    out += "]\n    ],\n";
  }

  out += "    \"Actions\": [\n";
  for (int i = 0; i < aces; ++i) {
    w.LineComment("One action: its text in the event list and its parameters.");
    Add(&out, "      { \"Title\": \"Action %04d with %%0 and %%1 // not a comment\", ", i);
    Parameters(&out, i % 4, kParameterTypes, 5, i);
    out += i + 1 < aces ? " },\n" : " }\n";
  }
  out += "    ],\n    \"Conditions\": [\n";
  for (int i = 0; i < aces; ++i) {
    w.BlockComment("A condition, triggered or evaluated every loop.");
    // Starts with a single space because a block comment leaves no line end after it.
    Add(&out, " { \"Title\": \"%%o : Condition %04d /* not a comment */\", \"Triggered\": %s, ", i,
        i % 2 ? "true" : "false");
    Parameters(&out, i % 3, kParameterTypes, 5, i);
    out += i + 1 < aces ? " },\n" : " }\n";
  }
  out += "    ],\n    \"Expressions\": [\n";
  for (int i = 0; i < aces; ++i) {
    if (i % 2) {
      w.LineComment("An expression and what it returns.");
    } else {
      w.BlockComment("An expression and what it returns.");
    }
    Add(&out, "      { \"Title\": \"Expression%04d$(\", \"Returns\": \"%s\", ", i,
        kReturnTypes[i % 3]);
    Parameters(&out, i % 3, kExpressionParameterTypes, 3, i);
    out += i + 1 < aces ? " },\n" : " }\n";
  }
  out += "    ],\n    \"Properties\": [\n";
  for (int i = 0; i < properties; ++i) {
    w.LineComment("A property of the sheet.");
    // Leaves the object open; each case below adds its own fields and the closing brace.
    Add(&out, "      { \"Title\": \"Property %d\", \"Info\": \"What property %d is for\", ", i, i);
    switch (i % 4) {
      case 0:
        Add(&out, "\"Type\": \"Editbox String\", \"DefaultState\": \"Default text %d\" }", i);
        break;
      case 1: out += "\"Type\": \"Checkbox\", \"DefaultState\": true }"; break;
      case 2:
        out +=
            "\"Type\": \"Editbox Number\", \"Minimum\": 0, \"Maximum\": 100, \"DefaultState\": 7 }";
        break;
      default:
        out +=
            "\"Type\": \"Combo Box\", \"Items\": [\"One\", \"Two\", \"Three\"], \"DefaultState\": "
            "1 }";
        break;
    }
    out += i + 1 < properties ? ",\n" : "\n";
  }
  out += "    ]\n  }\n}\n";
  w.BlockComment("End of the generated document.");
  out += "\n";
  return out;
}

}  // namespace

std::string MakeDescription(int scale) { return Generate(scale, true); }
std::string MakeDescriptionWithoutComments(int scale) { return Generate(scale, false); }

std::string MakeBuildScript(size_t bytes) {
  std::string out =
      "//AddPrePlugins\r\napply plugin: 'com.android.application'\r\n\r\n"
      "android {\r\n    compileSdkVersion 33\r\n    defaultConfig {\r\n"
      "        applicationId \"com.example.tidewire\"\r\n        minSdkVersion 21\r\n"
      "    }\r\n}\r\n\r\ndependencies {\r\n";
  const std::string tail = "    //Googlelibs\r\n}\r\n";
  // Lines full of near misses for the presence tests: "com.", "gradle", "onesignal".
  for (int i = 0; out.size() + tail.size() < bytes; ++i) {
    Add(&out,
        "    implementation 'com.example.gradle.plugin:com-onesignal-like-%d:1.%d.0' // "
        "com.one\r\n",
        i, i % 97);
  }
  out += tail;
  return out;
}

}  // namespace twbench
