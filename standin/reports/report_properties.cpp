// The property sheet as the editor shows it: every definition with its type, options
// and value once the defaults are written, and the edit-data block behind it.
//   set-property <ID or position> <value>   changes one value and shows the block change
// A value is a text, "#<number>" for a number, or "check:on" / "check:off".
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "commands.h"
#include "host/at.h"
#include "exports/export_signatures.h"
#include "document/property_types.h"
#include "properties/prop_data.h"
#include "properties/storage.h"
#include "properties/values.h"
#include "property_changes.h"

namespace exports = tw::exports;

namespace standin {
namespace {

using tw::At;

// The type code of a definition of the library's type number `type`.
constexpr int32_t CodeOf(int type) { return tw::kTypeCodeBase + type; }

// The name of a definition's type, from the library's own table of property types.
std::string TypeName(int32_t code) {
  if (code == tw::kFolderEndTypeCode) return "folder end";
  if (code >= tw::kTypeCodeBase && code - tw::kTypeCodeBase < tw::kPropertyTypeCount)
    return tw::kPropertyTypes[code - tw::kTypeCodeBase].name;
  if (code >= tw::kCustomTypeCodeBase && code < tw::kTypeCodeBase) return "custom";
  return "?";
}

std::vector<const char*> OptionList(uint32_t options) {
  static const std::pair<uint32_t, const char*> names[] = {
      {tw::kPropCheckbox, "check box"},
      {tw::kPropBold, "bold"},
      {tw::kPropHasCreateParam, "create parameter"},
      {tw::kPropRemovable, "removable"},
      {tw::kPropRenameable, "renameable"},
      {tw::kPropMoveable, "moveable"},
      {tw::kPropList, "list"},
      {tw::kPropSingleSelect, "single select"},
      {tw::kPropPassword, "password"},
      {tw::kPropLowerCase, "lower case"},
      {tw::kPropUpperCase, "upper case"}};
  std::vector<const char*> out;
  for (const auto& [bit, name] : names) {
    if (options & bit) out.push_back(name);
  }
  return out;
}

std::string OptionNames(uint32_t options) {
  std::string out;
  for (const char* name : OptionList(options)) out += std::string(out.empty() ? "" : ", ") + name;
  return out.empty() ? "none" : out;
}

std::string Wide(const wchar_t* text) { return text ? Utf8(text) : "(null)"; }

std::string Quoted(const wchar_t* text) {
  std::string out(1, '"');
  out.append(Wide(text)).push_back('"');
  return out;
}

// What a definition's create parameter holds, by type.
struct CreateParameter {
  enum Kind { kNone, kText, kMaxLength, kRange, kItems, kOther } kind = kNone;
  std::wstring text;
  uint32_t number = 0;  // max length, or the raw value
  int32_t range[2] = {};
  std::vector<std::wstring> items;
};

// The blocks of a range and of a list of items, as the host reads them. The library
// builds them with its definitions but names their layout in no header of its own.
constexpr size_t kRangeMinimumAt = 0, kRangeMaximumAt = 4;  // two 32-bit numbers
constexpr size_t kFirstItem = 1;  // entry 0 is the host's; the items end with null

CreateParameter ReadCreateParam(int32_t code, uintptr_t param) {
  CreateParameter c;
  if (code == CodeOf(tw::kTypeEditboxString)) {
    c.kind = CreateParameter::kMaxLength;
    c.number = static_cast<uint32_t>(param);
  } else if (param == 0) {
    c.kind = CreateParameter::kNone;
  } else if (code == CodeOf(tw::kTypeEditButton)) {
    c.kind = CreateParameter::kText;
    c.text = reinterpret_cast<const wchar_t*>(param);
  } else if (code == CodeOf(tw::kTypeEditboxNumber)) {
    c.kind = CreateParameter::kRange;
    c.range[0] = At<int32_t>(reinterpret_cast<void*>(param), kRangeMinimumAt);
    c.range[1] = At<int32_t>(reinterpret_cast<void*>(param), kRangeMaximumAt);
  } else if (code == CodeOf(tw::kTypeComboBox)) {
    c.kind = CreateParameter::kItems;
    auto items = reinterpret_cast<const wchar_t* const*>(param);
    for (size_t k = kFirstItem; items[k] != nullptr; ++k) c.items.push_back(items[k]);
  } else {
    c.kind = CreateParameter::kOther;
    c.number = static_cast<uint32_t>(param);
  }
  return c;
}

std::string CreateParamText(const CreateParameter& c) {
  char text[64];
  switch (c.kind) {
    case CreateParameter::kText: return Quoted(c.text.c_str());
    case CreateParameter::kMaxLength:
      std::snprintf(text, sizeof text, "max length %u", static_cast<unsigned>(c.number));
      return text;
    case CreateParameter::kRange:
      std::snprintf(text, sizeof text, "range %d to %d", c.range[0], c.range[1]);
      return text;
    case CreateParameter::kItems: {
      std::string out = "items";
      for (const std::wstring& item : c.items) out.append(" ").append(Quoted(item.c_str()));
      return out;
    }
    case CreateParameter::kOther:
      std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(c.number));
      return text;
    default: return "none";
  }
}

// The edit data a new object gets, with the defaults written by GetProperties.
struct Object {
  Session& session;
  void* block = nullptr;
  const tw::PropData* definitions = nullptr;

