// The edit data saved in projects and built applications: a block of arbitrary bytes
// and size, read by the extension's own description document or by one from the
// input, through the operations of the property exports and the run object in any
// order: locating, reading texts, check bits, rewriting in place and with re-layout,
// writing the defaults, and the value objects of the host that carry new values.
//
// Every block the host holds is exactly as large as its bytes and is the only memory
// reported as readable, as if it ended at the end of a committed page.
//
// A value set on a block whose size is its own either is refused with a message,
// leaving the block as it was, or reads back as the value set, every other value
// unchanged.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "description/language.h"
#include "document/parse.h"
#include "fake_platform.h"
#include "fuzz_support.h"
#include "properties/definitions.h"
#include "properties/prop_data.h"
#include "properties/sheet.h"
#include "properties/storage.h"
#include "properties/values.h"

using namespace tw;

namespace {

json_value* ParseOrNull(const std::string& text) {
  std::string error;
  return ParseDescription(text.data(), text.size(), &error);
}

json_value* OwnDocument() {
  static json_value* root = ParseOrNull(fuzz::OwnDocumentText());
  if (root == nullptr) std::abort();
  return root;
}

// A value object as the host lays it out: its table, a word, an address (or the first
// half of an 8-byte value) and the second half.
struct HostValue {
  const PropOperations* table;
  uint32_t word;
  const void* address;
  uint32_t more;
};
uint32_t g_tag = 0;
uint32_t TW_THISCALL HostTag(Prop*) { return g_tag; }
const PropOperations kHostOperations = {nullptr, nullptr, nullptr, nullptr, HostTag, nullptr};

constexpr uint32_t kTags[] = {kTagSTRW, kTagSTRA, kTagDATA, kTagINT,  kTagDWRD,
                              kTagFLOT, kTagINT2, kTagDBLE, kTagSIZE, ClassTagOf("CUST")};

void Dispose(Prop* p) {
  if (p != nullptr) p->operations->Dispose(p);
}

// True when the block holds a written property area whose size is the block's.
bool Consistent(const fake::FakeHost& host, const void* block) {
  return StateOfPropertyArea(block) == AreaState::kWritten &&
         StoredBlockSize(block) == host.SizeOf(block);
}

// The properties of the document under test (its default language's), as every call
// below is handed them.
const doc::Value& Props() { return fake::Properties(); }

// What a property's value is kept as, by its type's name alone.
enum class Stored { kNothing, kText, kFourBytes };
Stored StoredAs(uint32_t position) {
  const char* type = doc::Text(doc::Member(doc::Element(Props(), position), "Type"));
  if (doc::EqualsNoCase(type, "Editbox String")) return Stored::kText;
  if (doc::EqualsNoCase(type, "Editbox Number") || doc::EqualsNoCase(type, "Combo Box")) {
    return Stored::kFourBytes;
  }
  return Stored::kNothing;
}

// True when `text` pairs every surrogate, so that it converts to UTF-8 and back unchanged.
bool WholeUtf16(const std::u16string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= 0xDC00 && c <= 0xDFFF) return false;
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
      ++i;
    }
  }
  return true;
}

// The check bits (as many as the block holds) and the stored bytes of the first
// properties' slots (empty where there is none) of a consistent block, to see that a
// change touches its own value only.
constexpr uint32_t kWatched = 64;
std::vector<std::string> StoredValues(void* block) {
  std::vector<std::string> values;
  const uint32_t n = PropertyCount(Props());
  const uint32_t held = StoredBlockSize(block) - kPropsOffset;
  values.emplace_back(static_cast<const char*>(block) + kPropsOffset, std::min((n + 7) / 8, held));
  for (uint32_t i = 0; i < n && i < kWatched; ++i) {
    uint32_t count = 0;
    const uint8_t* slot = LocatePropertyValue(Props(), block, static_cast<int32_t>(i), &count);
    values.emplace_back(slot ? std::string(reinterpret_cast<const char*>(slot), count)
                             : std::string());
  }
  return values;
}

// A value set on a consistent block: either a message says why the change was refused
// and the block is as it was, or every other property reads as before and the
// property's slot holds `expected` (when given: a text with its zero byte, or 4 bytes).
class SetCheck {
 public:
  SetCheck(const fake::FakeHost& host, void* block, uint32_t position)
      : host_(host),
        block_(block),
        bytes_(host.Bytes(block)),
        values_(StoredValues(block)),
        messages_(fake::Messages().size()),
        position_(position) {}

  // False when the change was refused (and nothing else is to be read back).
  bool After(void* block, const std::string* expected) const {
    if (fake::Messages().size() != messages_) {
      if (block != block_ || host_.Bytes(block) != bytes_) std::abort();
      return false;
    }
    const std::vector<std::string> values = StoredValues(block);
    if (values.size() != values_.size()) std::abort();
    for (size_t k = 0; k < values.size(); ++k) {
      if (k != position_ + 1) {
        if (values[k] != values_[k]) std::abort();
      } else if (expected != nullptr && values[k] != *expected) {
        std::abort();
      }
    }
    return true;
  }

 private:
  const fake::FakeHost& host_;
  void* block_;
  std::string bytes_;
  std::vector<std::string> values_;
  size_t messages_;
  uint32_t position_;
};

std::string Le32(uint32_t value) {
  std::string out;
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>(value >> shift));
  return out;
}

