/*
 * Compares the structure of a translated description document with its reference and lists where
 * they differ beyond the wording. The reference is parsed first, then the translation, and a
 * Comparer walks both trees in step, pairing members by key and elements by index. The path and
 * the enclosing keys are pushed and popped around each descent: the path goes into the reports,
 * while the keys and the element index decide whether a text may be translated. Differences are
 * kept as strings in a ParityResult, which outlives the trees; a failure to read or parse fills
 * its failure text instead, and PrintParityResult tells the two apart.
 */
#include "parity.h"

#include <windows.h>

#include <algorithm>
#include <map>

#include "document/document.h"
#include "document/parse.h"
#include "files.h"

namespace standin {
namespace {

namespace doc = tw::doc;
using Value = doc::Value;

// Where a text sits decides whether a translator may change it.
enum class Role {
  kStructure,  // keywords, names users type, anything not known to be a text: kept
  kText,       // a text a user reads: translated
};

std::string KindName(const Value& v) {
  switch (doc::KindOf(v)) {
    case doc::Kind::kObject: return "an object";
    case doc::Kind::kArray: return "an array";
    case doc::Kind::kInteger:
    case doc::Kind::kDouble: return "a number";
    case doc::Kind::kString: return "a text";
    case doc::Kind::kBoolean: return "a truth value";
    case doc::Kind::kNull: return "null";
    case doc::Kind::kEmpty: break;
  }
  return "nothing";
}

std::string Quoted(const Value& v) {
  switch (doc::KindOf(v)) {
    case doc::Kind::kString: {
      std::string quoted(1, '"');
      quoted.append(v.u.string.ptr, v.u.string.length);
      quoted.push_back('"');
      return quoted;
    }
    case doc::Kind::kInteger: return std::to_string(v.u.integer);
    case doc::Kind::kDouble: {
      char text[64];
      // Seventeen significant digits tell any two different finite doubles apart, so a reported
      // pair does not look equal.
      std::snprintf(text, sizeof text, "%.17g", v.u.dbl);
      return text;
    }
    case doc::Kind::kBoolean: return v.u.boolean ? "true" : "false";
    case doc::Kind::kNull: return "null";
    default: return KindName(v);
  }
}

// Both values must be numbers, as Compare makes sure. Two integers are compared exactly, because
// beyond 2^53 different integers can become the same double; a mixed pair goes through double, so
// 1 equals 1.0.
bool SameNumber(const Value& a, const Value& b) {
  const bool ai = doc::IsInteger(a), bi = doc::IsInteger(b);
  if (ai && bi) return a.u.integer == b.u.integer;
  const double x = ai ? static_cast<double>(a.u.integer) : a.u.dbl;
  const double y = bi ? static_cast<double>(b.u.integer) : b.u.dbl;
  return x == y;
}

bool IsNumber(const Value& v) {
  return doc::KindOf(v) == doc::Kind::kInteger || doc::KindOf(v) == doc::Kind::kDouble;
}

// The placeholders of a text in the order they appear: %0 to %9 and %o.
std::vector<std::string> Placeholders(const std::string& text) {
  // Repeats are kept, so the count of a placeholder matters too. %10 gives %1 followed by a plain
  // 0, and a percent sign at the very end is no placeholder.
  std::vector<std::string> found;
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '%') continue;
    const char c = text[i + 1];
    if ((c >= '0' && c <= '9') || c == 'o') {
      found.push_back(text.substr(i, 2));
      ++i;
    }
  }
  return found;
}

std::string Joined(const std::vector<std::string>& items) {
  if (items.empty()) return "none";
  std::string out;
  for (const std::string& s : items) out += (out.empty() ? "" : " ") + s;
  return out;
}

// Expects valid UTF-8. One ASCII letter, one two-byte letter and one four-byte character take 7
// bytes and count 1 + 1 + 2 = 4 units.
size_t Utf16Length(const std::string& utf8) {
  size_t units = 0;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if ((c & 0xC0) == 0x80) continue;  // continuation byte
    units += c >= 0xF0 ? 2 : 1;        // four-byte sequences need a surrogate pair
  }
  return units;
}

class Comparer {
 public:
  explicit Comparer(std::vector<ParityDifference>& out) : out_(out) {}

  void Root(const Value& t, const Value& r) {
    if (!doc::IsObject(t) || !doc::IsObject(r)) {
      if (doc::KindOf(t) != doc::KindOf(r))
        Report("the root is " + KindName(t) + ", the reference's is " + KindName(r));
      return;
    }
    Members(t, r, /*root=*/true);
  }

 private:
  // The path from the root to the value being compared, as the translation names it.
  std::vector<std::string> path_;
  // Keys of the enclosing members, innermost last, for deciding roles.
  std::vector<std::string> keys_;
  std::vector<ParityDifference>& out_;

