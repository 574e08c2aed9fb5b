#include "checker.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>

#include "document/ace_info.h"
#include "document/document.h"
#include "document/language_pick.h"
#include "document/parse.h"
#include "document/template_texts.h"
#include "exports/export_signatures.h"
#include "host/at.h"
#include "host/files.h"
#include "host/messages.h"
#include "properties/prop_data.h"
#include "properties/storage.h"
#include "properties/values.h"
#include "document/property_types.h"
#include "document/ace_types.h"
#include "runtime/run_block.h"
#include "runtime/run_infos.h"
#include "document_places.h"
#include "edit_data.h"
#include "files.h"
#include "services_block.h"

namespace exports = tw::exports;

namespace standin {

namespace {
using MenuFn = exports::GetConditionMenuFn;
using InfosFn = const uint8_t*(WINAPI*)(void*, int32_t);
using StringFn = exports::GetConditionStringFn;
using TitleFn = exports::GetConditionTitleFn;

namespace doc = tw::doc;
namespace msg = tw::messages;

// The ACE kinds in the order the library builds them.
struct AceCalls {
  const char* noun;
  const char* list_key;
  const char* infos;
  const char* text;
  const char* param_title;
  const tw::Message& not_object;
  const tw::Message& too_many;
};
constexpr AceCalls kAceKinds[] = {
    {"action", "Actions", "GetActionInfos", "GetActionString", "GetActionTitle",
     msg::kActionNotObject, msg::kActionTooManyParameters},
    {"condition", "Conditions", "GetConditionInfos", "GetConditionString", "GetConditionTitle",
     msg::kConditionNotObject, msg::kConditionTooManyParameters},
    {"expression", "Expressions", "GetExpressionInfos", "GetExpressionString", "GetExpressionParam",
     msg::kExpressionNotObject, msg::kExpressionTooManyParameters},
};

constexpr int kTextCapacity = 1024;

// ---- Calling the library -------------------------------------------------------------

// Loads the library copy and calls its exports, each named stage collecting what the
// library showed while it ran.
class Run {
 public:
  Run(Library& library, CheckResult& result) : library_(library), result_(result) {}

  template <typename Fn>
  Fn Get(const char* name) {
    return library_.Get<Fn>(name);
  }
  void* Host() { return host_.Get(); }
  HostServicesBlock& Services() { return host_; }

  void Stage(const std::string& name, const std::function<void()>& call) {
    ClearCaptures();
    call();
    for (const Message& m : Messages()) {
      result_.findings.push_back({name, true, m.caption, m.text, m.style, ""});
    }
    for (const std::string& line : DebugOutput()) {
      result_.findings.push_back({name, false, L"", Wide(line), 0, ""});
    }
    ClearCaptures();
  }

