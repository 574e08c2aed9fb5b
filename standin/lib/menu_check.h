// What the editor's action, condition and expression menus would get wrong: the
// menus are walked with the library's own menu rules (the command IDs it gives each
// item and the entry number the editor reads back from an ID), and each item is found
// again in the document's text, so that every warning points at a line and column.
#pragma once

#include <string>
#include <vector>

#include "document/document.h"

namespace standin {

// A warning of the checker's own, about the document.
struct DocumentWarning {
  std::string where;  // what it points at, with its line and column where the file has it
  std::string text;
};

// The menus of `language` (the member `language_name` of the document's root), whose
// text is `bytes`:
// - an item whose number names no entry of the document, or that is not a whole
//   number from 0 to the count less one (the entry the editor then reads is named);
// - a second item for one entry;
// - an entry that no item reaches;
// - more entries of one kind than the command IDs of its menu tell apart (1000).
std::vector<DocumentWarning> CheckMenus(const tw::doc::Value& language,
                                        const std::string& language_name, const std::string& bytes);

}  // namespace standin
