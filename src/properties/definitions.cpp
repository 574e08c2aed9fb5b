/*
 * Turns the document's property list into an array of PropData records that ends with a zeroed
 * one. MakePropertyDefinitions walks the elements, lets ReadPropertyType choose the kind, and has
 * the helpers build the texts, item lists and number ranges that the records point to. Each of
 * those heap blocks goes through Keep into the caller's DefinitionBlocks, which
 * ReleaseDefinitionBlocks later frees together. The array itself is not in that list, so it has to
 * be freed separately, and the blocks must outlive any use of its pointers.
 */
#include "properties/definitions.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/messages.h"
#include "host/platform.h"
#include "text/utf8_for_host.h"

namespace tw {

namespace {

// Takes ownership of `block`, kept in `blocks`. When the list cannot grow (or the block
// is null) the block is released at once and false is returned: the caller uses its
// fallback.
bool Keep(DefinitionBlocks& blocks, void* block) {
  if (block == nullptr) return false;
  if (blocks.count == blocks.capacity) {
    // Doubling from one, as a growing vector does.
    const size_t capacity = blocks.capacity == 0 ? 1 : blocks.capacity * 2;
    // The old list is freed only after the copy, so a failed growth leaves the blocks already kept
    // untouched.
    auto* grown = static_cast<void**>(std::malloc(capacity * sizeof(void*)));
    if (grown == nullptr) {
      std::free(block);
      return false;
    }
    for (size_t k = 0; k < blocks.count; ++k) grown[k] = blocks.blocks[k];
    std::free(blocks.blocks);
    blocks.blocks = grown;
    blocks.capacity = capacity;
  }
  blocks.blocks[blocks.count++] = block;
  return true;
}

// Static text that never enters the block list, so it is never passed to free.
const char16_t kNoText[] = u"";

// A new wide copy of a document text, kept until unload. Without memory the shared
// empty text stands in, so that a title is never null.
const char16_t* KeptWide(DefinitionBlocks& blocks, const doc::Value& value) {
  char16_t* text = NewWideFromUtf8(doc::Text(value));
  return Keep(blocks, text) ? text : kNoText;
}

bool Flag(const doc::Value& element, const char* key) {
  return doc::Truth(doc::Member(element, key));
}

// At most one option results; a Case that is missing, not a string or any other word gives 0.
uint32_t CaseOptions(const doc::Value& element) {
  const doc::Value& c = doc::Member(element, "Case");
  if (!doc::IsString(c)) return 0;
  if (doc::EqualsNoCase(doc::Text(c), "Lower")) return kPropLowerCase;
  if (doc::EqualsNoCase(doc::Text(c), "Upper")) return kPropUpperCase;
  return 0;
}

// A JSON integer (low 32 bits), a number with a fraction truncated toward zero, or 0.
int32_t Number(const doc::Value& value) {
  // The unsigned steps drop the high bits instead of clamping: 4294967295 becomes -1, and
  // 4294967301 becomes 5.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(doc::Integer(value))));
}

uintptr_t ComboItems(DefinitionBlocks& blocks, const doc::Value& element) {
  const doc::Value& items = doc::Member(element, "Items");
  const uint32_t n = ComboItemCount(element);
  if (n == 0) {
    Show(messages::kComboWithoutItems);
  }
  // Slot 0 and the last slot stay null, with the items between them: 3 items take 5 slots. Without
  // items the message is shown and a list of two nulls is still made.
  auto* list = static_cast<const char16_t**>(std::calloc(size_t{n} + 2, sizeof(char16_t*)));
  if (!Keep(blocks, list)) return 0;
  for (uint32_t k = 0; k < n; ++k) list[k + 1] = KeptWide(blocks, doc::Element(items, k));
  return reinterpret_cast<uintptr_t>(list);
}

uintptr_t NumberRange(DefinitionBlocks& blocks, const doc::Value& element) {
  auto* range = static_cast<int32_t*>(std::calloc(2, sizeof(int32_t)));
  if (!Keep(blocks, range)) return 0;
  // Minimum comes first, then Maximum; they are neither compared nor swapped.
  range[0] = Number(doc::Member(element, "Minimum"));
  range[1] = Number(doc::Member(element, "Maximum"));
  return reinterpret_cast<uintptr_t>(range);
}

}  // namespace

const doc::Value& PropertiesOf(const doc::Value& language) {
  return doc::Member(language, "Properties");
}

uint32_t PropertyCount(const doc::Value& properties) {
  return doc::IsArray(properties) ? doc::Count(properties) : 0;
}

PropData* MakePropertyDefinitions(const doc::Value& properties, DefinitionBlocks& blocks) {
  std::vector<PropData> made;
  const uint32_t count = PropertyCount(properties);
  for (uint32_t p = 0; p < count; ++p) {
    const doc::Value& element = doc::Element(properties, p);
    const char* type = doc::Text(doc::Member(element, "Type"));
    const int t = ReadPropertyType(type).definition;
    PropData d{};
    // The ID follows the position in the document, not in the array. If element 1 is skipped,
    // element 2 still gets FirstPropertyID + 2.
    d.ID = FirstPropertyID + static_cast<int32_t>(p);
    switch (t) {
      // Inside the switch, continue moves on to the next element, so a refused or unrecognised
      // type leaves no record.
      case kTypeRefused: Show(messages::kRefusedPropertyType, type); continue;
      case kTypeUnrecognised: Show(messages::kUnrecognisedPropertyType, type); continue;
      case kTypeCustom:
        Show(messages::kCustomProperty);
        // The code is derived from the position, so each custom property has its own. Its title,
        // info and options stay zero.
        d.TypeCode = kCustomTypeCodeBase + static_cast<int32_t>(p);
        made.push_back(d);
        continue;
      case kTypeFolderEnd:
        d.ID = kFolderEndID;
        d.TypeCode = kFolderEndTypeCode;
        made.push_back(d);
        continue;
      default: break;
    }

    d.TypeCode = kTypeCodeBase + t;
    if (Flag(element, "Checkbox")) d.Options |= kPropCheckbox;
    if (Flag(element, "Bold")) d.Options |= kPropBold;
    if (Flag(element, "Removable")) d.Options |= kPropRemovable;
    if (Flag(element, "Renameable")) d.Options |= kPropRenameable;
    if (Flag(element, "Moveable")) d.Options |= kPropMoveable;
    if (Flag(element, "List")) d.Options |= kPropList;
    if (Flag(element, "SingleSelect")) d.Options |= kPropSingleSelect;
    d.Title = KeptWide(blocks, doc::Member(element, "Title"));
    d.Info = KeptWide(blocks, doc::Member(element, "Info"));

    switch (t) {
      case kTypeEditButton: {
        const doc::Value& text = doc::Member(element, "Text");
        if (doc::IsString(text)) {
          char16_t* copy = NewWideFromUtf8(doc::Text(text));
          d.CreateParam = Keep(blocks, copy) ? reinterpret_cast<uintptr_t>(copy) : 0;
        }
        // Set even when there is no text or no memory for it; CreateParam is then 0.
        d.Options |= kPropHasCreateParam;
        break;
      }
      case kTypeEditboxString:
        d.Options |= CaseOptions(element);
        if (Flag(element, "Password")) d.Options |= kPropPassword;
        // The unsigned cast stops a negative length from being sign-extended where uintptr_t is 64
        // bits wide: -1 becomes 4294967295.
        d.CreateParam = static_cast<uint32_t>(Number(doc::Member(element, "MaxLength")));
        d.Options |= kPropHasCreateParam;
        break;
      case kTypeEditboxNumber:
        d.CreateParam = NumberRange(blocks, element);
        d.Options |= kPropHasCreateParam;
        break;
      case kTypeComboBox:
        d.CreateParam = ComboItems(blocks, element);
        d.Options |= kPropHasCreateParam;
        break;
      // Size and colour share the checkbox case, so all three get the option whatever the
      // element's own "Checkbox" says.
      case kTypeSize:
      case kTypeColor:
      case kTypeCheckbox: d.Options |= kPropCheckbox; break;
      case kTypeEditboxStringMultiline: d.Options |= CaseOptions(element); break;
      default: break;
    }
    made.push_back(d);
  }

  // calloc leaves the extra last record zeroed as the end mark. An empty list therefore gives one
  // zero record, not null; null means that memory ran out, and the blocks kept so far remain in
  // the caller's list.
  auto* array = static_cast<PropData*>(std::calloc(made.size() + 1, sizeof(PropData)));
  if (array == nullptr) {
    Show(messages::kDefinitionsOutOfMemory);
    return nullptr;
  }
  for (size_t k = 0; k < made.size(); ++k) array[k] = made[k];
  return array;
}

// Titles, infos and parameters taken from these blocks dangle afterwards. Resetting the list makes
// a second call harmless and lets Keep start again from capacity 0.
void ReleaseDefinitionBlocks(DefinitionBlocks& blocks) {
  for (size_t k = 0; k < blocks.count; ++k) std::free(blocks.blocks[k]);
  std::free(blocks.blocks);
  blocks = {};
}

}  // namespace tw
