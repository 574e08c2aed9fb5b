// The edit data saved in projects and built applications: a block of arbitrary bytes
// and size, read by the extension's own description document or by one from the
// input, through the operations of the property exports and the run object in any
// order: locating, reading texts, check bits, rewriting in place and with re-layout,
// writing the defaults, and the value objects of the host that carry new values.
//
// Every block the host holds is exactly as large as its bytes and is the only memory
// reported as readable, as if it ended at the end of a committed page.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "description/language.h"
#include "description/parse.h"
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
  SetPropertyValue(&host.services, block, id, &value);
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
        if (IsValidPosition(position)) Dispose(GetProperty(block, position));
        break;
      case 1:  // SetPropValue
        SetValue(in, host, block, id);
        break;
      case 2:  // GetPropCheck
        if (IsValidPosition(position)) GetPropertyCheckBit(block, static_cast<int32_t>(position));
        break;
      case 3:  // SetPropCheck
        if (IsValidPosition(position)) {
          SetPropertyCheckBit(block, static_cast<int32_t>(position), in.ConsumeBool());
        }
        break;
      case 4:  // GetProperties
        if (StateOfPropertyArea(block) == AreaState::kUnwritten) {
          if (void* written = WriteDefaultProperties(&host.services, block)) {
            block = written;
            if (!Consistent(host, block)) std::abort();
          }
        }
        break;
      case 5:  // CreateRunObject, and the text of any position
        ReadPropertyText(block, in.ConsumeBool() ? 0 : id);
        break;
      case 6: {  // a rewrite with raw bytes
        const std::string value = in.ConsumeRandomLengthString(300);
        RewritePropertyValue(&host.services, block, static_cast<int32_t>(position), value.data(),
                             static_cast<uint32_t>(value.size()));
        break;
      }
      case 7: {  // a located slot is readable to its last byte
        uint32_t count = 0;
        if (const uint8_t* slot = LocatePropertyValue(block, id, &count)) {
          volatile uint8_t sum = 0;
          for (uint32_t k = 0; k < count; ++k) sum = sum + slot[k];
        }
        break;
      }
      case 8:
        host.refuse_resize = !host.refuse_resize;
        break;
    }
    // A change never leaves a consistent block with a size that is not its own.
    if (was_consistent && !Consistent(host, block)) std::abort();
  }

  fake::SetCurrentLanguage(nullptr);
  if (root != own) FreeDescription(root);
  return 0;
}
