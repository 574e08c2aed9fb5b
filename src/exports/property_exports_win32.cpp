// The property-sheet exports. The host names a property by its definition's ID and
// passes the object's edit data with every call.
#include "exports/sdk.h"
#include "host/abi.h"
#include "host/guard.h"
#include "host/host_services.h"
#include "host/messages.h"
#include "host/platform.h"
#include "properties/definitions.h"
#include "properties/prop_data.h"
#include "properties/sheet.h"
#include "properties/storage.h"

using namespace tw;

// Running out of memory (or of another system resource) is reported, and the call
// ends without a change.
using messages::kPropertySheetOutOfMemory;

namespace {
// The current language's "Properties", which every call below hands to the property
// code; read once per call, and only where the call needs it.
const doc::Value& Properties() { return PropertiesOf(LanguageOf(g_sdk)); }
}  // namespace

TW_EXPORT int32_t TW_STDCALL GetProperties(HostServices* host, void* edit_data, int32_t) {
  GuardShowing(kPropertySheetOutOfMemory, [&] {
    if (g_sdk != nullptr && g_sdk->PropertyDefinitions != nullptr) {
      CallGeneral(host, edit_data, kGpSetProperties,
                  reinterpret_cast<uintptr_t>(g_sdk->PropertyDefinitions), 1, 1);
    }
    // A damaged property area is left as it is: writing the defaults over it would
    // lose whatever the user's project still holds there.
    if (edit_data != nullptr && StateOfPropertyArea(edit_data) == AreaState::kUnwritten) {
      void* written = WriteDefaultProperties(Properties(), host, edit_data);
      CallGeneral(host, written != nullptr ? written : edit_data, kGpRefreshObject, 0, 0, 0);
    }
  });
  return 1;
}

TW_EXPORT void TW_STDCALL ReleaseProperties(HostServices*, void*, int32_t) {}

TW_EXPORT Prop* TW_STDCALL GetPropValue(HostServices*, void* edit_data, int32_t id) {
  return Guard(kPropertySheetOutOfMemory, static_cast<Prop*>(nullptr), [&]() -> Prop* {
    const uint32_t position = PositionFromPropertyID(id);
    if (edit_data == nullptr) return nullptr;
    const doc::Value& properties = Properties();
    if (!IsValidPosition(properties, position)) return nullptr;
    return GetProperty(properties, edit_data, position);
  });
}

TW_EXPORT void TW_STDCALL SetPropValue(HostServices* host, void* edit_data, int32_t id,
                                       const void* value) {
  if (edit_data == nullptr || value == nullptr) return;
  GuardShowing(kPropertySheetOutOfMemory,
               [&] { SetPropertyValue(Properties(), host, edit_data, id, value); });
}

TW_EXPORT int32_t TW_STDCALL IsPropEnabled(HostServices*, void*, int32_t) { return 1; }

TW_EXPORT int32_t TW_STDCALL GetPropCheck(HostServices*, void* edit_data, int32_t id) {
  return Guard(kPropertySheetOutOfMemory, 0, [&] {
    const uint32_t position = PositionFromPropertyID(id);
    if (edit_data == nullptr || !IsValidPosition(Properties(), position)) return 0;
    return GetPropertyCheckBit(edit_data, static_cast<int32_t>(position)) ? 1 : 0;
  });
}

namespace {
void SetCheck(void* edit_data, int32_t id, int32_t state) {
  const uint32_t position = PositionFromPropertyID(id);
  if (edit_data == nullptr || !IsValidPosition(Properties(), position)) return;
  if (SetPropertyCheckBit(edit_data, static_cast<int32_t>(position), state != 0)) return;
  const AreaState area = StateOfPropertyArea(edit_data);
  if (area == AreaState::kUnwritten) {
    ShowPrematureCallMessage();
  } else if (area == AreaState::kDamaged) {
    ShowDamagedAreaMessage();
  } else {
    Show(messages::kCheckBoxBeyondArea);
  }
}
}  // namespace

TW_EXPORT void TW_STDCALL SetPropCheck(HostServices*, void* edit_data, int32_t id, int32_t state) {
  GuardShowing(kPropertySheetOutOfMemory, [&] { SetCheck(edit_data, id, state); });
}

TW_EXPORT uintptr_t TW_STDCALL GetPropCreateParam(HostServices*, void*, int32_t) { return 0; }

TW_EXPORT void TW_STDCALL ReleasePropCreateParam(HostServices*, void*, int32_t, uintptr_t) {}

TW_EXPORT int32_t TW_STDCALL EditProp(HostServices*, void*, int32_t) { return 0; }
