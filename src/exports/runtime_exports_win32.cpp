// Run-time exports: run infos, the run block's size, and the run object's lifecycle.
#include <cstdint>
#include <cstring>
#include <new>

#include "exports/sdk.h"
#include "host/guard.h"
#include "host/host_services.h"
#include "host/messages.h"
#include "host/platform.h"
#include "properties/definitions.h"
#include "properties/storage.h"
#include "runtime/run_block.h"
#include "runtime/run_infos.h"
#include "runtime/run_object.h"

using namespace tw;

namespace {
constexpr uint16_t kFixedEditDataSize = 24;

// A size that is refused leaves the fixed part's 24 bytes in the record.
uint16_t EditDataSizeForRunInfos(void* infos) {
  WriteAt<uint16_t>(infos, kRiEditDataSize, kFixedEditDataSize);
  const uint16_t size = AnnouncedEditDataSize(g_sdk);
  return size != 0 ? size : kFixedEditDataSize;
}
}  // namespace

namespace {
void WriteRunObjectInfos(void* infos) {
  SDK* sdk = g_sdk;
  WriteAt<void*>(infos, kRiConditions, sdk ? sdk->Aces.ConditionEntryTable : nullptr);
  WriteAt<void*>(infos, kRiActions, sdk ? sdk->Aces.ActionEntryTable : nullptr);
  WriteAt<void*>(infos, kRiExpressions, sdk ? sdk->Aces.ExpressionEntryTable : nullptr);
  const doc::Value& language = LanguageOf(sdk);
  WriteAt<uint16_t>(infos, kRiConditionCount,
                    static_cast<uint16_t>(doc::Count(doc::Member(language, "Conditions"))));
  WriteAt<uint16_t>(infos, kRiActionCount,
                    static_cast<uint16_t>(doc::Count(doc::Member(language, "Actions"))));
  WriteAt<uint16_t>(infos, kRiExpressionCount,
                    static_cast<uint16_t>(doc::Count(doc::Member(language, "Expressions"))));
  WriteAt<uint16_t>(infos, kRiEditDataSize, EditDataSizeForRunInfos(infos));
  WriteAt<uint32_t>(infos, kRiObjectFlags, 0);
  WriteAt<uint8_t>(infos, kRiPriority, 100);
  WriteAt<uint16_t>(infos, kRiPreferences, 0);
  // The first four bytes of the root's "Identifier"; a shorter (or missing) text is
  // padded with zero bytes, and nothing past its end is read.
  char identifier[4] = {};
  const doc::Value& id = doc::Member(sdk ? sdk->Root() : doc::Empty(), "Identifier");
  std::memcpy(identifier, doc::Text(id), doc::TextLength(id) < 4 ? doc::TextLength(id) : 4);
  std::memcpy(static_cast<unsigned char*>(infos) + kRiIdentifier, identifier, sizeof identifier);
  WriteAt<uint16_t>(infos, kRiVersion, 1);
}
}  // namespace

// Out of memory for a message about the edit data's layout, the record keeps what was
// written before it.
TW_EXPORT int32_t TW_STDCALL GetRunObjectInfos(HostServices*, void* infos) {
  if (infos == nullptr) return 1;
  Guard([&] { WriteRunObjectInfos(infos); });
  return 1;
}

TW_EXPORT uint32_t TW_STDCALL GetRunObjectDataSize(void*, void*) { return kRunBlockSize; }

TW_EXPORT int32_t TW_STDCALL CreateRunObject(void* run_block, void* edit_data, void*) {
  // Without memory for it there is no run object: every routine then gives its fixed
  // answer without one.
  // The run object is handed the SDK object's ACE lists, which its dispatch reads, and
  // the properties its edit data was laid out from.
  RunObject* object = Guard(static_cast<RunObject*>(nullptr), [&] {
    SDK* sdk = g_sdk;
    const doc::Value& properties =
        edit_data != nullptr ? PropertiesOf(LanguageOf(sdk)) : doc::Empty();
    return new RunObject(run_block, edit_data, properties, sdk ? &sdk->Aces : nullptr);
  });
  WriteAt<RunObject*>(run_block, kRbRunObject, object);
  return 0;
}

TW_EXPORT int32_t TW_STDCALL DestroyRunObject(void* run_block, int32_t) {
  Guard([&] { delete RunObjectOf(run_block); });
  WriteAt<RunObject*>(run_block, kRbRunObject, nullptr);
  return 0;
}

// The lifecycle routines find the run object through the run block. Should its
// creation have run out of memory, they give the same fixed answers without it.
namespace {
RunObject& ObjectOf(void* run_block) { return *RunObjectOf(run_block); }
}  // namespace

TW_EXPORT int32_t TW_STDCALL HandleRunObject(void* run_block) {
  return Guard(1, [&] { return RunObjectOf(run_block) ? ObjectOf(run_block).Handle() : 1; });
}
TW_EXPORT int32_t TW_STDCALL DisplayRunObject(void* run_block) {
  return Guard(2, [&] { return RunObjectOf(run_block) ? ObjectOf(run_block).Display() : 2; });
}
TW_EXPORT int32_t TW_STDCALL PauseRunObject(void* run_block) {
  return Guard(0, [&] { return RunObjectOf(run_block) ? ObjectOf(run_block).Pause() : 0; });
}
TW_EXPORT int32_t TW_STDCALL ContinueRunObject(void* run_block) {
  return Guard(0, [&] { return RunObjectOf(run_block) ? ObjectOf(run_block).Continue() : 0; });
}
TW_EXPORT int32_t TW_STDCALL SaveRunObject(void* run_block, uint32_t value) {
  return Guard(1,
               [&] { return !RunObjectOf(run_block) || ObjectOf(run_block).Save(value) ? 1 : 0; });
}
TW_EXPORT int32_t TW_STDCALL LoadRunObject(void* run_block, uint32_t value) {
  return Guard(1,
               [&] { return !RunObjectOf(run_block) || ObjectOf(run_block).Load(value) ? 1 : 0; });
}
