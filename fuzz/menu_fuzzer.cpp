// The menu walk: the language's "ActionMenu", "ConditionMenu" and "ExpressionMenu" of
// a document, walked as the library walks them when it builds the menus it hands to
// the host, with a builder that records the menus and refuses some of its calls (as
// Win32 does when it runs out of menu handles or memory).
//
// Input: one byte of seed for the refusals, then the document's bytes.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "description/language.h"
#include "document/parse.h"
#include "description/menus.h"

using namespace tw;

namespace {

struct Entry;
struct RecordedMenu {
  std::vector<Entry> entries;
  bool appended = false;
};
struct Entry {
  enum { kSeparator, kPopup, kItem } kind;
  RecordedMenu* popup;
  uint32_t id;
  std::string text;
};

class RecordingBuilder final : public MenuBuilder {
 public:
  explicit RecordingBuilder(uint8_t seed) : state_(seed | 0x100u) {}
  ~RecordingBuilder() {
    // Every popup that was made is appended exactly once or destroyed.
    for (auto& menu : menus_) {
      if (menu && !menu->appended) std::abort();
    }
  }
  RecordedMenu* Top() { return &top_; }

  Menu NewPopup() override {
    if (Refuse()) return nullptr;
    menus_.push_back(std::make_unique<RecordedMenu>());
    return menus_.back().get();
  }
  void DestroyPopup(Menu popup) override {
    for (auto& menu : menus_) {
      if (menu.get() == popup) {
        if (menu->appended) std::abort();
        menu.reset();
        return;
      }
    }
    std::abort();  // not a popup of this walk
  }
  bool AppendSeparator(Menu menu) override {
    return Append(menu, {Entry::kSeparator, nullptr, 0, {}});
  }
  bool AppendPopup(Menu menu, Menu popup, const char* title) override {
    auto* p = static_cast<RecordedMenu*>(popup);
    if (!Known(p) || p->appended) std::abort();
    if (!Append(menu, {Entry::kPopup, p, 0, title})) return false;
    p->appended = true;
    return true;
  }
  bool AppendItem(Menu menu, uint32_t id, bool, const char* text) override {
    return Append(menu, {Entry::kItem, nullptr, id, text});
  }

  int Depth(const RecordedMenu* menu) const {
    int deepest = 0;
    for (const Entry& e : menu->entries) {
      if (e.popup) deepest = std::max(deepest, 1 + Depth(e.popup));
    }
    return deepest;
  }
  int Entries() const { return entries_; }

 private:
  bool Known(const RecordedMenu* menu) const {
    if (menu == &top_) return true;
    for (auto& m : menus_) {
      if (m.get() == menu) return true;
    }
    return false;
  }
  bool Append(Menu menu, Entry entry) {
    auto* m = static_cast<RecordedMenu*>(menu);
    if (!Known(m)) std::abort();
    if (Refuse()) return false;
    m->entries.push_back(std::move(entry));
    ++entries_;
    return true;
  }
  // A small generator: about one call in sixteen is refused, when the seed asks for
  // refusals at all.
  bool Refuse() {
    if ((state_ & 0xFFu) == 0) return false;
    state_ = state_ * 1103515245u + 12345u;
    return ((state_ >> 16) & 15u) == 0;
  }

  uint32_t state_;
  RecordedMenu top_;
  std::vector<std::unique_ptr<RecordedMenu>> menus_;
  int entries_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string error;
  json_value* root = ParseDescription(reinterpret_cast<const char*>(data + 1), size - 1, &error);
  if (root == nullptr) return 0;
  const doc::Value& language = DefaultLanguageOf(*root);
  const int32_t bases[] = {kActionMenuBase, kConditionMenuBase, kExpressionMenuBase};
  const char* names[] = {"ActionMenu", "ConditionMenu", "ExpressionMenu"};
  for (int k = 0; k < 3; ++k) {
    RecordingBuilder builder(data[0]);
    WalkMenu(bases[k], doc::Member(language, names[k]), builder.Top(), builder);
    // The limits hold whatever the document's nesting and length.
    if (builder.Entries() > kMaxMenuEntries || builder.Depth(builder.Top()) > kMaxMenuDepth) {
      std::abort();
    }
  }
  FreeDescription(root);
  return 0;
}
