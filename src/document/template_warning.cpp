/*
 * Turns the list of unedited "About" keys into one message, however many keys it holds.
 */
#include "document/template_texts.h"
#include "host/messages.h"
#include "host/platform.h"

namespace tw {

bool CheckTemplateTexts(const doc::Value& language) {
  const bool unedited = !TemplateTextKeys(doc::Member(language, "About")).empty();
  if (unedited) Show(messages::kTemplateUnedited);
  return unedited;
}

}  // namespace tw