  explicit Object(Session& s) : session(s) {
    // A new object's block: the host's header and an unwritten Mosskit_BlockSize.
    block = NewEditData(sizeof(tw::EDITDATA));
    session.host.calls.clear();
    Following([&] {
      session.library.Get<exports::GetPropertiesFn>("GetProperties")(session.host.Get(), block, 0);
    });
    for (const GeneralCall& c : session.host.calls) {
      if (c.code == tw::kGpSetProperties) definitions = reinterpret_cast<const tw::PropData*>(c.a);
    }
  }
  ~Object() { FreeEditData(block); }

  // Runs `call` and follows the block when the host moved it.
  template <typename Call>
  void Following(Call call) {
    session.host.resized = nullptr;
    call();
    if (session.host.resized != nullptr) block = session.host.resized;
  }
};

void PrintBlock(const void* block) {
  const size_t size = EditDataSize(block);
  const auto* bytes = static_cast<const unsigned char*>(block);
  std::printf("Edit data: %u bytes, Mosskit_BlockSize %u\n", static_cast<unsigned>(size),
              size >= sizeof(tw::EDITDATA) ? At<uint32_t>(block, tw::kBlockSizeOffset) : 0u);
  for (size_t row = 0; row < size; row += 16) {
    std::printf("  %04X ", static_cast<unsigned>(row));
    for (size_t k = row; k < row + 16; ++k) {
      if (k < size)
        std::printf(" %02X", bytes[k]);
      else
        std::printf("   ");
    }
    std::printf("  ");
    for (size_t k = row; k < row + 16 && k < size; ++k) {
      std::printf("%c", bytes[k] >= 0x20 && bytes[k] < 0x7F ? bytes[k] : '.');
    }
    std::printf("\n");
  }
}

// A property's value as GetPropValue and GetPropCheck give it.
struct PropertyValue {
  enum Kind { kNone, kText, kNumber, kOtherClass } kind = kNone;
  std::wstring text;
  uint32_t number = 0;  // the number, or the class tag of another value
  bool has_check = false;
  bool checked = false;
};

PropertyValue ReadValue(Session& s, void* block, int32_t id, int32_t code, uint32_t options) {
  PropertyValue v;
  void* value = s.library.Get<exports::GetPropValueFn>("GetPropValue")(s.host.Get(), block, id);
  if (value != nullptr) {
    auto* object = static_cast<tw::Prop*>(value);
    const uint32_t tag = object->operations->ClassTag(object);
    if (tag == tw::kTagSTRW) {
      v.kind = PropertyValue::kText;
      const auto* text = reinterpret_cast<const wchar_t*>(static_cast<tw::Prop_WStr*>(value)->Text);
      v.text = text ? text : L"";
    } else if (tag == tw::kTagDWRD) {
      v.kind = PropertyValue::kNumber;
      v.number = static_cast<tw::Prop_UInt*>(value)->Value;
    } else {
      v.kind = PropertyValue::kOtherClass;
      v.number = tag;
    }
    object->operations->Dispose(object);
  }
  if ((options & tw::kPropCheckbox) || code == CodeOf(tw::kTypeCheckbox)) {
    v.has_check = true;
    v.checked =
        s.library.Get<exports::GetPropCheckFn>("GetPropCheck")(s.host.Get(), block, id) != 0;
  }
  return v;
}

std::string ValueText(const PropertyValue& v) {
  std::string out;
  if (v.kind == PropertyValue::kText)
    out = Quoted(v.text.c_str());
  else if (v.kind == PropertyValue::kNumber)
    out = std::to_string(v.number);
  else if (v.kind == PropertyValue::kOtherClass)
    out = "value of class " + std::to_string(v.number);
  if (v.has_check)
    out += std::string(out.empty() ? "" : ", ") + (v.checked ? "checked" : "unchecked");
  return out.empty() ? "(none)" : out;
}

std::string ValueOf(Session& s, void* block, int32_t id, int32_t code, uint32_t options) {
  return ValueText(ReadValue(s, block, id, code, options));
}

// One definition of the sheet, with the value a new object has.
struct SheetItem {
  int32_t id, code;
  uint32_t options;
  const wchar_t* title;
  const wchar_t* info;
  CreateParameter create;
  PropertyValue value;
};

std::vector<SheetItem> ReadSheet(Session& s, Object& object) {
  std::vector<SheetItem> items;
  for (const tw::PropData* d = object.definitions; d != nullptr && d->ID != 0; ++d) {
    SheetItem item{d->ID,
                   d->TypeCode,
                   d->Options,
                   reinterpret_cast<const wchar_t*>(d->Title),
                   reinterpret_cast<const wchar_t*>(d->Info),
                   {},
                   {}};
    if (item.code != tw::kFolderEndTypeCode) {
      item.create = ReadCreateParam(item.code, d->CreateParam);
      item.value = ReadValue(s, object.block, item.id, item.code, item.options);
    }
    items.push_back(item);
  }
  return items;
}

void PrintSheet(Session& s, Object& object) {
  if (object.definitions == nullptr) {
    std::printf("No property definitions were handed over.\n");
    return;
  }
  for (const SheetItem& p : ReadSheet(s, object)) {
    if (s.details) {
      std::printf("0x%05X  %s (type code %d)\n", static_cast<unsigned>(p.id),
                  TypeName(p.code).c_str(), p.code);
    } else {
      std::printf("0x%05X  %s\n", static_cast<unsigned>(p.id), TypeName(p.code).c_str());
    }
    if (p.code == tw::kFolderEndTypeCode) continue;
    std::printf("         title: %s\n", Wide(p.title).c_str());
    std::printf("         info: %s\n", Wide(p.info).c_str());
    if (s.details) {
      std::printf("         options: 0x%X (%s)\n", p.options, OptionNames(p.options).c_str());
      std::printf("         create parameter: %s\n", CreateParamText(p.create).c_str());
    } else if (p.create.kind == CreateParameter::kItems) {
      std::printf("         %s\n", CreateParamText(p.create).c_str());
    }
    std::printf("         value: %s\n", ValueText(p.value).c_str());
  }
}

void PrintProperties(Session& s) {
  Object object(s);
  PrintSheet(s, object);
  if (s.details) PrintBlock(object.block);
}

void JsonText(JsonWriter& out, const wchar_t* text) {
  if (text != nullptr)
    out.String(std::wstring(text));
  else
    out.Null();
}

void JsonCreateParam(JsonWriter& out, const CreateParameter& c) {
  switch (c.kind) {
    case CreateParameter::kText: out.String(c.text); break;
    case CreateParameter::kMaxLength:
      out.BeginObject();
      out.Member("max_length", c.number);
      out.EndObject();
      break;
    case CreateParameter::kRange:
      out.BeginObject();
      out.Member("minimum", c.range[0]);
      out.Member("maximum", c.range[1]);
      out.EndObject();
      break;
    case CreateParameter::kItems:
      out.BeginObject();
      out.Key("items").BeginArray();
      for (const std::wstring& item : c.items) out.String(item);
      out.EndArray();
      out.EndObject();
      break;
    case CreateParameter::kOther: out.Int(c.number); break;
    default: out.Null();
  }
}

void JsonProperties(Session& s, JsonWriter& out) {
  Object object(s);
  out.Key("properties").BeginArray();
  for (const SheetItem& p : ReadSheet(s, object)) {
    out.BeginObject();
    out.Member("id", p.id);
    out.Member("type_code", p.code);
    out.Member("type", TypeName(p.code));
    if (p.code != tw::kFolderEndTypeCode) {
      out.Key("title");
      JsonText(out, p.title);
      out.Key("info");
      JsonText(out, p.info);
      out.Member("options", p.options);
      out.Key("option_names").BeginArray();
      for (const char* name : OptionList(p.options)) out.String(name);
      out.EndArray();
      out.Key("create_parameter");
      JsonCreateParam(out, p.create);
      out.Key("default_value");
      if (p.value.kind == PropertyValue::kText)
        out.String(p.value.text);
      else if (p.value.kind == PropertyValue::kNumber)
        out.Int(p.value.number);
      else
        out.Null();
      out.Key("checked");
      if (p.value.has_check)
        out.Bool(p.value.checked);
      else
        out.Null();
    }
    out.EndObject();
  }
  out.EndArray();
  const size_t size = EditDataSize(object.block);
  out.Key("edit_data").BeginObject();
  out.Member("size", static_cast<unsigned>(size));
  out.Member("block_size",
             size >= sizeof(tw::EDITDATA) ? At<uint32_t>(object.block, tw::kBlockSizeOffset) : 0u);
  std::string hex;
  for (size_t k = 0; k < size; ++k) {
    char two[4];
    std::snprintf(two, sizeof two, "%s%02X", k ? " " : "",
                  static_cast<const unsigned char*>(object.block)[k]);
    hex += two;
  }
  out.Member("bytes", hex);
  out.EndObject();
}

// The property a set-property argument names: an ID (tw::FirstPropertyID, 0x80000, and
// up) or a position, decimal or 0x...; -1 for anything else.
int64_t PositionOf(const std::wstring& arg) {
  bool negative = false;
  uint64_t n = 0;
  if (!ReadWholeNumber(Utf8(arg), &negative, &n) || negative) return -1;
  constexpr uint64_t kFirstId = tw::FirstPropertyID;
  return n >= kFirstId ? static_cast<int64_t>(n - kFirstId) : static_cast<int64_t>(n);
}

int SetProperty(const std::vector<std::wstring>& args) {
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: %s set-property <ID or position> <value>\n", Program().name);
    return 2;
  }
  const int64_t position = PositionOf(args[0]);
  if (position < 0) {
    std::fprintf(stderr, "%s: set-property: %s is not a property ID or position\n", Program().name,
                 Utf8(args[0]).c_str());
    return 2;
  }
  const std::wstring& value = args[1];
  // "#NUMBER", "check:on" or "check:off", or else a text.
  ValueKind kind = ValueKind::kText;
  std::string given = Utf8(value);
  if (given.rfind("check:", 0) == 0) {
    kind = ValueKind::kCheck;
    given.erase(0, 6);
  } else if (given.rfind("#", 0) == 0) {
    kind = ValueKind::kNumber;
    given.erase(0, 1);
  }

