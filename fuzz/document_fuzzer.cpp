// A description document from disk: comment removal, parsing, the reading rules and
// the whole platform-free construction of the SDK object (ACE records, entry tables
// and linked routines, property definitions, menus, the template check, the initial
// edit-data size and the default edit data, which must be of the size announced),
// then every text and record lookup the exports make. Comment removal is held
// against the plain byte-at-a-time reference.
//
// The input is the file's bytes, handed over exactly as the library hands them to
// the parser: `size` bytes with nothing after them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "description/ace_texts.h"
#include "description/menus.h"
#include "document/parse.h"
#include "document/strip_comments.h"
#include "exports/construction.h"
#include "exports/sdk.h"
#include "fake_platform.h"
#include "fuzz_support.h"
#include "plain_scans.h"
#include "properties/definitions.h"
#include "properties/sheet.h"
#include "properties/storage.h"
#include "properties/values.h"
#include "runtime/ace_table.h"

using namespace tw;

namespace {

// Lookups go to at most this many positions of a list (and to its last one and the
// ones just outside it), so that a long list does not make every input slow.
constexpr int32_t kLookups = 40;

std::vector<int32_t> Codes(uint32_t count) {
  std::vector<int32_t> codes = {-1, static_cast<int32_t>(count), 0x10000, -32768};
  for (int32_t i = 0; i < std::min<int64_t>(count, kLookups); ++i) codes.push_back(i);
  if (count > 0) codes.push_back(static_cast<int32_t>(count - 1));
  return codes;
}

// Builds the menus with a builder that keeps nothing but checks what the walk makes.
class CheckingMenuBuilder final : public MenuBuilder {
 public:
  ~CheckingMenuBuilder() {
    if (open_ != 0) std::abort();  // a popup neither appended nor destroyed
  }
  Menu NewPopup() override {
    ++open_;
    return reinterpret_cast<Menu>(++made_);
  }
  void DestroyPopup(Menu) override { --open_; }
  bool AppendSeparator(Menu) override { return Count(); }
  bool AppendPopup(Menu, Menu, const char* title) override {
    --open_;
    return Count() && title != nullptr;
  }
  bool AppendItem(Menu, uint32_t, bool, const char* text) override {
    return Count() && text != nullptr;
  }

 private:
  bool Count() {
    if (++entries_ > kMaxMenuEntries) std::abort();
    return true;
  }
  uintptr_t made_ = 0;
  int open_ = 0;
  int entries_ = 0;
};

// The platform's parts of the construction: no icon; the menus walked with the
// checking builder.
class CheckingParts final : public PlatformParts {
 public:
  void LoadIcon(SDK&, const HostServices*) override {}
  void KeepMenus(SDK&, const doc::Value& language) override {
    for (const char* menu : {"ActionMenu", "ConditionMenu", "ExpressionMenu"}) {
      CheckingMenuBuilder builder;
      WalkMenu(kActionMenuBase, doc::Member(language, menu), &builder, builder);
    }
  }
  void ReleaseIcon(SDK&) override {}
};

void LookUpAceTexts(const HostServices* host, const doc::Value& language, const AceLists& aces,
                    AceKind kind, const doc::Value& list) {
  char16_t buffer[260];
  for (int32_t code : Codes(doc::Count(list))) {
    WriteAceTitle(host, language, kind, code, buffer, 260);
    WriteAceTitle(host, language, kind, code, buffer, 3);  // a text cut to the capacity
    if (kind == AceKind::kExpression) WriteExpressionKeyword(host, language, code, buffer, 260);
    AceInfoForHost(host, &aces, kind, code);
    const doc::Value& params = doc::Member(doc::Element(list, code), "Parameters");
    for (int32_t p : Codes(doc::Count(params))) {
      WriteAceParameterTitle(host, language, kind, code, p, buffer, 260);
    }
  }
}

void Dispose(Prop* p) {
  if (p != nullptr) p->operations->Dispose(p);
}

// The library's comment removal gives what the plain one gives, the same text or the
// same message, reading the input as the file holds it (nothing after its last byte)
// and writing into exactly as many bytes.
void CompareCommentRemoval(const char* text, size_t size) {
  const std::unique_ptr<char[]> out(new char[size]);
  std::string error;
  const size_t written = StripCommentsInto(text, size, out.get(), &error);
  std::string expected, expected_error;
  const bool ok =
      reference::StripComments(std::string_view(text, size), &expected, &expected_error);
  if (ok != (written != kStripFailed)) std::abort();
  if (ok ? std::string_view(out.get(), written) != expected : error != expected_error) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputScope scope;
  CompareCommentRemoval(reinterpret_cast<const char*>(data), size);

  std::string error;
  json_value* root = ParseDescription(reinterpret_cast<const char*>(data), size, &error);
  if (root == nullptr) {
    if (error.empty()) std::abort();  // a failure always says why
    return 0;
  }

  fake::FakeHost host;
  CheckingParts parts;
  ConstructSdk(root, &host.services, parts);

  const doc::Value& language = LanguageOf(g_sdk);
  const doc::Value& properties = PropertiesOf(language);
  if (doc::IsObject(language)) {
    // A new object's edit data as the host makes it, of the size the run infos announce,
    // then the defaults written into it.
    const uint16_t announced = AnnouncedEditDataSize(g_sdk);
    std::string zeros(std::max<uint32_t>(announced, kPropsOffset), '\0');
    void* block = host.NewBlock(zeros.data(), zeros.size());
    if (void* written = WriteDefaultProperties(properties, &host.services, block)) {
      block = written;
      // The announced size is the size the defaults are written with (one above 65535
      // is refused, and then announced as none), and the SDK object keeps it.
      const uint32_t size = host.SizeOf(block);
      if (StoredBlockSize(block) != size) std::abort();
      if (announced != 0 ? announced != size : size <= 0xFFFF) std::abort();
      if (AnnouncedEditDataSize(g_sdk) != announced) std::abort();
    }

    const uint32_t n = PropertyCount(properties);
    for (int32_t position : Codes(n)) {
      const uint32_t id = static_cast<uint32_t>(FirstPropertyID) + static_cast<uint32_t>(position);
      const uint32_t p = PositionFromPropertyID(static_cast<int32_t>(id));
      if (IsValidPosition(properties, p)) {
        Dispose(GetProperty(properties, block, p));
        GetPropertyCheckBit(block, static_cast<int32_t>(p));
      }
      ReadPropertyText(properties, block, position);
    }

    LookUpAceTexts(&host.services, language, g_sdk->Aces, AceKind::kAction,
                   doc::Member(language, "Actions"));
    LookUpAceTexts(&host.services, language, g_sdk->Aces, AceKind::kCondition,
                   doc::Member(language, "Conditions"));
    LookUpAceTexts(&host.services, language, g_sdk->Aces, AceKind::kExpression,
                   doc::Member(language, "Expressions"));
  }

  DestroySdk(parts);
  return 0;
}
