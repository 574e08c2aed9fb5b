#include "properties/sheet.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <string>

#include "document/document.h"
#include "host/at.h"
#include "host/messages.h"
#include "host/platform.h"
#include "properties/definitions.h"
#include "document/property_types.h"
#include "properties/storage.h"
#include "text/encodings_for_properties.h"

namespace tw {

namespace {

// How the host's value objects lay out their value: a word after the table, then an
// address (or the first byte of an 8-byte value).
struct HostValue {
  const void* operations;
  uint32_t word;
  const void* address;
};
constexpr size_t kWordOffset = offsetof(HostValue, word);
constexpr size_t kAddressOffset = offsetof(HostValue, address);
#if defined(__i386__)
static_assert(kWordOffset == 4 && kAddressOffset == 8);
#endif

const void* AddressIn(const void* object) { return At<const void*>(object, kAddressOffset); }

std::u16string WideAt(const void* address) {
  const auto* text = static_cast<const char16_t*>(address);
  return text ? std::u16string(text) : std::u16string();
}

// The zero is part of the string's size, so "ab" is stored as 3 bytes, the form a text slot has.
std::string Utf8WithZero(std::string text) {
  text.push_back('\0');
  return text;
}

// A new value object for the host, or std::bad_alloc: a null value would show the
// property as empty without saying why.
template <typename Value>
Prop* Made(Value* value) {
  if (value == nullptr) throw std::bad_alloc();
  return reinterpret_cast<Prop*>(value);
}
}  // namespace

bool IsValidPosition(const doc::Value& properties, uint32_t position) {
  return !doc::IsNull(properties) && position < PropertyCount(properties);
}

Prop* GetProperty(const doc::Value& properties, void* edit_data, uint32_t position) {
  if (StateOfPropertyArea(edit_data) == AreaState::kUnwritten) {
    ShowPrematureCallMessage();
    return nullptr;
  }
  const doc::Value& element = doc::Element(properties, position);
  const PropertyType* t = ReadElementType(element).type;
  const SheetValue shown = t != nullptr ? t->sheet : SheetValue::kUnknown;
  if (shown == SheetValue::kDefaultText) {
    return Made(NewPropWStr(ConvertUtf8ToText(doc::Text(doc::Member(element, "DefaultState")))));
  }
  if (shown == SheetValue::kNone) return nullptr;
  if (shown == SheetValue::kUnknown) {
    Show(messages::kSheetUnknownType);
    return nullptr;
  }
  const bool text = shown == SheetValue::kStoredText;

  uint32_t count = 0;
  const uint8_t* slot =
      LocatePropertyValue(properties, edit_data, static_cast<int32_t>(position), &count);
  if (slot == nullptr) return nullptr;
  if (text) {
    const void* zero = std::memchr(slot, 0, count);
    const size_t length = zero ? static_cast<const uint8_t*>(zero) - slot : count;
    return Made(
        NewPropWStr(ConvertUtf8ToText(std::string(reinterpret_cast<const char*>(slot), length))));
  }
  return Made(NewPropUInt(At<uint32_t>(slot, 0)));
}

void SetPropertyValue(const doc::Value& properties, const HostServices* host, void*& edit_data,
                      int32_t id, const void* value) {
  if (value == nullptr) return;
  const uint32_t tag = ClassTagOfObject(value);
  const uint32_t position = PositionFromPropertyID(id);
  if (!IsValidPosition(properties, position)) return;

  const auto* object = static_cast<const char*>(value);
  std::string bytes;
  switch (tag) {
    case kTagSTRW: bytes = Utf8WithZero(ConvertWideToUtf8(WideAt(AddressIn(value)))); break;
    case kTagSTRA: {
      const char* ansi = static_cast<const char*>(AddressIn(value));
      bytes = Utf8WithZero(ConvertAnsiToUtf8(ansi ? std::string(ansi) : std::string()));
      break;
    }
    case kTagDATA:
      if (ReadElementType(doc::Element(properties, position)).storage != ValueStorage::kText) {
        Show(messages::kTextValueForOtherType);
        return;
      }
      bytes = Utf8WithZero(ConvertTextToUtf8(WideAt(AddressIn(value))));
      break;
    case kTagINT:
    case kTagDWRD:
    case kTagFLOT: bytes.assign(object + kWordOffset, 4); break;
    case kTagINT2:
    case kTagDBLE: bytes.assign(object + kAddressOffset, 8); break;
    case kTagSIZE: bytes.assign(object + kWordOffset, 8); break;
    default: Show(messages::kCustomPropertyValue); return;
  }
  RewritePropertyValue(properties, host, edit_data, static_cast<int32_t>(position), bytes.data(),
                       static_cast<uint32_t>(bytes.size()));
}

}  // namespace tw
