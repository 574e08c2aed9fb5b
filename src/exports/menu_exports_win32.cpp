// The menu exports: a fresh copy of each cached menu for the host, and the conversion
// of a chosen command back into an ACE number.
#include <windows.h>

#include <cstdint>

#include "description/menus.h"
#include "exports/sdk.h"
#include "host/abi.h"
#include "host/guard.h"
#include "host/host_services.h"

using namespace tw;

namespace {
// The menu array the SDK object keeps for `base`; null without an SDK object.
const doc::Value* KeptMenu(const SDK* sdk, int32_t base) {
  if (sdk == nullptr) return nullptr;
  return base == kActionMenuBase      ? sdk->ActionMenu
         : base == kConditionMenuBase ? sdk->ConditionMenu
                                      : sdk->ExpressionMenu;
}

HMENU NewMenu(HostServices* host, int32_t base) {
  return Guard(static_cast<HMENU>(nullptr), [&] {
    return static_cast<HMENU>(NewMenuForHost(host, base, KeptMenu(g_sdk, base)));
  });
}
}  // namespace

TW_EXPORT HMENU TW_STDCALL GetActionMenu(HostServices* host, void*, void*) {
  return NewMenu(host, kActionMenuBase);
}

TW_EXPORT HMENU TW_STDCALL GetConditionMenu(HostServices* host, void*, void*) {
  return NewMenu(host, kConditionMenuBase);
}

TW_EXPORT HMENU TW_STDCALL GetExpressionMenu(HostServices* host, void*, void*) {
  return NewMenu(host, kExpressionMenuBase);
}

TW_EXPORT uint32_t TW_STDCALL GetActionCodeFromMenu(HostServices*, uint32_t id) {
  return CodeFromMenu(id, kActionMenuBase);
}

TW_EXPORT uint32_t TW_STDCALL GetConditionCodeFromMenu(HostServices*, uint32_t id) {
  return CodeFromMenu(id, kConditionMenuBase);
}

TW_EXPORT uint32_t TW_STDCALL GetExpressionCodeFromMenu(HostServices*, uint32_t id) {
  return CodeFromMenu(id, kExpressionMenuBase);
}
