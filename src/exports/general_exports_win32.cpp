// General exports: information, initialisation, object load and unload, dependencies,
// help, object infos, application and frame notifications, debugger hooks.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <vector>

#include "description/language.h"
#include "exports/sdk.h"
#include "exports/construction.h"
#include "exports/export_signatures.h"
#include "exports/loader.h"
#include "host/files.h"
#include "host/guard.h"
#include "host/host_services.h"
#include "host/module.h"
#include "host/platform.h"
#include "host/wide.h"
#include "text/utf8_for_host.h"

using namespace tw;

namespace {
const uint16_t kDebugTree[] = {0xFFFF};

const doc::Value& About() { return doc::Member(LanguageOf(g_sdk), "About"); }

// The list whole, or null when memory runs out on the way: a list missing a file
// would leave the file out of the built application, so nothing is kept and the
// next call builds it again.
char16_t** BuildDependencyList(const SDK& sdk) {
  const doc::Value& deps = doc::Member(sdk.Root(), "Dependencies");
  // Only an array lists dependencies; any other value (the empty text included)
  // lists none.
  const uint32_t n = doc::IsArray(deps) ? doc::Count(deps) : 0;
  auto* list = static_cast<char16_t**>(std::calloc(size_t{n} + 2, sizeof(char16_t*)));
  if (list == nullptr) return nullptr;
  size_t next = 0;
  try {
    if (Module().loaded_from_file) {
      std::u16string name = ModuleBaseName() + u".";
      // The file that was read: a language's own document carries its code.
      if (Module().loaded_language_file) name = name + Module().language_code + u".";
      name += u"json";
      auto* copy = static_cast<char16_t*>(std::calloc(name.size() + 1, sizeof(char16_t)));
      if (copy == nullptr) throw std::bad_alloc();
      std::copy(name.begin(), name.end(), copy);
      list[next++] = copy;
    }
    for (uint32_t i = 0; i < n; ++i) {
      char16_t* entry = NewWideFromUtf8(doc::Text(doc::Element(deps, i)));
      if (entry == nullptr) throw std::bad_alloc();
      list[next++] = entry;
    }
  } catch (const std::bad_alloc&) {
    FreeDependencyList(list);
    return nullptr;
  }
  list[next] = nullptr;
  return list;
}
}  // namespace

TW_EXPORT uint32_t TW_STDCALL GetInfos(int32_t code) {
  switch (code) {
    case exports::kInfoVersion: return 0x0300;
    case exports::kInfoPluginVersion: return 0x0100;
    case exports::kInfoMinimumBuild: return kMinimumHostBuild;
    case exports::kInfoWideTexts: return 1;
    default: return 0;
  }
}

// Out of memory (or of another system resource) the load is reported and fails; the
// message allocates nothing but the library's title, and goes without it.
TW_EXPORT int32_t TW_STDCALL Initialize(HostServices* host, int32_t /*quiet*/) {
  return Guard(messages::kLoadOutOfMemory, -1, [&] { return LoadDescription(host); });
}

TW_EXPORT int32_t TW_STDCALL Free(HostServices*) { return 0; }

TW_EXPORT int32_t TW_STDCALL LoadObject(HostServices* host, const wchar_t*, void* edit_data,
                                        int32_t) {
  Guard([&] { CallGeneral(host, edit_data, kGpRefreshObject, 0, 0, 0); });
  return 0;
}

TW_EXPORT void TW_STDCALL UnloadObject(HostServices*, void*, int32_t) {}

TW_EXPORT void* TW_STDCALL UpdateEditStructure(HostServices*, void*) { return nullptr; }

TW_EXPORT void TW_STDCALL UpdateFileNames(HostServices*, const wchar_t*, void*, void*) {}

// Without memory the host lists no files for this build: that is said, so that the
// user can build again once memory is back.
// The list is kept by the SDK object. Without one no document was read, and the
// host gets the empty list.
TW_EXPORT char16_t** TW_STDCALL GetDependencies() {
  static char16_t* no_dependencies[] = {nullptr};
  return Guard(messages::kDependenciesOutOfMemory, static_cast<char16_t**>(nullptr), [] {
    SDK* sdk = g_sdk;
    if (sdk == nullptr) return no_dependencies;
    if (sdk->DependencyList == nullptr) {
      sdk->DependencyList = BuildDependencyList(*sdk);
      if (sdk->DependencyList == nullptr) Show(messages::kDependenciesOutOfMemory);
    }
    return sdk->DependencyList;
  });
}

// The name is written into the SDK object's buffer. Without an SDK object there is no
// document (reading the language says so) and the name is empty; it goes into a buffer
// of the module's that holds nothing else.
TW_EXPORT const char16_t* TW_STDCALL GetHelpFileName() {
  static char16_t without_sdk[kPathCapacity];
  SDK* sdk = g_sdk;
  char16_t* name = sdk != nullptr ? sdk->HelpFileName : without_sdk;
  GuardText(name, kPathCapacity,
            [&] { WriteUtf8AsWide(name, doc::Text(doc::Member(About(), "Help")), kPathCapacity); });
  return name;
}

namespace {
void WriteObjInfos(HostServices* host, wchar_t* name, wchar_t* author, wchar_t* copyright,
                   wchar_t* comment, wchar_t* url) {
  constexpr int kCapacity = kPathCapacity;
  WriteUtf8AsWide(AsUtf16(author), doc::Text(doc::Member(About(), "Author")), kCapacity);
  WriteUtf8AsWide(AsUtf16(copyright), doc::Text(doc::Member(About(), "Copyright")), kCapacity);
  WriteUtf8AsWide(AsUtf16(url), doc::Text(doc::Member(About(), "URL")), kCapacity);
  if (host != nullptr && host->application != nullptr) {
    WriteUtf8AsWide(AsUtf16(name), doc::Text(doc::Member(About(), "Name")), kCapacity);
  } else {
    // Without an application the name comes from the root's third member, the first
    // language object of a well-formed document. A root with fewer members gives "".
    const doc::Value& root = g_sdk ? g_sdk->Root() : doc::Empty();
    const doc::Value& third = doc::MemberValue(root, 2);
    WriteUtf8AsWide(AsUtf16(name), doc::Text(doc::Member(doc::Member(third, "About"), "Name")),
                    kCapacity);
  }
  WriteUtf8AsWide(AsUtf16(comment), doc::Text(doc::Member(About(), "Comment")), kCapacity);
}
}  // namespace

TW_EXPORT void TW_STDCALL GetObjInfos(HostServices* host, void*, wchar_t* name, wchar_t* author,
                                      wchar_t* copyright, wchar_t* comment, wchar_t* url) {
  Guard([&] { WriteObjInfos(host, name, author, copyright, comment, url); });
}

TW_EXPORT void TW_STDCALL StartApp(HostServices*, int32_t) {}
TW_EXPORT void TW_STDCALL EndApp(HostServices*, int32_t) {}
TW_EXPORT void TW_STDCALL StartFrame(HostServices*, int32_t, int32_t) {}
TW_EXPORT void TW_STDCALL EndFrame(HostServices*, int32_t, int32_t) {}

TW_EXPORT const uint16_t* TW_STDCALL GetDebugTree(void*) { return kDebugTree; }
TW_EXPORT void TW_STDCALL GetDebugItem(void*, void*, int32_t) {}
TW_EXPORT void TW_STDCALL EditDebugItem(void*, int32_t) {}
