#include "property_changes.h"

#include <algorithm>

#include "capture.h"
#include "edit_data.h"

#include "exports/export_signatures.h"
#include "document/property_types.h"
#include "properties/prop_data.h"

namespace exports = tw::exports;

namespace standin {
namespace {

using tw::FirstPropertyID;
using tw::kTypeCodeBase;

// More than any document holds; the count below stops at the first position refused.
constexpr uint32_t kMostProperties = 1u << 16;

// The library's type for a definition's type code (kTypeCodeBase + its type number), or null
// for a custom property or a folder end, which store no value.
const tw::PropertyType* TypeOfCode(int32_t code) {
  if (code < kTypeCodeBase || code - kTypeCodeBase >= tw::kPropertyTypeCount) return nullptr;
  // The layout reads a "Type" by its name: the same rule the defaults are written by.
  return tw::ReadPropertyType(tw::kPropertyTypes[code - kTypeCodeBase].name).type;
}

std::string Describe(const tw::PropertyType* type) {
  return type != nullptr ? std::string("\"") + type->name + "\""
                         : std::string("a custom property or folder end");
}

template <uint32_t Tag>
uint32_t TW_THISCALL AnswerTag(tw::Prop*) {
  return Tag;
}

}  // namespace

HostValue::HostValue(const std::wstring& text) : is_text_(true) {
  operations_.ClassTag = &AnswerTag<tw::kTagSTRW>;
  text_.operations = &operations_;
  text_.Text = const_cast<char16_t*>(reinterpret_cast<const char16_t*>(text.c_str()));
}

HostValue::HostValue(uint32_t number) : is_text_(false) {
  operations_.ClassTag = &AnswerTag<tw::kTagDWRD>;
  number_.operations = &operations_;
  number_.Value = number;
}

void* HostValue::Get() {
  return is_text_ ? static_cast<void*>(&text_) : static_cast<void*>(&number_);
}

bool ReadWholeNumber(const std::string& text, bool* negative, uint64_t* magnitude) {
  size_t k = 0;
  *negative = !text.empty() && text[0] == '-';
  if (*negative) ++k;
  unsigned base = 10;
  if (text.size() > k + 1 && text[k] == '0' && (text[k + 1] == 'x' || text[k + 1] == 'X')) {
    base = 16;
    k += 2;
  }
  if (k >= text.size()) return false;
  // Past 2^40 the number is out of every range here: it stops growing there.
  constexpr uint64_t kBeyond = uint64_t{1} << 40;
  uint64_t value = 0;
  for (; k < text.size(); ++k) {
    const char c = text[k];
    unsigned digit;
    if (c >= '0' && c <= '9')
      digit = static_cast<unsigned>(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f')
      digit = static_cast<unsigned>(c - 'a' + 10);
    else if (base == 16 && c >= 'A' && c <= 'F')
      digit = static_cast<unsigned>(c - 'A' + 10);
    else
      return false;
    value = std::min(kBeyond, value * base + digit);
  }
  *magnitude = value;
  return true;
}

ObjectProperties::ObjectProperties(const Library& library, HostServicesBlock& host,
                                   const void* block, const void* definitions) {
  // The library takes a check bit for exactly the positions its document has: set each
  // in turn in a copy of the block and read it back, up to the first it refuses.
  const size_t size = EditDataSize(block);
  void* copy = NewEditData(size);
  std::copy_n(static_cast<const char*>(block), size, static_cast<char*>(copy));
  const size_t messages = Messages().size(), lines = DebugOutput().size();
  const auto set = library.Get<exports::SetPropCheckFn>("SetPropCheck");
  const auto get = library.Get<exports::GetPropCheckFn>("GetPropCheck");
  while (count_ < kMostProperties) {
    const int32_t id = FirstPropertyID + static_cast<int32_t>(count_);
    set(host.Get(), copy, id, 1);
    if (get(host.Get(), copy, id) == 0) break;
    ++count_;
  }
  FreeEditData(copy);
  // The probe is no part of what the library showed the user.
  Messages().resize(std::min(messages, Messages().size()));
  DebugOutput().resize(std::min(lines, DebugOutput().size()));

  slots_.resize(count_);
  // The definitions end with a record whose ID is 0.
  for (auto* d = static_cast<const tw::PropData*>(definitions); d != nullptr && d->ID != 0; ++d) {
    const int64_t position = int64_t{d->ID} - FirstPropertyID;
    if (position >= 0 && position < count_)
      slots_[static_cast<size_t>(position)] = {true, d->TypeCode};
  }
}

std::string ObjectProperties::Refusal(int64_t position, ValueKind kind, const std::string& value,
                                      uint32_t* number) const {
  if (position < 0 || position >= count_) {
    return "the object has no property " + std::to_string(position) +
           (count_ == 0 ? std::string(" (it has none)")
                        : " (it has " + std::to_string(count_) + ": 0 to " +
                              std::to_string(count_ - 1) + ")");
  }
  if (kind == ValueKind::kCheck) {
    // Every property has its check bit in the edit data, whatever its type.
    if (value == "on" || value == "off") return {};
    return "a check takes on or off, not \"" + value + "\"";
  }
  const Slot& slot = slots_[static_cast<size_t>(position)];
  const tw::PropertyType* type = slot.defined ? TypeOfCode(slot.type_code) : nullptr;
  const tw::ValueStorage storage = type != nullptr ? type->storage : tw::ValueStorage::kEmptySlot;
  const std::string which = "property " + std::to_string(position) + " (" + Describe(type) + ")";
  const char* takes = storage == tw::ValueStorage::kText ? "a text"
                      : storage == tw::ValueStorage::kFourBytes
                          ? "a number"
                          : "no value, only a check on or off";
  if (kind == ValueKind::kText) {
    if (storage == tw::ValueStorage::kText) return {};
    return which + " takes " + takes + ", not a text";
  }
  if (storage != tw::ValueStorage::kFourBytes) return which + " takes " + takes + ", not a number";
  bool negative = false;
  uint64_t magnitude = 0;
  if (!ReadWholeNumber(value, &negative, &magnitude))
    return "\"" + value + "\" is not a whole number";
  // A combo box stores the item's position; a number box a 32-bit number, which its
  // defaults may give as negative (its low 32 bits are stored).
  const bool selection = type->check == tw::DefaultCheck::kComboItem;
  const uint64_t most_negative = selection ? 0 : uint64_t{1} << 31;
  if (negative ? magnitude > most_negative : magnitude > 0xFFFFFFFFu) {
    return value + " is out of range: " + which + " takes " +
           (selection ? "an item's position, 0 to 4294967295"
                      : "a 32-bit number, -2147483648 to 4294967295");
  }
  *number = static_cast<uint32_t>(negative ? 0u - magnitude : magnitude);
  return {};
}

}  // namespace standin