void SetValue(FuzzedDataProvider& in, fake::FakeHost& host, void*& block, int32_t id) {
  g_tag = kTags[in.ConsumeIntegralInRange<size_t>(0, std::size(kTags) - 1)];
  const std::string bytes = in.ConsumeRandomLengthString(300);
  // Wide texts are zero-terminated copies; 8-bit texts likewise.
  std::u16string wide(bytes.size() / 2, u'\0');
  std::memcpy(wide.data(), bytes.data(), wide.size() * 2);
  const bool null_text = in.ConsumeBool();
  HostValue value{&kHostOperations, in.ConsumeIntegral<uint32_t>(), nullptr,
                  in.ConsumeIntegral<uint32_t>()};
  if (g_tag == kTagSTRW || g_tag == kTagDATA) {
    value.address = null_text ? nullptr : wide.c_str();
  } else if (g_tag == kTagSTRA) {
    value.address = null_text ? nullptr : bytes.c_str();
  } else {
    value.address = reinterpret_cast<const void*>(in.ConsumeIntegral<uintptr_t>());
  }
  const uint32_t position = PositionFromPropertyID(id);
  if (!Consistent(host, block) || !IsValidPosition(Props(), position)) {
    SetPropertyValue(Props(), &host.services, block, id, &value);
    return;
  }
  const Stored stored = StoredAs(position);
  const bool word = g_tag == kTagINT || g_tag == kTagDWRD || g_tag == kTagFLOT;
  const std::string four = Le32(value.word);
  const SetCheck check(host, block, position);
  SetPropertyValue(Props(), &host.services, block, id, &value);
  if (!check.After(block, word && stored == Stored::kFourBytes ? &four : nullptr)) return;

  // Read back as the host reads it: the number, or a text that converts both ways.
  if (word && stored == Stored::kFourBytes) {
    Prop* read = GetProperty(Props(), block, position);
    if (read == nullptr || reinterpret_cast<Prop_UInt*>(read)->Value != value.word) std::abort();
    Dispose(read);
  }
  const bool text = g_tag == kTagSTRW || g_tag == kTagDATA;
  if (text && stored == Stored::kText && value.address != nullptr) {
    const std::u16string sent(static_cast<const char16_t*>(value.address));
    if (!WholeUtf16(sent)) return;
    Prop* read = GetProperty(Props(), block, position);
    const char16_t* got = read ? reinterpret_cast<Prop_WStr*>(read)->Text : nullptr;
    if (got == nullptr || sent != got) std::abort();
    Dispose(read);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  fuzz::InputScope scope;

  json_value* own = OwnDocument();
  json_value* root = own;
  if (!in.ConsumeBool()) {
    root = ParseOrNull(in.ConsumeRandomLengthString(4096));
    if (root == nullptr) return 0;
  }
  fake::SetCurrentLanguage(&DefaultLanguageOf(*root));

  fake::FakeHost host;
  const std::string bytes = in.ConsumeRandomLengthString(1024);
  void* block = host.NewBlock(bytes.data(), bytes.size());

  for (int step = 0; step < 24 && in.remaining_bytes() > 0; ++step) {
    const bool was_consistent = Consistent(host, block);
    const int32_t id = in.ConsumeBool()
                           ? FirstPropertyID + in.ConsumeIntegralInRange<int32_t>(-2, 40)
                           : in.ConsumeIntegral<int32_t>();
    const uint32_t position = PositionFromPropertyID(id);
    switch (in.ConsumeIntegralInRange<int>(0, 8)) {
      case 0:  // GetPropValue
        if (IsValidPosition(Props(), position)) Dispose(GetProperty(Props(), block, position));
        break;
      case 1:  // SetPropValue
        SetValue(in, host, block, id);
        break;
      case 2:  // GetPropCheck
        if (IsValidPosition(Props(), position))
          GetPropertyCheckBit(block, static_cast<int32_t>(position));
        break;
      case 3:  // SetPropCheck
        if (IsValidPosition(Props(), position)) {
          SetPropertyCheckBit(block, static_cast<int32_t>(position), in.ConsumeBool());
        }
        break;
      case 4:  // GetProperties
        if (StateOfPropertyArea(block) == AreaState::kUnwritten) {
          if (void* written = WriteDefaultProperties(Props(), &host.services, block)) {
            block = written;
            if (!Consistent(host, block)) std::abort();
          }
        }
        break;
      case 5:  // CreateRunObject, and the text of any position
        ReadPropertyText(Props(), block, in.ConsumeBool() ? 0 : id);
        break;
      case 6: {  // a rewrite with raw bytes, read back when the block was consistent
        const std::string value = in.ConsumeRandomLengthString(300);
        const bool checked = was_consistent && IsValidPosition(Props(), position);
        std::string expected;
        const std::string* known = nullptr;
        if (checked && StoredAs(position) == Stored::kText) {
          expected = value.substr(0, value.find('\0')) + '\0';
          known = &expected;
        } else if (checked && StoredAs(position) == Stored::kFourBytes && value.size() == 4) {
          known = &value;
        }
        std::optional<SetCheck> check;
        if (checked) check.emplace(host, block, position);
        RewritePropertyValue(Props(), &host.services, block, static_cast<int32_t>(position),
                             value.data(), static_cast<uint32_t>(value.size()));
        if (check) check->After(block, known);
        break;
      }
      case 7: {  // a located slot is readable to its last byte
        uint32_t count = 0;
        if (const uint8_t* slot = LocatePropertyValue(Props(), block, id, &count)) {
          volatile uint8_t sum = 0;
          for (uint32_t k = 0; k < count; ++k) sum = sum + slot[k];
        }
        break;
      }
      case 8: host.refuse_resize = !host.refuse_resize; break;
    }
    // A change never leaves a consistent block with a size that is not its own.
    if (was_consistent && !Consistent(host, block)) std::abort();
  }

  fake::SetCurrentLanguage(nullptr);
  if (root != own) FreeDescription(root);
  return 0;
}
