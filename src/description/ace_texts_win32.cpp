// The texts the editor shows for each action, condition and expression, and the
// ACEInfo records it reads. Texts are looked up in the document on every call and
// copied unchanged (placeholders such as "%0" and "%o" included) into the host's
// buffer, never past the capacity it names; a text that does not fit becomes its
// longest zero-terminated prefix that does.
#include <cstdint>
#include <vector>

#include "description/ace_info.h"
#include "description/document.h"
#include "description/language.h"
#include "description/sdk.h"
#include "host/abi.h"
#include "host/host_services.h"
#include "text/light.h"

namespace tw {
namespace {

// Codes, parameter numbers and capacities arrive as 16-bit signed values in 32-bit
// argument slots.
int16_t Low16(int32_t value) { return static_cast<int16_t>(value & 0xFFFF); }

const doc::Value& AceObject(const char* list, int32_t code) {
  return doc::Element(doc::Member(CurrentLanguage(), list), Low16(code));
}

// The document's texts are written straight into the host's buffer: nothing is
// allocated, so running out of memory cannot leave a text empty.
void WriteAceTitle(const HostServices* host, const char* list, int32_t code, wchar_t* buffer,
                   int32_t capacity) {
  if (!HostIsCompatible(host)) return;
  WriteUtf8AsWide(reinterpret_cast<char16_t*>(buffer),
                  doc::Text(doc::Member(AceObject(list, code), "Title")), Low16(capacity));
}

// The description of a parameter: element 1 of its [type, description] pair.
void WriteParameterTitle(const HostServices* host, const char* list, int32_t code,
                         int32_t parameter, wchar_t* buffer, int32_t capacity) {
  if (!HostIsCompatible(host)) return;
  const doc::Value& params = doc::Member(AceObject(list, code), "Parameters");
  WriteUtf8AsWide(reinterpret_cast<char16_t*>(buffer),
                  doc::Text(doc::Element(doc::Element(params, Low16(parameter)), 1)), Low16(capacity));
}

// The host's view of a record starts past its FloatFlags word, at Code.
void* HostPartOf(const HostServices* host, std::vector<ACEInfo*> SDK::*list, int32_t code) {
  if (!HostIsCompatible(host) || g_sdk == nullptr) return nullptr;
  const std::vector<ACEInfo*>& infos = g_sdk->*list;
  const int16_t index = Low16(code);
  if (index < 0 || static_cast<size_t>(index) >= infos.size()) return nullptr;
  return reinterpret_cast<unsigned char*>(infos[static_cast<size_t>(index)]) + 2;
}

}  // namespace
}  // namespace tw

using namespace tw;

TW_EXPORT void TW_STDCALL GetActionString(HostServices* host, int32_t code, wchar_t* buffer,
                                          int32_t capacity) {
  WriteAceTitle(host, "Actions", code, buffer, capacity);
}

TW_EXPORT void TW_STDCALL GetConditionString(HostServices* host, int32_t code, wchar_t* buffer,
                                             int32_t capacity) {
  WriteAceTitle(host, "Conditions", code, buffer, capacity);
}

TW_EXPORT void TW_STDCALL GetExpressionString(HostServices* host, int32_t code, wchar_t* buffer,
                                              int32_t capacity) {
  WriteAceTitle(host, "Expressions", code, buffer, capacity);
}

TW_EXPORT void TW_STDCALL GetActionTitle(HostServices* host, int32_t code, int32_t parameter,
                                         wchar_t* buffer, int32_t capacity) {
  WriteParameterTitle(host, "Actions", code, parameter, buffer, capacity);
}

TW_EXPORT void TW_STDCALL GetConditionTitle(HostServices* host, int32_t code, int32_t parameter,
                                            wchar_t* buffer, int32_t capacity) {
  WriteParameterTitle(host, "Conditions", code, parameter, buffer, capacity);
}

TW_EXPORT void TW_STDCALL GetExpressionParam(HostServices* host, int32_t code, int32_t parameter,
                                             wchar_t* buffer, int32_t capacity) {
  WriteParameterTitle(host, "Expressions", code, parameter, buffer, capacity);
}

// The expression's keyword as typed in the expression editor: its title, ending in
// "(" (an empty title gives "(").
TW_EXPORT void TW_STDCALL GetExpressionTitle(HostServices* host, int32_t code, wchar_t* buffer,
                                             int32_t capacity) {
  if (!HostIsCompatible(host)) return;
  const int16_t room = Low16(capacity);
  if (room < 1) return;
  auto* out = reinterpret_cast<char16_t*>(buffer);
  WriteUtf8AsWide(out, doc::Text(doc::Member(AceObject("Expressions", code), "Title")), room);
  // The "(" goes after the title when both fit; a title cut short keeps no "(", as a
  // keyword cut at the same capacity would not.
  int length = 0;
  while (out[length] != u'\0') ++length;
  if ((length == 0 || out[length - 1] != u'(') && length + 1 < room) {
    out[length] = u'(';
    out[length + 1] = u'\0';
  }
}

TW_EXPORT void* TW_STDCALL GetActionInfos(HostServices* host, int32_t code) {
  return HostPartOf(host, &SDK::ActionInfoList, code);
}

TW_EXPORT void* TW_STDCALL GetConditionInfos(HostServices* host, int32_t code) {
  return HostPartOf(host, &SDK::ConditionInfoList, code);
}

TW_EXPORT void* TW_STDCALL GetExpressionInfos(HostServices* host, int32_t code) {
  return HostPartOf(host, &SDK::ExpressionInfoList, code);
}
