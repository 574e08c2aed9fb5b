// The exports of the ACE texts and records: the host's wide buffers are UTF-16. A text
// that cannot be written leaves the empty text; a record that cannot be had, none.
#include "description/ace_texts.h"
#include "host/abi.h"
#include "host/guard.h"
#include "host/host_services.h"
#include "host/wide.h"

using namespace tw;

// GuardText gets the same buffer and capacity as the writer inside it, so that it can still settle
// the host's text when the writer fails.
TW_EXPORT void TW_STDCALL GetActionString(HostServices* host, int32_t code, wchar_t* buffer,
                                          int32_t capacity) {
  GuardText(buffer, capacity, [&] { WriteAceTitle(host, AceKind::kAction, code, AsUtf16(buffer), capacity); });
}

// The kind is what tells this from GetActionString: a copied line with the wrong kind still
// compiles and asks for another family's text.
TW_EXPORT void TW_STDCALL GetConditionString(HostServices* host, int32_t code, wchar_t* buffer,
                                             int32_t capacity) {
  GuardText(buffer, capacity, [&] { WriteAceTitle(host, AceKind::kCondition, code, AsUtf16(buffer), capacity); });
}

// Writes the expression's title; the export called GetExpressionTitle writes its keyword instead.
TW_EXPORT void TW_STDCALL GetExpressionString(HostServices* host, int32_t code, wchar_t* buffer,
                                              int32_t capacity) {
  GuardText(buffer, capacity, [&] { WriteAceTitle(host, AceKind::kExpression, code, AsUtf16(buffer), capacity); });
}

// The title here is that of one parameter of the action, picked by its number, not the action's
// own as in GetActionString.
TW_EXPORT void TW_STDCALL GetActionTitle(HostServices* host, int32_t code, int32_t parameter,
                                         wchar_t* buffer, int32_t capacity) {
  GuardText(buffer, capacity, [&] { WriteAceParameterTitle(host, AceKind::kAction, code, parameter, AsUtf16(buffer), capacity); });
}

TW_EXPORT void TW_STDCALL GetConditionTitle(HostServices* host, int32_t code, int32_t parameter,
                                            wchar_t* buffer, int32_t capacity) {
  GuardText(buffer, capacity, [&] { WriteAceParameterTitle(host, AceKind::kCondition, code, parameter, AsUtf16(buffer), capacity); });
}

// Does for expressions what GetActionTitle and GetConditionTitle do for their kinds, since
// GetExpressionTitle takes no parameter number.
TW_EXPORT void TW_STDCALL GetExpressionParam(HostServices* host, int32_t code, int32_t parameter,
                                             wchar_t* buffer, int32_t capacity) {
  GuardText(buffer, capacity, [&] { WriteAceParameterTitle(host, AceKind::kExpression, code, parameter, AsUtf16(buffer), capacity); });
}

TW_EXPORT void TW_STDCALL GetExpressionTitle(HostServices* host, int32_t code, wchar_t* buffer,
                                             int32_t capacity) {
  GuardText(buffer, capacity, [&] { WriteExpressionKeyword(host, code, AsUtf16(buffer), capacity); });
}

// The first argument is the answer when no record can be had. It is cast to void* so that it has
// the type the export returns; a bare nullptr would be a std::nullptr_t.
TW_EXPORT void* TW_STDCALL GetActionInfos(HostServices* host, int32_t code) {
  return Guard(static_cast<void*>(nullptr), [&] { return AceInfoForHost(host, AceKind::kAction, code); });
}

TW_EXPORT void* TW_STDCALL GetConditionInfos(HostServices* host, int32_t code) {
  return Guard(static_cast<void*>(nullptr), [&] { return AceInfoForHost(host, AceKind::kCondition, code); });
}

TW_EXPORT void* TW_STDCALL GetExpressionInfos(HostServices* host, int32_t code) {
  return Guard(static_cast<void*>(nullptr), [&] { return AceInfoForHost(host, AceKind::kExpression, code); });
}
