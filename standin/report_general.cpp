// Report sections: the object as the editor's "About" box and object list show it.
#include <cstdint>

#include "commands.h"

namespace standin {
namespace {

using GetInfosFn = uint32_t(WINAPI*)(int32_t);
using InitializeFn = int32_t(WINAPI*)(void*, int32_t);
using GetObjInfosFn = void(WINAPI*)(void*, void*, wchar_t*, wchar_t*, wchar_t*, wchar_t*, wchar_t*);
using GetHelpFileNameFn = const wchar_t*(WINAPI*)();
using GetDependenciesFn = const wchar_t* const*(WINAPI*)();

void PrintInitialisation(Session& s) {
  auto get_infos = s.library.Get<GetInfosFn>("GetInfos");
  std::printf("GetInfos: version 0x%04X, plug-in 0x%04X, minimum build %u, wide texts %u\n",
              get_infos(0), get_infos(2), get_infos(7), get_infos(8));
  const int32_t result = s.library.Get<InitializeFn>("Initialize")(s.host.get(), 0);
  std::printf("Initialize: %d%s\n", result, result == 0 ? "" : " (failed)");
}

void PrintAbout(Session& s) {
  wchar_t name[260] = {}, author[260] = {}, copyright[260] = {}, comment[260] = {}, url[260] = {};
  s.host.SetApplication(reinterpret_cast<void*>(1));
  s.library.Get<GetObjInfosFn>("GetObjInfos")(s.host.get(), nullptr, name, author, copyright,
                                              comment, url);
  s.host.SetApplication(nullptr);
  std::printf("Name:      %s\n", Utf8(name).c_str());
  std::printf("Author:    %s\n", Utf8(author).c_str());
  std::printf("Copyright: %s\n", Utf8(copyright).c_str());
  std::printf("Comment:   %s\n", Utf8(comment).c_str());
  std::printf("Web:       %s\n", Utf8(url).c_str());
  const wchar_t* help = s.library.Get<GetHelpFileNameFn>("GetHelpFileName")();
  std::printf("Help file: %s\n", Utf8(help ? help : L"(none)").c_str());
  const wchar_t* const* deps = s.library.Get<GetDependenciesFn>("GetDependencies")();
  std::printf("Dependencies:");
  if (deps == nullptr || deps[0] == nullptr) std::printf(" none");
  for (; deps != nullptr && *deps != nullptr; ++deps) std::printf(" %s", Utf8(*deps).c_str());
  std::printf("\n");
}

RegisterSection initialisation({0, "Initialisation", PrintInitialisation});
RegisterSection about({10, "About", PrintAbout});

}  // namespace
}  // namespace standin