  const std::wstring path = BuiltLibraryPath();
  const size_t sep = path.find_last_of(L"\\/");
  Library library(sep == std::wstring::npos ? std::wstring(L".") : path.substr(0, sep),
                  sep == std::wstring::npos ? path : path.substr(sep + 1), path);
  HostServicesBlock host;
  Session s{library, host};
  if (library.Get<exports::InitializeFn>("Initialize")(host.Get(), 0) != 0) {
    PrintCaptures(stdout);
    std::fprintf(stderr, "%s: Initialize failed\n", Program().name);
    return 1;
  }
  Object object(s);
  uint32_t number = 0;
  const std::string refusal = ObjectProperties(library, host, object.block, object.definitions)
                                  .Refusal(position, kind, given, &number);
  if (!refusal.empty()) {
    std::fprintf(stderr, "%s: set-property: %s; nothing changed\n", Program().name,
                 refusal.c_str());
    return 2;
  }
  const int32_t id = tw::FirstPropertyID + static_cast<int32_t>(position);
  ClearCaptures();
  std::printf("Before:\n");
  PrintBlock(object.block);

  host.calls.clear();
  if (kind == ValueKind::kCheck) {
    library.Get<exports::SetPropCheckFn>("SetPropCheck")(host.Get(), object.block, id,
                                                         given == "on");
  } else {
    HostValue number_value(number), text_value(value);
    HostValue& host_value = kind == ValueKind::kNumber ? number_value : text_value;
    object.Following([&] {
      library.Get<exports::SetPropValueFn>("SetPropValue")(host.Get(), object.block, id,
                                                           host_value.Get());
    });
    for (const GeneralCall& c : host.calls) {
      if (c.code == tw::kGpResizeEditData)
        std::printf("(the host resized the block to %u bytes)\n", static_cast<unsigned>(c.b));
    }
  }
  PrintCaptures(stdout);
  std::printf("After:\n");
  PrintBlock(object.block);
  std::printf("Value now: %s\n", ValueOf(s, object.block, id, 0, tw::kPropCheckbox).c_str());
  return 0;
}

RegisterSection g_properties_section({40, "Property sheet", PrintProperties, JsonProperties});
RegisterCommand g_set_property_command(
    {L"set-property",
     "set-property <ID or position> <text | #number | check:on | check:off>\n"
     "           (exit status 2, nothing changed, for a property the object does\n"
     "           not have or a value its type does not take)",
     SetProperty});

}  // namespace
}  // namespace standin
