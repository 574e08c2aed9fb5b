// The property-sheet exports. The host names a property by its definition's ID and
// passes the object's edit data with every call.
#include <exception>

#include "description/sdk.h"
#include "host/abi.h"
#include "host/host_services.h"
#include "host/platform.h"
#include "properties/prop_data.h"
#include "properties/sheet.h"
#include "properties/storage.h"

using namespace tw;

namespace {
// No exception may reach the host: running out of memory (or of another system
// resource) is reported and the call ends without a change.
void ReportOutOfMemory() {
  ShowMessage("Out of memory while handling the property sheet.", "Mosskit - Property Error",
              kMbIconError);
}
}  // namespace

TW_EXPORT int32_t TW_STDCALL GetProperties(HostServices* host, void* edit_data, int32_t) {
  try {
    if (g_sdk != nullptr && g_sdk->PropertyDefinitions != nullptr) {
      CallGeneral(host, edit_data, kGpSetProperties,
                  reinterpret_cast<uintptr_t>(g_sdk->PropertyDefinitions), 1, 1);
    }
    if (edit_data != nullptr && StoredBlockSize(edit_data) == 0) {
      void* written = WriteDefaultProperties(host, edit_data);
      CallGeneral(host, written != nullptr ? written : edit_data, kGpRefreshObject, 0, 0, 0);
    }
  } catch (const std::exception&) {
    ReportOutOfMemory();
  }
  return 1;
}

TW_EXPORT void TW_STDCALL ReleaseProperties(HostServices*, void*, int32_t) {}

TW_EXPORT Prop* TW_STDCALL GetPropValue(HostServices*, void* edit_data, int32_t id) {
  try {
    const uint32_t position = PositionFromPropertyID(id);
    if (edit_data == nullptr || !IsValidPosition(position)) return nullptr;
    return GetProperty(edit_data, position);
  } catch (const std::exception&) {
    ReportOutOfMemory();
    return nullptr;
  }
}

TW_EXPORT void TW_STDCALL SetPropValue(HostServices* host, void* edit_data, int32_t id,
                                       const void* value) {
  if (edit_data == nullptr) return;
  try {
    SetPropertyValue(host, edit_data, id, value);
  } catch (const std::exception&) {
    ReportOutOfMemory();
  }
}

TW_EXPORT int32_t TW_STDCALL IsPropEnabled(HostServices*, void*, int32_t) { return 1; }

TW_EXPORT int32_t TW_STDCALL GetPropCheck(HostServices*, void* edit_data, int32_t id) {
  const uint32_t position = PositionFromPropertyID(id);
  if (edit_data == nullptr || !IsValidPosition(position)) return 0;
  return GetPropertyCheckBit(edit_data, static_cast<int32_t>(position)) ? 1 : 0;
}

TW_EXPORT void TW_STDCALL SetPropCheck(HostServices*, void* edit_data, int32_t id, int32_t state) {
  const uint32_t position = PositionFromPropertyID(id);
  if (edit_data == nullptr || !IsValidPosition(position)) return;
  if (SetPropertyCheckBit(edit_data, static_cast<int32_t>(position), state != 0)) return;
  if (StoredBlockSize(edit_data) == 0) {
    ShowPrematureCallMessage();
  } else {
    ShowMessage("The object's stored properties end before this property's check box. Property "
                "change cancelled.",
                "Mosskit - Property Error", kMbIconError);
  }
}

TW_EXPORT uintptr_t TW_STDCALL GetPropCreateParam(HostServices*, void*, int32_t) { return 0; }

TW_EXPORT void TW_STDCALL ReleasePropCreateParam(HostServices*, void*, int32_t, uintptr_t) {}

TW_EXPORT int32_t TW_STDCALL EditProp(HostServices*, void*, int32_t) { return 0; }