 private:
  Library& library_;
  CheckResult& result_;
  HostServicesBlock host_;
};

// An export's name with its arguments, to say which call showed a message.
std::string CallName(const char* name, int code, int parameter = -1) {
  char text[80];
  if (parameter < 0)
    std::snprintf(text, sizeof text, "%s(%d)", name, code);
  else
    std::snprintf(text, sizeof text, "%s(%d, %d)", name, code, parameter);
  return text;
}

// The exports the editor and the run time call after a successful Initialize, each
// once (per ACE, parameter or property where they take one). Returns the number of
// ACE records of each kind, which tells how far the library read each list.
std::vector<int> CallReaders(Run& run) {
  wchar_t name[tw::kPathCapacity] = {}, author[tw::kPathCapacity] = {},
          copyright[tw::kPathCapacity] = {}, comment[tw::kPathCapacity] = {},
          url[tw::kPathCapacity] = {};
  run.Stage("GetObjInfos", [&] {
    run.Services().SetApplication(reinterpret_cast<void*>(1));
    run.Get<exports::GetObjInfosFn>("GetObjInfos")(run.Host(), nullptr, name, author, copyright,
                                                   comment, url);
    run.Services().SetApplication(nullptr);
  });
  run.Stage("GetHelpFileName", [&] { run.Get<exports::GetHelpFileNameFn>("GetHelpFileName")(); });
  run.Stage("GetDependencies", [&] { run.Get<exports::GetDependenciesFn>("GetDependencies")(); });
  for (const char* menu_export : {"GetActionMenu", "GetConditionMenu", "GetExpressionMenu"}) {
    run.Stage(menu_export, [&] {
      if (HMENU menu = run.Get<MenuFn>(menu_export)(run.Host(), nullptr, nullptr))
        DestroyMenu(menu);
    });
  }

  std::vector<int> records;
  wchar_t text[kTextCapacity];
  for (const AceCalls& kind : kAceKinds) {
    const bool expression = std::strcmp(kind.noun, "expression") == 0;
    int code = 0;
    for (;; ++code) {
      const uint8_t* record = nullptr;
      run.Stage(CallName(kind.infos, code),
                [&] { record = run.Get<InfosFn>(kind.infos)(run.Host(), code); });
      if (record == nullptr || code >= INT16_MAX) break;
      run.Stage(CallName(kind.text, code),
                [&] { run.Get<StringFn>(kind.text)(run.Host(), code, text, kTextCapacity); });
      if (expression) {
        run.Stage(CallName("GetExpressionTitle", code), [&] {
          run.Get<exports::GetExpressionTitleFn>("GetExpressionTitle")(run.Host(), code, text,
                                                                       kTextCapacity);
        });
      }
      const int params = tw::ParamCountOfHostView(record);
      for (int i = 0; i < params; ++i) {
        run.Stage(CallName(kind.param_title, code, i), [&] {
          run.Get<TitleFn>(kind.param_title)(run.Host(), code, i, text, kTextCapacity);
        });
      }
    }
    records.push_back(code);
  }

  // A new object: the editor learns the edit-data size, the first property request
  // writes the defaults, the sheet reads every value; then the object runs once.
  unsigned char infos[kRunInfosBytes] = {};
  run.Stage("GetRunObjectInfos",
            [&] { run.Get<exports::GetRunObjectInfosFn>("GetRunObjectInfos")(run.Host(), infos); });
  const uint16_t edit_size = tw::At<uint16_t>(infos, tw::kRiEditDataSize);
  void* edit_data =
      NewEditData(edit_size < sizeof(tw::EDITDATA) ? sizeof(tw::EDITDATA) : edit_size);
  const tw::PropData* definitions = nullptr;
  run.Stage("GetProperties", [&] {
    run.Services().calls.clear();
    run.Services().resized = nullptr;
    run.Get<exports::GetPropertiesFn>("GetProperties")(run.Host(), edit_data, 0);
    for (const GeneralCall& c : run.Services().calls) {
      if (c.code == tw::kGpSetProperties) definitions = reinterpret_cast<const tw::PropData*>(c.a);
    }
    // The block moves when the defaults are written.
    if (run.Services().resized != nullptr) edit_data = run.Services().resized;
  });
  for (const tw::PropData* d = definitions; d != nullptr; ++d) {
    const int32_t id = d->ID;
    if (id == 0) break;
    char at[16];
    std::snprintf(at, sizeof at, "(0x%X)", static_cast<unsigned>(id));
    run.Stage(std::string("GetPropValue") + at, [&] {
      if (void* value =
              run.Get<exports::GetPropValueFn>("GetPropValue")(run.Host(), edit_data, id)) {
        auto* object = static_cast<tw::Prop*>(value);
        object->operations->Dispose(object);
      }
    });
    run.Stage(std::string("GetPropCheck") + at,
              [&] { run.Get<exports::GetPropCheckFn>("GetPropCheck")(run.Host(), edit_data, id); });
  }

  uint32_t block_size = 0;
  run.Stage("GetRunObjectDataSize", [&] {
    block_size =
        run.Get<exports::GetRunObjectDataSizeFn>("GetRunObjectDataSize")(nullptr, edit_data);
  });
  std::string block(block_size > tw::kRunBlockSize ? block_size : tw::kRunBlockSize, '\0');
  alignas(8) unsigned char header[kRunHeaderBytes] = {};
  tw::WriteAt<void*>(block.data(), tw::kRbRunHeader, header);
  run.Stage("CreateRunObject", [&] {
    if (run.Get<exports::CreateRunObjectFn>("CreateRunObject")(block.data(), edit_data, nullptr) ==
        0) {
      run.Get<exports::DestroyRunObjectFn>("DestroyRunObject")(block.data(), 0);
    }
  });
  FreeEditData(edit_data);
  return records;
}

// ---- Placing the messages ---------------------------------------------------------------

// A message the library may show for the document, with what it is about. The
// library's messages come in document order, so each shown message is matched with
// the next expected one of the same text.
struct Expected {
  std::string caption;  // empty: any caption
  std::string text;
  std::string where;
};

std::string Quote(const char* text) { return std::string("\"") + text + "\""; }

// The text of a message of the library's catalogue, completed with `arg` and cut
// where the library cuts it.
std::string TextOf(const tw::Message& m, const char* arg = nullptr) {
  std::string text = m.text;
  if (arg != nullptr) {
    const int n = std::snprintf(nullptr, 0, m.text, arg);
    text.assign(static_cast<size_t>(n > 0 ? n : 0), '\0');
    std::snprintf(text.data(), text.size() + 1, m.text, arg);
  }
  if (m.limit != 0 && text.size() > m.limit - 1) text.resize(m.limit - 1);
  return text;
}

// Expected message `m`; with `any_caption`, a finding whose caption is not compared
// (it matches a message of any caption).
Expected Expect(const tw::Message& m, const std::string& text, std::string where,
                bool any_caption = false) {
  return {any_caption ? std::string() : std::string(m.caption), text, std::move(where)};
}

std::string AceName(const AceCalls& kind, const doc::Value& list, int64_t k) {
  std::string out = std::string(kind.noun) + " " + std::to_string(k);
  const char* title = doc::Text(doc::Member(doc::Element(list, k), "Title"));
  if (*title != '\0') out += " (" + Quote(title) + ")";
  return out;
}

std::string PropertyName(const doc::Value& properties, uint32_t p) {
  const doc::Value& element = doc::Element(properties, p);
  std::string out = "property " + std::to_string(p);
  const char* title = doc::Text(doc::Member(element, "Title"));
  out += " (";
  if (*title != '\0') out += Quote(title) + ", ";
  out += "type " + Quote(doc::Text(doc::Member(element, "Type"))) + ")";
  return out;
}

// The "About" texts still holding an unedited template's words, by the library's rule.
std::string TemplateTexts(const doc::Value& about) {
  std::string found;
  for (const char* key : tw::TemplateTextKeys(about))
    found += (found.empty() ? "" : ", ") + Quote(key);
  return found.empty() ? std::string("a text is still the template's")
                       : found + " still the template's";
}

void ExpectConstruction(const doc::Value& language, const std::string& language_name,
                        const std::vector<int>& records, std::vector<Expected>* out) {
  out->push_back({"", TextOf(msg::kNoLanguageObject),
                  "the document's root: no member is a language object (an object whose "
                  "\"About\" has a \"Name\" text)"});
  for (size_t kind_index = 0; kind_index < 3; ++kind_index) {
    const AceCalls& kind = kAceKinds[kind_index];
    const doc::Value& list = doc::Member(language, kind.list_key);
    const int64_t count = doc::Count(list);
    const int64_t made = kind_index < records.size() ? records[kind_index] : 0;
    for (int64_t k = 0; k < count && k < made; ++k) {
      const doc::Value& entry = doc::Element(list, k);
      // The type names the library's vocabularies do not know, each read as the ACE
      // table reads it.
      const char* returns = doc::Text(doc::Member(entry, "Returns"));
      if (kind_index == 2 && !tw::LookUpExpressionReturnType(returns).known) {
        out->push_back(Expect(msg::kUnknownReturnType, TextOf(msg::kUnknownReturnType, returns),
                              AceName(kind, list, k) + ", its \"Returns\""));
      }
      const doc::Value& params = doc::Member(entry, "Parameters");
      for (uint32_t i = 0; i < doc::Count(params); ++i) {
        const doc::Value& pair = doc::Element(params, i);
        const char* type = doc::Text(doc::Element(pair, 0));
        const tw::AceTypeCode code = kind_index == 2 ? tw::LookUpExpressionParameterType(type)
                                                     : tw::LookUpParameterType(type);
        if (code.known) continue;
        std::string where = AceName(kind, list, k) + ", parameter " + std::to_string(i);
        if (*doc::Text(doc::Element(pair, 1)) != '\0')
          where += " (" + Quote(doc::Text(doc::Element(pair, 1))) + ")";
        out->push_back(
            Expect(msg::kUnknownParameterType, TextOf(msg::kUnknownParameterType, type), where));
      }
    }
    // The first element that fails stops the list: every later one repeats its message.
    if (made < count) {
      const bool not_object =
          tw::FaultOfAceEntry(doc::Element(list, made)) == tw::AceEntryFault::kNotObject;
      const tw::Message& shown = not_object ? kind.not_object : kind.too_many;
      const std::string why =
          not_object ? ": not an object"
                     : ": more than " + std::to_string(tw::kMaxAceParameters) + " \"Parameters\"";
      for (int64_t k = made; k < count; ++k) {
        std::string where = AceName(kind, list, made) + why;
        if (k > made) {
          where += " (shown again in place of " + std::string(kind.noun) + " " + std::to_string(k) +
                   ", which gets no record either)";
        } else if (made + 1 < count) {
          where += "; the " + std::string(kind.noun) + "s after it get no record";
        }
        out->push_back(Expect(shown, TextOf(shown), where));
      }
    }
  }

  const doc::Value& properties = doc::Member(language, "Properties");
  const uint32_t n = doc::IsArray(properties) ? doc::Count(properties) : 0;
  for (uint32_t p = 0; p < n; ++p) {
    const doc::Value& element = doc::Element(properties, p);
    const char* type = doc::Text(doc::Member(element, "Type"));
    const std::string where = PropertyName(properties, p);
    // The definitions classify the type by the library's own rule.
    switch (const int t = tw::ReadPropertyType(type).definition) {
      case tw::kTypeRefused:
        out->push_back({"", TextOf(msg::kRefusedPropertyType, type),
                        where + ": a type beginning with \"!\" is not offered"});
        break;
      case tw::kTypeCustom:
        out->push_back({"", TextOf(msg::kCustomProperty),
                        where + ": a custom property, which has no support"});
        break;
      case tw::kTypeUnrecognised:
        out->push_back({"", TextOf(msg::kUnrecognisedPropertyType, type),
                        where + ": the property gets no definition"});
        break;
      default:
        // Only a combo box that the library finds no item in is reported.
        if (t == tw::kTypeComboBox && tw::ComboItemCount(element) == 0) {
          out->push_back({"", TextOf(msg::kComboWithoutItems), where + ": no \"Items\""});
        }
        break;
    }
  }

  out->push_back({"", TextOf(msg::kTemplateUnedited),
                  "\"About\" of the language object " + Quote(language_name.c_str()) + ": " +
                      TemplateTexts(doc::Member(language, "About"))});
}

// What each fault of a default value says of the "DefaultState".
struct DefaultFaultReason {
  const tw::Message* fault;
  const char* reason;
};
constexpr DefaultFaultReason kDefaultFaultReasons[] = {
    {&msg::kNoDefaultText, ": not a text"},
    {&msg::kNoDefaultNumber, ": not a whole number"},
    {&msg::kNoDefaultComboText, ": not a text"},
    {&msg::kDefaultNotAnItem, ": not one of its \"Items\""},
    {&msg::kNoDefaultCheck, ": not true or false"},
};

// The size computation (GetRunObjectInfos) and the defaults (GetProperties), by the
// library's own table of property types.
void ExpectPropertyDefaults(const doc::Value& language, std::vector<Expected>* out) {
  const doc::Value& properties = doc::Member(language, "Properties");
  const uint32_t n = doc::IsArray(properties) ? doc::Count(properties) : 0;
  for (uint32_t p = 0; p < n; ++p) {
    const doc::Value& element = doc::Element(properties, p);
    if (tw::ReadElementType(element).sized) continue;
    const char* type = doc::Text(doc::Member(element, "Type"));
    out->push_back(
        Expect(msg::kTypeWithoutLayout, TextOf(msg::kTypeWithoutLayout, type),
               PropertyName(properties, p) + ": the edit data has no layout for this type"));
  }
  out->push_back({"", TextOf(msg::kDefaultSizesTooLarge),
                  "the \"DefaultState\" texts of the properties: together more than 65535 bytes"});
  for (uint32_t p = 0; p < n; ++p) {
    const doc::Value& element = doc::Element(properties, p);
    const tw::Message* fault = tw::DefaultOfElement(element).fault;
    if (fault == nullptr) continue;
    std::string where = PropertyName(properties, p) + ", its \"DefaultState\"";
    for (const DefaultFaultReason& r : kDefaultFaultReasons) {
      if (r.fault == fault) where += r.reason;
    }
    out->push_back({"", TextOf(*fault), where});
  }
}

// The line and column (both from 1) and the byte offset of a byte offset in the file.
std::string FilePlace(const std::string& bytes, size_t offset) {
  return PlaceText(bytes, offset) + " (byte offset " + std::to_string(offset) + ")";
}

// The text of line `number` (from 1) of the file, shortened for a one-line report.
std::string LineText(const std::string& bytes, size_t start) {
  size_t end = bytes.find('\n', start);
  const std::string raw =
      bytes.substr(start, end == std::string::npos ? std::string::npos : end - start);
  // Shown as the editor would read it: a byte that is not UTF-8 as the replacement
  // character, a zero byte or another control character left out.
  std::string text;
  for (size_t i = 0; i < raw.size();) {
    const size_t length = Utf8SequenceAt(raw, i);
    if (length == 0) {
      text += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    if (length > 1 || static_cast<unsigned char>(raw[i]) >= 0x20 || raw[i] == '\t')
      text.append(raw, i, length);
    i += length;
  }
  while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t'))
    text.pop_back();
  const size_t first = text.find_first_not_of(" \t");
  text = first == std::string::npos ? std::string() : text.substr(first);
  if (text.size() > 72) text = text.substr(0, 69) + "...";
  return text;
}

// The byte json-parser stopped at, on line `line`: its message names the line (comment
// removal keeps every line where it was) but its column is always 0. The document cut
// short after a byte of that line parses with the very same message once the cut
// takes in the byte the parse fails on (the parse never reads further), and with
// another message (the text ends too soon) before it: the first such cut is found by
// halving, a few parses however long the line. npos when no cut gives the message.
size_t ParseErrorOffset(const std::string& bytes, size_t line) {
  std::string whole;
  std::unique_ptr<json_value, void (*)(json_value*)> root(
      tw::ParseDescription(bytes.data(), bytes.size(), &whole), tw::FreeDescription);
  if (root != nullptr) return std::string::npos;
  const size_t start = LineStart(bytes, line);
  if (start == std::string::npos) return std::string::npos;
  size_t end = bytes.find('\n', start);
  end = end == std::string::npos ? bytes.size() : end + 1;
  auto same_message = [&](size_t cut) {
    std::string error;
    std::unique_ptr<json_value, void (*)(json_value*)> part(
        tw::ParseDescription(bytes.data(), cut, &error), tw::FreeDescription);
    return part == nullptr && error == whole;
  };
  if (end <= start || !same_message(end)) return std::string::npos;
  size_t low = start + 1, high = end;  // the first cut with the message lies in [low, high]
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    if (same_message(middle))
      high = middle;
    else
      low = middle + 1;
  }
  return low - 1;
}

// Where a load error points. Comment errors give the byte offset in the file;
// json-parser gives the line, and the column is found as ParseErrorOffset says.
std::string LoadErrorPlace(const std::string& text, const std::string& bytes) {
  long line = 0, offset = 0, column = 0;
  if (std::sscanf(text.c_str(), "Line %ld, char %ld:", &line, &offset) == 2) {
    return FilePlace(bytes, static_cast<size_t>(offset));
  }
  const size_t at = text.find("(at ");
  if ((std::sscanf(text.c_str(), "%ld:%ld:", &line, &column) == 2 ||
       (at != std::string::npos &&
        std::sscanf(text.c_str() + at, "(at %ld:%ld)", &line, &column) == 2)) &&
      line > 0) {
    const size_t start = LineStart(bytes, static_cast<size_t>(line));
    if (start == std::string::npos) return "line " + std::to_string(line);
    const size_t stop = ParseErrorOffset(bytes, static_cast<size_t>(line));
    const std::string shown = LineText(bytes, start);
    if (stop == std::string::npos && bytes.find('\n', start) == std::string::npos) {
      return FilePlace(bytes, bytes.size()) + ", the end of the file";
    }
    if (stop == std::string::npos) {
      return "line " + std::to_string(line) + " (json-parser names no column)" +
             (shown.empty() ? std::string() : ": " + shown);
    }
    return FilePlace(bytes, stop) + (shown.empty() ? std::string() : ": " + shown);
  }
  return "the document";
}

// The language object the library reads: a Mosskit.ini choice, else the first root
// member that is an object with an "About" "Name" text, else the last member.
const doc::Value& LanguageOf(const doc::Value& root, const std::string& wanted,
                             CheckResult& result) {
  const uint32_t n = doc::IsObject(root) ? doc::Count(root) : 0;
  auto name_of = [&](const doc::Value& chosen) -> std::string {
    for (uint32_t i = 0; i < n; ++i) {
      if (&doc::MemberValue(root, i) == &chosen) return doc::MemberName(root, i);
    }
    return std::string();
  };
  // The library's own reading of a "Languages=" list, as Mosskit.ini gives it.
  if (!wanted.empty()) {
    const std::string settings = "Languages=" + wanted + "\r\n";
    bool list_found = false;
    if (const doc::Value* chosen =
            tw::PickLanguageFromSettings(settings.data(), settings.size(), root, &list_found)) {
      result.language = name_of(*chosen);
      result.language_reason = "named by --language";
      return *chosen;
    }
  }
  // Otherwise the library's default language.
  const doc::Value& fallback = tw::DefaultLanguageOf(root);
  if (doc::IsObject(fallback)) {
    result.language = name_of(fallback);
    result.language_reason = doc::IsString(doc::Member(doc::Member(fallback, "About"), "Name"))
                                 ? "the first language object with an \"About\" \"Name\""
                                 : "no member has an \"About\" \"Name\": the last member";
  }
  if (!wanted.empty()) {
    result.notes.push_back(
        "No language object is named \"" + wanted +
        "\" in the document: the "
        "library reads " +
        (result.language.empty() ? std::string("none") : Quote(result.language.c_str())) +
        " instead.");
  }
  if (result.language.empty()) return doc::Empty();
  for (uint32_t i = 0; i < n; ++i) {
    if (result.language == doc::MemberName(root, i)) return doc::MemberValue(root, i);
  }
  return doc::Empty();
}

void Place(CheckResult& result, const std::string& bytes, const std::string& wanted,
           const std::vector<int>& records) {
  std::vector<Expected> expected;
  std::unique_ptr<json_value, void (*)(json_value*)> root(nullptr, tw::FreeDescription);
  if (result.loaded) {
    std::string error;
    root.reset(tw::ParseDescription(bytes.data(), bytes.size(), &error));
  }
  const doc::Value* language = &doc::Empty();
  if (root != nullptr) {
    language = &LanguageOf(*root, wanted, result);
    ExpectConstruction(*language, result.language, records, &expected);
    ExpectPropertyDefaults(*language, &expected);
    // The menus are built from the language the library reads.
    for (DocumentWarning& w : CheckMenus(*language, result.language, bytes)) {
      result.document_warnings.push_back(std::move(w));
    }
  }
  // A message of a property export: the sheet item it was called for, and the element
  // of "Properties" the library reads for that item's ID.
  auto property_item = [&](const std::string& stage) -> std::string {
    unsigned id = 0;
    if (std::sscanf(stage.c_str(), "GetPropValue(0x%x)", &id) != 1 &&
        std::sscanf(stage.c_str(), "GetPropCheck(0x%x)", &id) != 1) {
      return "";
    }
    char item[48];
    std::snprintf(item, sizeof item, "the property sheet's item 0x%X", id);
    const doc::Value& properties = doc::Member(*language, "Properties");
    const uint32_t position = tw::PositionFromPropertyID(static_cast<int32_t>(id));
    if (root == nullptr || position >= doc::Count(properties)) return item;
    return std::string(item) + ", read as " + PropertyName(properties, position);
  };
  size_t next = 0;
  for (Finding& f : result.findings) {
    if (!f.is_message) continue;
    const std::string text = Utf8(f.text), caption = Utf8(f.caption);
    if (caption.size() >= 21 &&
        caption.compare(caption.size() - 21, 21, " - Error parsing JSON") == 0) {
      f.where = LoadErrorPlace(text, bytes);
      continue;
    }
    for (size_t k = next; k < expected.size(); ++k) {
      if (expected[k].text == text &&
          (expected[k].caption.empty() || expected[k].caption == caption)) {
        f.where = expected[k].where;
        next = k + 1;
        break;
      }
    }
    if (f.where.empty()) f.where = property_item(f.stage);
    if (f.where.empty()) f.where = "not placed in the document";
  }
}

// The library reads the document as UTF-8 and says nothing of another encoding: a
// document in UTF-16 or UTF-32 does not parse, and one saved in a code page (Notepad's
// "ANSI", Windows-1252) loads, the editor then showing the replacement character
// U+FFFD for each byte that is not UTF-8.
void CheckEncoding(CheckResult& result, const std::string& bytes) {
  const EncodingFound found = FindEncoding(bytes);
  if (found.encoding == Encoding::kUtf8) return;
  if (found.encoding == Encoding::kNotUtf8) {
    char text[400];
    std::snprintf(
        text, sizeof text,
        "the byte 0x%02X is not UTF-8 (%u such byte%s in the file): the editor shows the "
        "replacement character U+FFFD (\xEF\xBF\xBD) in its place. The document was saved in "
        "another encoding (Windows-1252, Notepad's \"ANSI\", for instance): save it as UTF-8.",
        static_cast<unsigned char>(bytes[found.first_bad]), static_cast<unsigned>(found.bad_bytes),
        found.bad_bytes == 1 ? "" : "s");
    result.document_warnings.push_back({FilePlace(bytes, found.first_bad), text});
    return;
  }
  const std::string said =
      std::string("The document is in ") + EncodingName(found.encoding) +
      (found.byte_order_mark ? ", with a byte-order mark" : ", without a byte-order mark") +
      "; the library reads UTF-8 only. Save it as UTF-8 (in Notepad: Save As, "
      "Encoding \"UTF-8\").";
  for (Finding& f : result.findings) {
    if (f.is_message && !result.loaded) {
      f.advice = said;
      return;
    }
  }
  result.document_warnings.push_back({"the whole document", said});
}

}  // namespace

std::vector<const Finding*> CheckResult::Messages() const {
  std::vector<const Finding*> out;
  for (const Finding& f : findings) {
    if (f.is_message) out.push_back(&f);
  }
  return out;
}

CheckResult CheckDocument(const std::wstring& document, const std::wstring& language,
                          const std::wstring& library_source) {
  CheckResult result;
  std::string bytes;
  const DWORD attributes = GetFileAttributesW(document.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    result.failure = "is a folder, not a description document";
  } else if (!ReadBytes(document, &bytes)) {
    result.failure = "cannot be read (missing, or not readable)";
  }
  if (!result.failure.empty()) {
    result.verdict = kWouldNotLoad;
    return result;
  }

  // The document goes beside the private copy under the first name the library
  // looks for (this program runs as an English host), so no other file can win.
  // Each copy is written to its end (every byte, flushed, its size read back): a copy
  // cut short by a full disk would be checked in place of the user's document.
  TempFolder folder;
  std::string unwritten;
  if (!SaveFileChecked(folder / L"Tidewire.EN.json", bytes, &unwritten) ||
      (!language.empty() && !SaveFileChecked(folder / L"Mosskit.ini",
                                             "Languages=" + Utf8(language) + "\r\n", &unwritten))) {
    // Without its copy the library would read its embedded document instead.
    result.failure = "cannot be checked: no copy could be written to " + Utf8(folder.Path()) +
                     " (" + unwritten + ")";
    result.verdict = kWouldNotLoad;
    return result;
  }

  std::vector<int> records;
  {
    Library library(folder.Path(), L"Tidewire.mfx", library_source);
    Run run(library, result);
    int32_t status = -1;
    run.Stage("Initialize",
              [&] { status = run.Get<exports::InitializeFn>("Initialize")(run.Host(), 0); });
    result.loaded = status == 0;
    if (result.loaded) records = CallReaders(run);
  }
  Place(result, bytes, Utf8(language), records);
  CheckEncoding(result, bytes);

  for (const Finding& f : result.findings) {
    if (f.is_message || Utf8(f.text).find("Assertion failed") != std::string::npos)
      ++result.warnings;
  }
  result.warnings += static_cast<int>(result.notes.size() + result.document_warnings.size());
  result.verdict = !result.loaded        ? kWouldNotLoad
                   : result.warnings > 0 ? kLoadsWithWarnings
                                         : kClean;
  return result;
}

namespace {
void PrintIndented(FILE* out, const std::string& text, const char* indent) {
  std::fputs(indent, out);
  for (char c : text) {
    if (c == '\r') continue;
    std::fputc(c, out);
    if (c == '\n') std::fputs(indent, out);
  }
  std::fputc('\n', out);
}
}  // namespace

void PrintCheckResult(FILE* out, const std::wstring& document, const CheckResult& r, bool details) {
  std::fprintf(out, "Checking %s\n", Utf8(document).c_str());
  if (!r.failure.empty()) return;
  if (!r.language.empty()) {
    std::fprintf(out, "Language object: \"%s\" (%s)\n", r.language.c_str(),
                 r.language_reason.c_str());
  }
  const std::vector<const Finding*> messages = r.Messages();
  if (messages.empty())
    std::fprintf(out, "\nMessages the library shows: none\n");
  else
    std::fprintf(out, "\nMessages the library shows (%u, in order):\n",
                 static_cast<unsigned>(messages.size()));
  int n = 0;
  for (const Finding* f : messages) {
    std::fprintf(out, "%3d. %s (during %s)\n", ++n, f->where.c_str(), f->stage.c_str());
    std::string line = "[";
    line.append(Utf8(f->caption)).append("] ").append(Utf8(f->text));
    PrintIndented(out, line, "     ");
    if (!f->advice.empty()) PrintIndented(out, f->advice, "     ");
  }
  if (!r.notes.empty() || !r.document_warnings.empty()) {
    std::fprintf(out, "\nWarnings of the checker itself (%u):\n",
                 static_cast<unsigned>(r.notes.size() + r.document_warnings.size()));
  }
  for (const std::string& note : r.notes) std::fprintf(out, "  - %s\n", note.c_str());
  for (const DocumentWarning& w : r.document_warnings) {
    std::fprintf(out, "  - %s:\n", w.where.c_str());
    PrintIndented(out, w.text, "    ");
  }

  if (!details) return;
  std::vector<const Finding*> lines;
  for (const Finding& f : r.findings) {
    if (!f.is_message) lines.push_back(&f);
  }
  if (lines.empty())
    std::fprintf(out, "\nDebugger output: none\n");
  else
    std::fprintf(out, "\nDebugger output (%u lines, by the export that wrote them):\n",
                 static_cast<unsigned>(lines.size()));
  for (const Finding* f : lines) {
    std::string text = Utf8(f->text);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    std::fprintf(out, "  %-18s %s\n", (f->stage + ":").c_str(), text.c_str());
  }
}

int PrintVerdict(FILE* out, const std::wstring& document, const CheckResult& r,
                 const ParityResult* parity, const std::wstring& reference) {
  std::fprintf(out, "\n");
  if (!r.failure.empty()) {
    std::fprintf(out, "Verdict: not checked: %s %s.\n", Utf8(document).c_str(), r.failure.c_str());
    return kWouldNotLoad;
  }
  std::string load;
  if (r.verdict == kWouldNotLoad) {
    load = "would not load: Initialize fails, so the host cannot use the object";
  } else if (r.verdict == kLoadsWithWarnings) {
    load = "loads with warnings: " + std::to_string(r.warnings) + " to fix";
  } else {
    load = "clean: loads without a message";
  }
  // The load, said of the document beside a verdict on the comparison.
  const std::string itself = r.verdict == kLoadsWithWarnings
                                 ? "loads with warnings (" + std::to_string(r.warnings) + " to fix)"
                                 : std::string("loads without a message");
  if (parity == nullptr) {
    std::fprintf(out, "Verdict: %s.\n", load.c_str());
    return r.verdict;
  }
  if (r.verdict == kWouldNotLoad) {
    std::fprintf(out, "Verdict: %s; the structure was not compared.\n", load.c_str());
    return kWouldNotLoad;
  }
  if (parity->reference_fault) {
    std::fprintf(out,
                 "Verdict: the reference cannot be used (%s): the structure was not compared; the "
                 "document itself %s.\n",
                 parity->failure.c_str(), itself.c_str());
    return 5;
  }
  if (!parity->failure.empty()) {
    std::fprintf(out, "Verdict: %s; the structure was not compared (%s).\n", load.c_str(),
                 parity->failure.c_str());
    return r.verdict;
  }
  if (!parity->differences.empty()) {
    std::fprintf(out,
                 "Verdict: the structure differs from the reference's in %zu place%s; the document "
                 "itself %s.\n",
                 parity->differences.size(), parity->differences.size() == 1 ? "" : "s",
                 itself.c_str());
    return 3;
  }
  std::fprintf(out, "Verdict: %s; the structure is the reference's.\n", load.c_str());
  return r.verdict;
}

}  // namespace standin