  // Index steps join the name before them without a separator: Actions, [3] and Title give
  // Actions[3] > Title.
  std::string Where() const {
    std::string w;
    for (const std::string& p : path_) {
      if (!p.empty() && p[0] == '[') {
        w += p;
      } else {
        w += (w.empty() ? "" : " > ") + p;
      }
    }
    return w.empty() ? "the root" : w;
  }

  void Report(const std::string& what) { out_.push_back({Where(), what}); }

  // A language object is a root member, other than the identifier and the
  // dependencies, whose value is an object: its name is the language's and is
  // translated with it.
  static bool IsLanguage(const char* name, const Value& v) {
    return doc::IsObject(v) && std::string(name) != "Identifier" &&
           std::string(name) != "Dependencies";
  }

  // Whether the text at the current place is one a user reads.
  Role TextRole() const {
    const size_t n = keys_.size();
    // Counts from the innermost key outwards and gives an empty string past the outermost, so a
    // place that is not deep enough fails the name tests below.
    auto key = [&](size_t from_end) -> std::string {
      return from_end < n ? keys_[n - 1 - from_end] : std::string();
    };
    // keys_ holds member names and "[]" for array elements, outermost first.
    if (n >= 2 && key(1) == "About") return Role::kText;  // every "About" text
    const std::string k = key(0);
    if (k == "Title") {
      // An expression's title is the name users type in expressions.
      return n >= 3 && key(2) == "Expressions" ? Role::kStructure : Role::kText;
    }
    if (k == "Info" || k == "DefaultState" || k == "Text") return Role::kText;
    if (k == "[]" && key(1) == "Items") return Role::kText;  // a combo box's choices
    // A menu: [number, text] items, ["submenu text", items...] submenus.
    if (k == "[]" && n >= 2) {
      // Goes outwards through nested arrays to the first real name. For a text in an item at the
      // top of a menu the keys end in ActionMenu, [], []: i = 1 passes an array and i = 2 finds
      // the menu. A name that is not a menu's ends the search.
      for (size_t i = 1; i < n; ++i) {
        const std::string outer = key(i);
        if (outer == "ActionMenu" || outer == "ConditionMenu" || outer == "ExpressionMenu") {
          return Role::kText;
        }
        if (outer != "[]") break;
      }
    }
    // A parameter: ["Type", "title"]; the title is read, the type is a keyword.
    if (k == "[]" && key(1) == "[]" && key(2) == "Parameters")
      return index_ == 1 ? Role::kText : Role::kStructure;
    // An unknown place counts as structure, so a changed text there is reported rather than
    // silently accepted.
    return Role::kStructure;
  }

  size_t index_ = 0;  // the element index of the value being compared, inside an array

  void Compare(const Value& t, const Value& r) {
    const doc::Kind tk = doc::KindOf(t), rk = doc::KindOf(r);
    // Numbers come before the comparison of kinds, since an integer and a double are different
    // kinds: 1 against 1.0 is no difference.
    if (IsNumber(t) && IsNumber(r)) {
      if (!SameNumber(t, r))
        Report("the number " + Quoted(t) + " where the reference has " + Quoted(r));
      return;
    }
    if (tk != rk) {
      // The code below reads the same union member from both values, so a pair of different kinds
      // must not get past this point.
      Report(KindName(t) + " (" + Quoted(t) + ") where the reference has " + KindName(r) + " (" +
             Quoted(r) + ")");
      return;
    }
    switch (tk) {
      case doc::Kind::kObject: Members(t, r, false); return;
      case doc::Kind::kArray: Elements(t, r); return;
      case doc::Kind::kBoolean:
        // The ! on each side reduces the flag to true or false, so two different nonzero values
        // count as the same truth.
        if (!t.u.boolean != !r.u.boolean)
          Report("the truth value " + Quoted(t) + " where the reference has " + Quoted(r));
        return;
      case doc::Kind::kString: Texts(t, r); return;
      default: return;
    }
  }

