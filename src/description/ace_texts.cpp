#include "description/ace_texts.h"

#include <new>
#include <string>
#include <vector>

#include "description/ace_info.h"
#include "description/document.h"
#include "description/language.h"
#include "description/sdk.h"
#include "host/host_services.h"
#include "text/light.h"

namespace tw {

namespace {

// Codes, parameter numbers and capacities arrive as 16-bit signed values in 32-bit
// argument slots.
int16_t Low16(int32_t value) { return static_cast<int16_t>(value & 0xFFFF); }

const char* ListName(AceKind kind) {
  switch (kind) {
    case AceKind::kAction:
      return "Actions";
    case AceKind::kCondition:
      return "Conditions";
    case AceKind::kExpression:
      break;
  }
  return "Expressions";
}

const doc::Value& AceObject(AceKind kind, int32_t code) {
  return doc::Element(doc::Member(CurrentLanguage(), ListName(kind)), Low16(code));
}

// Writes the text that `lookup` finds into the host's buffer. Running out of memory
// leaves the empty text there: no exception may reach the host.
template <typename Lookup>
void WriteFound(char16_t* buffer, int32_t capacity, Lookup lookup) {
  try {
    WriteUtf8AsWide(buffer, lookup().c_str(), Low16(capacity));
  } catch (const std::bad_alloc&) {
    WriteUtf8AsWide(buffer, "", Low16(capacity));
  }
}

}  // namespace

void WriteAceTitle(const HostServices* host, AceKind kind, int32_t code, char16_t* buffer,
                   int32_t capacity) {
  if (!HostIsCompatible(host)) return;
  WriteFound(buffer, capacity, [&] {
    return std::string(doc::Text(doc::Member(AceObject(kind, code), "Title")));
  });
}

void WriteAceParameterTitle(const HostServices* host, AceKind kind, int32_t code,
                            int32_t parameter, char16_t* buffer, int32_t capacity) {
  if (!HostIsCompatible(host)) return;
  WriteFound(buffer, capacity, [&] {
    const doc::Value& params = doc::Member(AceObject(kind, code), "Parameters");
    return std::string(doc::Text(doc::Element(doc::Element(params, Low16(parameter)), 1)));
  });
}

void WriteExpressionKeyword(const HostServices* host, int32_t code, char16_t* buffer,
                            int32_t capacity) {
  if (!HostIsCompatible(host)) return;
  WriteFound(buffer, capacity, [&] {
    std::string keyword = doc::Text(doc::Member(AceObject(AceKind::kExpression, code), "Title"));
    if (keyword.empty() || keyword.back() != '(') keyword += '(';
    return keyword;
  });
}

void* AceInfoForHost(const HostServices* host, AceKind kind, int32_t code) {
  if (!HostIsCompatible(host) || g_sdk == nullptr) return nullptr;
  const std::vector<ACEInfo*>& infos = kind == AceKind::kAction      ? g_sdk->ActionInfoList
                                       : kind == AceKind::kCondition ? g_sdk->ConditionInfoList
                                                                     : g_sdk->ExpressionInfoList;
  const int16_t index = Low16(code);
  if (index < 0 || static_cast<size_t>(index) >= infos.size()) return nullptr;
  return reinterpret_cast<unsigned char*>(infos[static_cast<size_t>(index)]) + 2;
}

}  // namespace tw
