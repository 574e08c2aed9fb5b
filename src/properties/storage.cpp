#include "properties/storage.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "document/document.h"
#include "host/at.h"
#include "host/host_services.h"
#include "host/messages.h"
#include "host/module.h"
#include "host/platform.h"
#include "properties/definitions.h"
#include "document/property_types.h"
#include "text/encodings_for_properties.h"

namespace tw {

namespace {

const char* TypeOf(const doc::Value& element) { return doc::Text(doc::Member(element, "Type")); }

ValueStorage StorageOf(const doc::Value& element) { return ReadElementType(element).storage; }

// Rounds up to whole bytes: 8 properties need 1, 9 need 2, none need 0. Widening to 64 bits first
// keeps the + 7 from wrapping.
uint64_t CheckBytes(uint32_t n) { return (uint64_t{n} + 7) / 8; }

struct Slot {
  enum Status {
    kFound,       // offset and count are valid
    kNoValue,     // the type has no slot
    kAbsent,      // the block ends before the slot
    kUnwritten,   // Mosskit_BlockSize is 0
    kDamaged,     // Mosskit_BlockSize cannot be the block's size
    kNotArray,    // "Properties" is not an array
    kOutOfRange,  // no such element
  } status;
  uint32_t offset = 0;
  uint32_t count = 0;
};

// Walks the value slots of the block up to property `position`, never past
// Mosskit_BlockSize.
Slot FindSlot(const doc::Value& properties, const void* edit_data, int32_t position) {
  if (!doc::IsArray(properties)) return {Slot::kNotArray};
  const uint32_t n = PropertyCount(properties);
  if (position < 0 || static_cast<uint32_t>(position) >= n) return {Slot::kOutOfRange};
  const ValueStorage target = StorageOf(doc::Element(properties, position));
  if (target == ValueStorage::kNoValue) return {Slot::kNoValue};
  switch (StateOfPropertyArea(edit_data)) {
    case AreaState::kUnwritten: return {Slot::kUnwritten};
    case AreaState::kDamaged: return {Slot::kDamaged};
    case AreaState::kWritten: break;
  }
  const uint32_t end = StoredBlockSize(edit_data);

  const auto* block = static_cast<const uint8_t*>(edit_data);
  uint64_t pos = kPropsOffset + CheckBytes(n);
  for (int32_t j = 0; j < position && pos < end; ++j) {
    switch (StorageOf(doc::Element(properties, j))) {
      case ValueStorage::kText: {
        const void* zero = std::memchr(block + pos, 0, end - pos);
        pos = zero ? static_cast<const uint8_t*>(zero) - block + 1 : end;
        break;
      }
      case ValueStorage::kFourBytes: pos += 4; break;
      default: break;
    }
  }

  Slot slot{Slot::kAbsent, static_cast<uint32_t>(pos), 0};
  switch (target) {
    case ValueStorage::kText:
      if (pos < end) {
        const void* zero = std::memchr(block + pos, 0, end - pos);
        slot.count = static_cast<uint32_t>(
            (zero ? static_cast<const uint8_t*>(zero) - block + 1 : end) - pos);
        slot.status = Slot::kFound;
      }
      break;
    case ValueStorage::kFourBytes:
      if (pos + 4 <= end) {
        slot.count = 4;
        slot.status = Slot::kFound;
      }
      break;
    default:
      if (pos <= end) slot.status = Slot::kFound;
      break;
  }
  return slot;
}

// The stored text of a found text slot, without its zero byte.
std::string SlotText(const void* edit_data, const Slot& slot) {
  const char* at = static_cast<const char*>(edit_data) + slot.offset;
  const void* zero = std::memchr(at, 0, slot.count);
  return std::string(at, zero ? static_cast<const char*>(zero) - at : slot.count);
}

}  // namespace

uint32_t StoredBlockSize(const void* edit_data) {
  return At<uint32_t>(edit_data, kBlockSizeOffset);
}

AreaState StateOfPropertyArea(const void* edit_data) {
  // The size field lies within these 24 bytes, so they must be readable before it is fetched.
  if (!Sys().readable(edit_data, kPropsOffset)) return AreaState::kDamaged;
  const uint32_t size = StoredBlockSize(edit_data);
  if (size == 0) return AreaState::kUnwritten;
  if (size < kPropsOffset || !Sys().readable(edit_data, size)) return AreaState::kDamaged;
  return AreaState::kWritten;
}

void ShowDamagedAreaMessage() { Show(messages::kDamagedPropertyArea); }

void ShowPrematureCallMessage() { Show(messages::kPropertiesBeforeDefaults); }

void* WriteDefaultProperties(const doc::Value& properties, const HostServices* host,
                             void* edit_data) {
  const uint32_t n = PropertyCount(properties);
  std::vector<uint8_t> area(CheckBytes(n), 0);
  std::vector<uint8_t> slots;

  for (uint32_t i = 0; i < n; ++i) {
    // The element's own type decides, by the rule the readers and the size computation
    // share, so that an element without a definition cannot shift the others.
    std::string bytes;
    const ElementDefault d = DefaultOfElement(doc::Element(properties, i), &bytes);
    if (d.fault != nullptr) Show(*d.fault);
    slots.insert(slots.end(), bytes.begin(), bytes.end());
    if (d.check) area[i / 8] = static_cast<uint8_t>(area[i / 8] | (1u << (i % 8)));
  }
  area.insert(area.end(), slots.begin(), slots.end());
  const uint32_t size = static_cast<uint32_t>(kPropsOffset + area.size());

  auto* block = reinterpret_cast<uint8_t*>(CallGeneral(
      host, edit_data, kGpResizeEditData, reinterpret_cast<uintptr_t>(edit_data), size, 0));
  if (block == nullptr) {
    Show(messages::kDefaultsNotWritten);
    return nullptr;
  }
  WriteAt<uint32_t>(block, kBlockSizeOffset, size);
  if (!area.empty()) std::memcpy(block + kPropsOffset, area.data(), area.size());
  return block;
}

uint8_t* LocatePropertyValue(const doc::Value& properties, void* edit_data, int32_t position,
                             uint32_t* count) {
  const Slot slot = FindSlot(properties, edit_data, position);
  if (slot.status == Slot::kNotArray || slot.status == Slot::kUnwritten) {
    ShowPrematureCallMessage();
    return nullptr;
  }
  if (slot.status != Slot::kFound) return nullptr;
  if (count != nullptr) *count = slot.count;
  return static_cast<uint8_t*>(edit_data) + slot.offset;
}

void RewritePropertyValue(const doc::Value& properties, const HostServices* host, void*& edit_data,
                          int32_t position, const void* bytes, uint32_t count) {
  const ValueStorage storage = StorageOf(doc::Element(properties, position));
  if (storage == ValueStorage::kNoValue) return;
  if (storage == ValueStorage::kEmptySlot) {
    Show(messages::kStoreUnknownType);
    return;
  }

  const auto* in = static_cast<const uint8_t*>(bytes);
  std::vector<uint8_t> value;
  if (storage == ValueStorage::kText) {
    // A text slot ends at its first zero byte: store the text up to it, and the zero.
    const void* zero = count ? std::memchr(in, 0, count) : nullptr;
    value.assign(in, in + (zero ? static_cast<const uint8_t*>(zero) - in : count));
    value.push_back(0);
  } else if (count != 4) {
    Show(messages::kValueDoesNotFitSlot, static_cast<unsigned>(count));
    return;
  } else {
    value.assign(in, in + 4);
  }

  uint32_t old_count = 0;
  uint8_t* slot = LocatePropertyValue(properties, edit_data, position, &old_count);
  if (slot == nullptr) {
    const AreaState state = StateOfPropertyArea(edit_data);
    if (state == AreaState::kDamaged) {
      ShowDamagedAreaMessage();
    } else if (state == AreaState::kWritten) {
      Show(messages::kValueBeyondArea);
    }
    return;
  }
  const uint64_t n = value.size();
  if (storage == ValueStorage::kFourBytes || n == old_count) {
    std::memcpy(slot, value.data(), n);
    return;
  }

  // Re-layout: everything before the slot, the new text, everything after it.
  auto* old_block = static_cast<uint8_t*>(edit_data);
  const uint32_t block_size = StoredBlockSize(edit_data);
  const uint32_t before = static_cast<uint32_t>(slot - old_block);
  const uint32_t after = block_size - old_count - before;
  const uint64_t total = uint64_t{block_size} - old_count + n;
  uint8_t* temp = total <= UINT32_MAX ? static_cast<uint8_t*>(std::malloc(total)) : nullptr;
  if (temp == nullptr) {
    Show(messages::kRewriteOutOfMemory);
    return;
  }
  std::memcpy(temp, old_block, before);
  std::memcpy(temp + before, value.data(), n);
  std::memcpy(temp + before + n, old_block + before + old_count, after);
  WriteAt<uint32_t>(temp, kBlockSizeOffset, static_cast<uint32_t>(total));

  auto* block = reinterpret_cast<uint8_t*>(CallGeneral(host, edit_data, kGpResizeEditData,
                                                       reinterpret_cast<uintptr_t>(edit_data),
                                                       static_cast<uintptr_t>(total), 0));
  if (block == nullptr) {
    Show(messages::kHostRefusedResize);
    std::free(temp);
    return;
  }
  std::memcpy(block + kHostHeaderSize, temp + kHostHeaderSize, total - kHostHeaderSize);
  std::free(temp);
  edit_data = block;
}

namespace {
// True when the check bit of `position` lies inside a written, undamaged area.
bool HoldsCheckBit(const void* edit_data, int32_t position) {
  if (position < 0 || StateOfPropertyArea(edit_data) != AreaState::kWritten) return false;
  // Position 9 needs the byte at 24 + 1 = 25, so the stored size must be at least 26.
  return kPropsOffset + uint64_t{static_cast<uint32_t>(position)} / 8 < StoredBlockSize(edit_data);
}
}  // namespace

bool SetPropertyCheckBit(void* edit_data, int32_t position, bool on) {
  if (!HoldsCheckBit(edit_data, position)) return false;
  const uint64_t at = kPropsOffset + static_cast<uint32_t>(position) / 8;
  uint8_t& byte = static_cast<uint8_t*>(edit_data)[at];
  const uint8_t bit = static_cast<uint8_t>(1u << (position % 8));
  // Position 10 gives the byte at 25 and the mask 4; the other bits of that byte are kept, as they
  // may belong to other properties.
  byte = static_cast<uint8_t>(on ? (byte | bit) : (byte & ~bit));
  return true;
}

bool GetPropertyCheckBit(const void* edit_data, int32_t position) {
  if (!HoldsCheckBit(edit_data, position)) return false;
  const uint64_t at = kPropsOffset + static_cast<uint32_t>(position) / 8;
  return (static_cast<const uint8_t*>(edit_data)[at] >> (position % 8)) & 1u;
}

std::u16string ReadPropertyText(const doc::Value& properties, const void* edit_data,
                                int32_t position) {
  if (position < 0 || static_cast<uint32_t>(position) >= PropertyCount(properties)) {
    return u"Property ID not found.";
  }
  const doc::Value& element = doc::Element(properties, position);
  const PropertyType* t = ReadElementType(element).type;
  const bool combo = t != nullptr && t->check == DefaultCheck::kComboItem;
  if (!combo && (t == nullptr || t->storage != ValueStorage::kText))
    return u"Property not textual.";

  // A value the block does not hold (never written, or a block shorter than the
  // layout) reads as zero bytes: the empty text, or the first item.
  const Slot slot = FindSlot(properties, edit_data, position);
  const bool held = slot.status == Slot::kFound;
  if (combo) {
    const uint32_t k = held ? At<uint32_t>(edit_data, slot.offset) : 0;
    return ConvertUtf8ToText(doc::Text(doc::Element(doc::Member(element, "Items"), k)));
  }
  return ConvertUtf8ToText(held ? SlotText(edit_data, slot) : std::string());
}

uint32_t ComputeInitialEditDataSize(const doc::Value& properties) {
  const uint32_t n = PropertyCount(properties);
  uint64_t size = kPropsOffset + CheckBytes(n);
  for (uint32_t i = 0; i < n; ++i) {
    const doc::Value& element = doc::Element(properties, i);
    if (!ReadElementType(element).sized) Show(messages::kTypeWithoutLayout, TypeOf(element));
    // Each slot counts what the defaults write into it.
    size += DefaultOfElement(element).size;
  }
  return size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
}

uint16_t AcceptedEditDataSize(const doc::Value& properties) {
  const uint32_t size = ComputeInitialEditDataSize(properties);
  if (size > UINT16_MAX) {
    Show(messages::kDefaultSizesTooLarge);
    return 0;
  }
  return static_cast<uint16_t>(size);
}

}  // namespace tw