  void Texts(const Value& t, const Value& r) {
    const std::string ts(t.u.string.ptr, t.u.string.length), rs(r.u.string.ptr, r.u.string.length);
    if (TextRole() == Role::kStructure) {
      if (ts != rs) {
        const std::string k = keys_.empty() ? std::string() : keys_.back();
        // A Title gets here only as an expression's, since TextRole makes other titles texts; []
        // includes a parameter's type.
        const char* noun = k == "Title"                                   ? "the expression name "
                           : (k == "Type" || k == "Returns" || k == "[]") ? "the keyword "
                                                                          : "the text ";
        Report(noun + Quoted(t) + " where the reference has " + Quoted(r) +
               " (not a text to translate)");
      }
      return;
    }
    std::vector<std::string> tp = Placeholders(ts), rp = Placeholders(rs);
    // Sorted, so that a translation may change the word order: "%0 of %1" matches "%1: %0", but
    // "%0 %0" does not match "%0". The report calls Placeholders again to show them in their
    // written order.
    std::sort(tp.begin(), tp.end());
    std::sort(rp.begin(), rp.end());
    if (tp != rp) {
      Report("placeholders " + Joined(Placeholders(ts)) + " where the reference has " +
             Joined(Placeholders(rs)));
    }
    const size_t units = Utf16Length(ts);
    // The buffer holds one unit less than its capacity, so a text of exactly kHostTextCapacity
    // units is already too long. Only the translation is measured.
    if (units >= kHostTextCapacity) {
      Report("a text of " + std::to_string(units) + " characters: the host's buffer holds " +
             std::to_string(kHostTextCapacity - 1));
    }
  }

  void Elements(const Value& t, const Value& r) {
    const unsigned tn = t.u.array.length, rn = r.u.array.length;
    if (tn != rn) {
      Report("an array of " + std::to_string(tn) + " element(s) where the reference has " +
             std::to_string(rn));
    }
    const size_t saved_index = index_;
    // With 5 elements against 3, the length is reported once and elements 0 to 2 are still
    // compared.
    for (unsigned i = 0; i < std::min(tn, rn); ++i) {
      std::string step = "[";
      step += std::to_string(i);
      step += ']';
      path_.push_back(step);
      // path_ gets the real index for the reports, while keys_ gets the same mark for each
      // element, so that roles follow the nesting; index_ gives TextRole the position where it
      // matters.
      keys_.push_back("[]");
      index_ = i;
      Compare(*t.u.array.values[i], *r.u.array.values[i]);
      keys_.pop_back();
      path_.pop_back();
    }
    // Nested arrays share index_, so the enclosing array's value is put back.
    index_ = saved_index;
  }

  // Members are matched by name and by their count so far (the second member of a
  // name matches the reference's second one); language objects at the root are
  // matched by their position among the language objects.
  struct MemberRef {
    std::string key;   // name plus occurrence, or "language #n"
    std::string name;  // as written
    unsigned index;
  };

  static std::vector<MemberRef> Keys(const Value& v, bool root) {
    std::vector<MemberRef> keys;
    std::map<std::string, int> seen;
    int languages = 0;
    for (unsigned i = 0; i < v.u.object.length; ++i) {
      const std::string name(v.u.object.values[i].name, v.u.object.values[i].name_length);
      std::string key;
      if (root && IsLanguage(name.c_str(), *v.u.object.values[i].value)) {
        // Numbering by order lets a translated name pair with the original: the first language
        // object gets 0 in both documents, whatever it is called. Described and Members recognise
        // it by the leading byte 1.
        key = "\x01language " + std::to_string(languages++);
      } else {
        key = name + "\x01" + std::to_string(seen[name]++);
      }
      keys.push_back({key, name, i});
    }
    return keys;
  }

  static std::string Described(const MemberRef& m) {
    return m.key[0] == '\x01' ? "the language object \"" + m.name + "\""
                              : "the member \"" + m.name + "\"";
  }

