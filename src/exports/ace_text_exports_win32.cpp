// The exports of the ACE texts and records: the host's wide buffers are UTF-16. A text
// that cannot be written leaves the empty text; a record that cannot be had, none.
#include "description/ace_texts.h"
#include "exports/sdk.h"
#include "host/abi.h"
#include "host/guard.h"
#include "host/host_services.h"
#include "host/wide.h"
#include "runtime/ace_table.h"

using namespace tw;

namespace {
// The current language is read only for a compatible host, which gets the text.
template <typename Write>
void WriteText(HostServices* host, wchar_t* buffer, int32_t capacity, Write write) {
  // The compatibility test stands inside the guarded call: for an incompatible host `write` is not
  // called, and the buffer holds just what GuardText leaves in it.
  GuardText(buffer, capacity, [&] {
    if (HostIsCompatible(host)) write(LanguageOf(g_sdk), AsUtf16(buffer));
  });
}
// The ACE lists of the SDK object; none without one.
const AceLists* AceListsOf(const SDK* sdk) { return sdk != nullptr ? &sdk->Aces : nullptr; }
}  // namespace

// The capacity is used twice, by the guard around the call and by the writer inside it; both must
// get the same number, since both work on the one buffer.
TW_EXPORT void TW_STDCALL GetActionString(HostServices* host, int32_t code, wchar_t* buffer,
                                          int32_t capacity) {
  WriteText(host, buffer, capacity, [&](const doc::Value& language, char16_t* text) {
    WriteAceTitle(host, language, AceKind::kAction, code, text, capacity);
  });
}

TW_EXPORT void TW_STDCALL GetConditionString(HostServices* host, int32_t code, wchar_t* buffer,
                                             int32_t capacity) {
  WriteText(host, buffer, capacity, [&](const doc::Value& language, char16_t* text) {
    WriteAceTitle(host, language, AceKind::kCondition, code, text, capacity);
  });
}

// Despite the names, this is the expression counterpart of GetActionString and GetConditionString:
// it writes the title, while GetExpressionTitle writes the keyword.
TW_EXPORT void TW_STDCALL GetExpressionString(HostServices* host, int32_t code, wchar_t* buffer,
                                              int32_t capacity) {
  WriteText(host, buffer, capacity, [&](const doc::Value& language, char16_t* text) {
    WriteAceTitle(host, language, AceKind::kExpression, code, text, capacity);
  });
}

// The lambda captures `code`, `parameter` and `capacity` by reference, which holds only as long as
// WriteText runs it before returning.
TW_EXPORT void TW_STDCALL GetActionTitle(HostServices* host, int32_t code, int32_t parameter,
                                         wchar_t* buffer, int32_t capacity) {
  WriteText(host, buffer, capacity, [&](const doc::Value& language, char16_t* text) {
    WriteAceParameterTitle(host, language, AceKind::kAction, code, parameter, text, capacity);
  });
}

TW_EXPORT void TW_STDCALL GetConditionTitle(HostServices* host, int32_t code, int32_t parameter,
                                            wchar_t* buffer, int32_t capacity) {
  WriteText(host, buffer, capacity, [&](const doc::Value& language, char16_t* text) {
    WriteAceParameterTitle(host, language, AceKind::kCondition, code, parameter, text, capacity);
  });
}

// Takes the part for expressions that GetActionTitle and GetConditionTitle have for the other two
// kinds: the title of one parameter.
TW_EXPORT void TW_STDCALL GetExpressionParam(HostServices* host, int32_t code, int32_t parameter,
                                             wchar_t* buffer, int32_t capacity) {
  WriteText(host, buffer, capacity, [&](const doc::Value& language, char16_t* text) {
    WriteAceParameterTitle(host, language, AceKind::kExpression, code, parameter, text, capacity);
  });
}

// Only the low 16 bits of the capacity, read as a signed number, decide whether to go on: 0, 65536
// (low bits 0) and 32768 (read as -32768) all return at once, with the buffer left untouched. Past
// that test the full 32-bit capacity is handed on.
TW_EXPORT void TW_STDCALL GetExpressionTitle(HostServices* host, int32_t code, wchar_t* buffer,
                                             int32_t capacity) {
  // A buffer without room for one character needs no text.
  if (static_cast<int16_t>(capacity & 0xFFFF) < 1) return;
  WriteText(host, buffer, capacity, [&](const doc::Value& language, char16_t* text) {
    WriteExpressionKeyword(host, language, code, text, capacity);
  });
}

// The cast gives the fallback the type void*, which a bare nullptr does not have. The lists are
// looked up inside the guarded call, on each request, so before ConstructSdk publishes the object
// and after DestroySdk a null list pointer is passed on.
TW_EXPORT void* TW_STDCALL GetActionInfos(HostServices* host, int32_t code) {
  return Guard(static_cast<void*>(nullptr),
               [&] { return AceInfoForHost(host, AceListsOf(g_sdk), AceKind::kAction, code); });
}

TW_EXPORT void* TW_STDCALL GetConditionInfos(HostServices* host, int32_t code) {
  return Guard(static_cast<void*>(nullptr),
               [&] { return AceInfoForHost(host, AceListsOf(g_sdk), AceKind::kCondition, code); });
}

// No language is read here, unlike in the text exports: the record comes from the SDK object's
// lists, and the kind must match the export.
TW_EXPORT void* TW_STDCALL GetExpressionInfos(HostServices* host, int32_t code) {
  return Guard(static_cast<void*>(nullptr),
               [&] { return AceInfoForHost(host, AceListsOf(g_sdk), AceKind::kExpression, code); });
}
