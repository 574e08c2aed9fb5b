// Report sections: the object as the editor's "About" box and object list show it.
#include <cstdint>

#include "commands.h"
#include "exports/export_signatures.h"
#include "host/files.h"

namespace exports = tw::exports;

namespace standin {
namespace {

struct Initialisation {
  uint32_t version, plugin, minimum_build, wide_texts;
  int32_t initialize;
};

Initialisation Initialise(Session& s) {
  auto get_infos = s.library.Get<exports::GetInfosFn>("GetInfos");
  Initialisation out{get_infos(exports::kInfoVersion), get_infos(exports::kInfoPluginVersion),
                     get_infos(exports::kInfoMinimumBuild), get_infos(exports::kInfoWideTexts), 0};
  out.initialize = s.library.Get<exports::InitializeFn>("Initialize")(s.host.Get(), 0);
  return out;
}

void PrintInitialisation(Session& s) {
  const Initialisation d = Initialise(s);
  if (s.details) {
    std::printf("GetInfos: version 0x%04X, plug-in 0x%04X, minimum build %u, wide texts %u\n",
                d.version, d.plugin, d.minimum_build, d.wide_texts);
  }
  std::printf("Initialize: %d%s\n", d.initialize, d.initialize == 0 ? "" : " (failed)");
}

void JsonInitialisation(Session& s, JsonWriter& out) {
  const Initialisation d = Initialise(s);
  out.Key("get_infos").BeginObject();
  out.Member("version", d.version);
  out.Member("plugin", d.plugin);
  out.Member("minimum_build", d.minimum_build);
  out.Member("wide_texts", d.wide_texts);
  out.EndObject();
  out.Member("initialize", d.initialize);
}

struct About {
  // The host's buffers, of the size the library writes them to.
  wchar_t name[tw::kPathCapacity] = {}, author[tw::kPathCapacity] = {},
          copyright[tw::kPathCapacity] = {}, comment[tw::kPathCapacity] = {},
          url[tw::kPathCapacity] = {};
  const wchar_t* help = nullptr;
  std::vector<std::wstring> dependencies;
};

About ReadAbout(Session& s) {
  About a;
  // An application is open (the library only asks whether there is one).
  s.host.SetApplication(reinterpret_cast<void*>(1));
  s.library.Get<exports::GetObjInfosFn>("GetObjInfos")(s.host.Get(), nullptr, a.name, a.author,
                                                       a.copyright, a.comment, a.url);
  s.host.SetApplication(nullptr);
  a.help = s.library.Get<exports::GetHelpFileNameFn>("GetHelpFileName")();
  const wchar_t* const* deps = s.library.Get<exports::GetDependenciesFn>("GetDependencies")();
  for (; deps != nullptr && *deps != nullptr; ++deps) a.dependencies.push_back(*deps);
  return a;
}

void PrintAbout(Session& s) {
  const About a = ReadAbout(s);
  std::printf("Name:      %s\n", Utf8(a.name).c_str());
  std::printf("Author:    %s\n", Utf8(a.author).c_str());
  std::printf("Copyright: %s\n", Utf8(a.copyright).c_str());
  std::printf("Comment:   %s\n", Utf8(a.comment).c_str());
  std::printf("Web:       %s\n", Utf8(a.url).c_str());
  std::printf("Help file: %s\n", Utf8(a.help ? a.help : L"(none)").c_str());
  std::printf("Dependencies:");
  if (a.dependencies.empty()) std::printf(" none");
  for (const std::wstring& d : a.dependencies) std::printf(" %s", Utf8(d).c_str());
  std::printf("\n");
}

void JsonAbout(Session& s, JsonWriter& out) {
  const About a = ReadAbout(s);
  out.Key("about").BeginObject();
  out.Member("name", std::wstring(a.name));
  out.Member("author", std::wstring(a.author));
  out.Member("copyright", std::wstring(a.copyright));
  out.Member("comment", std::wstring(a.comment));
  out.Member("url", std::wstring(a.url));
  out.Key("help_file");
  if (a.help != nullptr)
    out.String(std::wstring(a.help));
  else
    out.Null();
  out.Key("dependencies").BeginArray();
  for (const std::wstring& d : a.dependencies) out.String(d);
  out.EndArray();
  out.EndObject();
}

RegisterSection g_initialisation_section({0, "Initialisation", PrintInitialisation,
                                          JsonInitialisation});
RegisterSection g_about_section({10, "About", PrintAbout, JsonAbout});

}  // namespace
}  // namespace standin
