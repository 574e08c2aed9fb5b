#include "description/ace_texts.h"

#include "document/document.h"
#include "host/host_services.h"
#include "text/utf8_for_host.h"

namespace tw {

namespace {

// Codes, parameter numbers and capacities arrive as 16-bit signed values in 32-bit
// argument slots.
int16_t Low16(int32_t value) { return static_cast<int16_t>(value & 0xFFFF); }

const char* ListName(AceKind kind) {
  switch (kind) {
    case AceKind::kAction: return "Actions";
    case AceKind::kCondition: return "Conditions";
    case AceKind::kExpression: break;
  }
  return "Expressions";
}

const doc::Value& AceObject(const doc::Value& language, AceKind kind, int32_t code) {
  return doc::Element(doc::Member(language, ListName(kind)), Low16(code));
}

}  // namespace

// The document's texts are written straight into the host's buffer; only a text cut
// to the capacity is converted whole first (WriteUtf8AsWide).
void WriteAceTitle(const HostServices* host, const doc::Value& language, AceKind kind, int32_t code,
                   char16_t* buffer, int32_t capacity) {
  if (!HostIsCompatible(host)) return;
  WriteUtf8AsWide(buffer, doc::Text(doc::Member(AceObject(language, kind, code), "Title")),
                  Low16(capacity));
}

void WriteAceParameterTitle(const HostServices* host, const doc::Value& language, AceKind kind,
                            int32_t code, int32_t parameter, char16_t* buffer, int32_t capacity) {
  if (!HostIsCompatible(host)) return;
  const doc::Value& params = doc::Member(AceObject(language, kind, code), "Parameters");
  WriteUtf8AsWide(buffer, doc::Text(doc::Element(doc::Element(params, Low16(parameter)), 1)),
                  Low16(capacity));
}

void WriteExpressionKeyword(const HostServices* host, const doc::Value& language, int32_t code,
                            char16_t* buffer, int32_t capacity) {
  if (!HostIsCompatible(host)) return;
  const int16_t room = Low16(capacity);
  if (room < 1) return;
  const doc::Value& expression = AceObject(language, AceKind::kExpression, code);
  WriteUtf8AsWide(buffer, doc::Text(doc::Member(expression, "Title")), room);
  // The "(" goes after the title when both fit; a title cut short keeps no "(", as a
  // keyword cut at the same capacity would not.
  int length = 0;
  while (buffer[length] != u'\0') ++length;
  if ((length == 0 || buffer[length - 1] != u'(') && length + 1 < room) {
    buffer[length] = u'(';
    buffer[length + 1] = u'\0';
  }
}

}  // namespace tw
