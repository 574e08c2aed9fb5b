// The texts the editor shows for each action, condition and expression, looked up
// in the current language object on every call.
#pragma once

#include <cstdint>

#include "document/ace_info.h"
#include "document/document.h"

namespace tw {

struct HostServices;

// Each writes its text into the host's buffer of `capacity` wide characters (the
// low 16 bits, taken as signed; codes and parameter numbers likewise), copied
// unchanged (placeholders such as "%0" and "%o" included) and never past the
// capacity: a text that does not fit becomes its longest zero-terminated prefix that
// does. Nothing is written for an incompatible host. A text that fits needs no
// memory; cutting one converts it whole first, and without memory for that the
// buffer gets the empty text (WriteUtf8AsWide). `language` is the current language
// object, whose "Actions", "Conditions" and "Expressions" hold the texts.

// The ACE's "Title".
void WriteAceTitle(const HostServices* host, const doc::Value& language, AceKind kind, int32_t code,
                   char16_t* buffer, int32_t capacity);
// The description of a parameter: element 1 of its [type, description] pair.
void WriteAceParameterTitle(const HostServices* host, const doc::Value& language, AceKind kind,
                            int32_t code, int32_t parameter, char16_t* buffer, int32_t capacity);
// The expression's keyword as typed in the expression editor: its title, ending in
// "(" (an empty title gives "("); a title cut to the capacity gets no "(".
void WriteExpressionKeyword(const HostServices* host, const doc::Value& language, int32_t code,
                            char16_t* buffer, int32_t capacity);

}  // namespace tw