  // Reports missing, added and moved members in that order, then compares the contents of the
  // pairs. Both values must be objects.
  void Members(const Value& t, const Value& r, bool root) {
    const std::vector<MemberRef> tk = Keys(t, root), rk = Keys(r, root);
    std::map<std::string, size_t> t_at, r_at;
    for (size_t i = 0; i < tk.size(); ++i) t_at[tk[i].key] = i;
    for (size_t i = 0; i < rk.size(); ++i) r_at[rk[i].key] = i;
    for (const MemberRef& m : rk) {
      if (!t_at.count(m.key))
        Report(Described(m) + " is missing (the reference has it at position " +
               std::to_string(m.index + 1) + ")");
    }
    for (const MemberRef& m : tk) {
      if (!r_at.count(m.key))
        Report(Described(m) + " is not in the reference (added at position " +
               std::to_string(m.index + 1) + ")");
    }
    // The members both have, in each document's order: those outside the longest
    // common order have moved.
    std::vector<std::string> a, b;
    // Members found in one document only are left out, so an added member does not make those
    // after it count as moved.
    for (const MemberRef& m : rk)
      if (t_at.count(m.key)) a.push_back(m.key);
    for (const MemberRef& m : tk)
      if (r_at.count(m.key)) b.push_back(m.key);
    // lcs[i][j] is the length of the longest common order of a from i on and b from j on. The
    // extra row and column stay 0, for when one of them has run out.
    std::vector<std::vector<int>> lcs(a.size() + 1, std::vector<int>(b.size() + 1, 0));
    // Filled from the end, because a cell reads its neighbours at i + 1 and j + 1.
    for (size_t i = a.size(); i-- > 0;) {
      for (size_t j = b.size(); j-- > 0;) {
        lcs[i][j] = a[i] == b[j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
      }
    }
    std::map<std::string, bool> in_order;
    // Follows one longest common order through the table. For A B C D in the reference and A C D B
    // in the translation, A matches, B is skipped because lcs[2][1] = 2 beats lcs[1][2] = 1, then
    // C and D match; only B is reported as moved.
    for (size_t i = 0, j = 0; i < a.size() && j < b.size();) {
      if (a[i] == b[j]) {
        in_order[a[i]] = true;
        ++i, ++j;
      } else if (lcs[i + 1][j] >= lcs[i][j + 1]) {
        // A tie also skips the reference's member: for A B against B A, it is A that is reported
        // as moved.
        ++i;
      } else {
        ++j;
      }
    }
    for (const MemberRef& m : tk) {
      if (r_at.count(m.key) && !in_order.count(m.key)) {
        Report(Described(m) + " has moved: it is at position " + std::to_string(m.index + 1) +
               ", the reference has it at position " + std::to_string(rk[r_at[m.key]].index + 1));
      }
    }
    // Moved members are compared as well; only those without a partner are passed over.
    for (const MemberRef& m : tk) {
      auto it = r_at.find(m.key);
      if (it == r_at.end()) continue;
      path_.push_back(m.name);
      // A language object's own name is not a key that decides roles below it.
      keys_.push_back(m.key[0] == '\x01' ? std::string("\x01language") : m.name);
      Compare(*t.u.object.values[m.index].value, *r.u.object.values[rk[it->second].index].value);
      keys_.pop_back();
      path_.pop_back();
    }
  }
};

// Owns the parsed tree. The destructor also runs with a null root, after a failed parse or when
// none was tried, so FreeDescription has to accept null. Pass this by reference: a copy would free
// the tree twice.
struct ParsedDocument {
  json_value* root = nullptr;
  std::string error;
  ~ParsedDocument() { tw::FreeDescription(root); }
};

bool Parse(const std::string& bytes, const char* which, ParsedDocument& out, std::string* failure) {
  out.root = tw::ParseDescription(bytes.data(), bytes.size(), &out.error);
  if (out.root == nullptr) {
    *failure = std::string(which) + " does not parse: " + out.error;
    return false;
  }
  return true;
}

}  // namespace

ParityResult CompareStructure(const std::string& translation, const std::string& reference) {
  ParityResult result;
  ParsedDocument t, r;
  if (reference.empty()) {
    result.failure = "the reference is empty";
    result.reference_fault = true;
    return result;
  }
  // Parsed before the translation, so when both documents are broken the fault is put on the
  // reference.
  if (!Parse(reference, "the reference", r, &result.failure)) {
    result.reference_fault = true;
    return result;
  }
  if (!Parse(translation, "the document", t, &result.failure)) return result;
  Comparer(result.differences).Root(*t.root, *r.root);
  return result;
}

ParityResult CompareStructureOfFiles(const std::wstring& translation,
                                     const std::wstring& reference) {
  std::string t, r;
  ParityResult result;
  const DWORD attributes = GetFileAttributesW(reference.c_str());
  // INVALID_FILE_ATTRIBUTES has all its bits set, so without the first test a missing file would
  // pass for a folder. A missing reference goes on to the read below and gets that message.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    result.failure =
        "the reference " + Utf8(reference) + " is a folder, not a description document";
    result.reference_fault = true;
  } else if (!ReadBytes(reference, &r)) {
    result.failure = "cannot read the reference " + Utf8(reference) + " (missing, or not readable)";
    result.reference_fault = true;
  } else if (!ReadBytes(translation, &t)) {
    result.failure = "cannot read " + Utf8(translation);
  } else {
    result = CompareStructure(t, r);
  }
  return result;
}

void PrintParityResult(FILE* out, const std::wstring& translation, const std::wstring& reference,
                       const ParityResult& result) {
  const std::string file = Utf8(translation);
  if (!result.failure.empty()) {
    // A failure means nothing was compared, so this line is printed alone, under the name of the
    // file at fault.
    std::fprintf(out, "%s: error: structure not compared: %s\n",
                 (result.reference_fault ? Utf8(reference) : file).c_str(), result.failure.c_str());
    return;
  }
  for (const ParityDifference& d : result.differences) {
    std::fprintf(out, "%s: error: %s: %s\n", file.c_str(), d.where.c_str(), d.what.c_str());
  }
  if (result.differences.empty()) {
    std::fprintf(out, "Structure: the same as %s (only texts differ).\n", Utf8(reference).c_str());
  } else {
    std::fprintf(out, "Structure: %zu difference(s) from %s.\n", result.differences.size(),
                 Utf8(reference).c_str());
  }
}

}  // namespace standin
