// Report section: one instance through its life at run time.
#include <cstdint>
#include <cstring>
#include <string>

#include "commands.h"

namespace standin {
namespace {

using GetRunObjectInfosFn = int32_t(WINAPI*)(void*, void*);
using GetPropertiesFn = int32_t(WINAPI*)(void*, void*, int32_t);
using RunFn = int32_t(WINAPI*)(void*);
using RunValueFn = int32_t(WINAPI*)(void*, uint32_t);
using CreateFn = int32_t(WINAPI*)(void*, void*, void*);
using DestroyFn = int32_t(WINAPI*)(void*, int32_t);
using DataSizeFn = uint32_t(WINAPI*)(void*, void*);
using EntryFn = uint32_t(WINAPI*)(void*, uint32_t, uint32_t);
using ExpressionFn = uint32_t(WINAPI*)(void*, uint32_t);

template <typename T>
T At(const void* base, size_t offset) {
  T v;
  std::memcpy(&v, static_cast<const unsigned char*>(base) + offset, sizeof v);
  return v;
}

void PrintRunTime(Session& s) {
  unsigned char infos[64] = {};
  s.library.Get<GetRunObjectInfosFn>("GetRunObjectInfos")(s.host.get(), infos);
  const uint16_t conditions = At<uint16_t>(infos, 12);
  const uint16_t actions = At<uint16_t>(infos, 14);
  const uint16_t expressions = At<uint16_t>(infos, 16);
  const uint16_t edit_size = At<uint16_t>(infos, 18);
  std::printf("Run infos: %u conditions, %u actions, %u expressions, edit data %u bytes,\n"
              "           flags %u, priority %u, preferences %u, identifier \"%.4s\", version %u\n",
              conditions, actions, expressions, edit_size, At<uint32_t>(infos, 20), infos[24],
              At<uint16_t>(infos, 26), reinterpret_cast<const char*>(infos + 28),
              At<uint16_t>(infos, 32));

  // A new object: the host allocates the edit data, the first property request
  // writes its defaults (and may move the block).
  void* edit_data = NewEditData(edit_size);
  s.host.calls.clear();
  s.library.Get<GetPropertiesFn>("GetProperties")(s.host.get(), edit_data, 0);
  for (const GeneralCall& call : s.host.calls) {
    if (call.code == 18) edit_data = call.edit_data;
  }

  const uint32_t block_size = s.library.Get<DataSizeFn>("GetRunObjectDataSize")(nullptr, edit_data);
  std::printf("Run block: %u bytes\n", block_size);
  alignas(8) unsigned char header[1024] = {};
  std::string block(block_size > 188 ? block_size : 188, '\0');
  void* header_address = header;
  std::memcpy(block.data() + 8, &header_address, sizeof header_address);
  void* rb = block.data();
  std::printf("CreateRunObject: %d\n", s.library.Get<CreateFn>("CreateRunObject")(rb, edit_data, nullptr));
  std::printf("HandleRunObject: %d, DisplayRunObject: %d, PauseRunObject: %d, ContinueRunObject: %d\n",
              s.library.Get<RunFn>("HandleRunObject")(rb), s.library.Get<RunFn>("DisplayRunObject")(rb),
              s.library.Get<RunFn>("PauseRunObject")(rb), s.library.Get<RunFn>("ContinueRunObject")(rb));
  std::printf("SaveRunObject: %d, LoadRunObject: %d\n", s.library.Get<RunValueFn>("SaveRunObject")(rb, 0),
              s.library.Get<RunValueFn>("LoadRunObject")(rb, 0));

  auto call_all = [&](const char* kind, size_t offset, uint16_t count, bool expression) {
    void* const* table = At<void* const*>(infos, offset);
    std::printf("%s:", kind);
    for (uint32_t n = 0; n < count && table != nullptr && table[n] != nullptr; ++n) {
      std::memcpy(block.data() + 60, &n, 4);
      const uint32_t result = expression ? reinterpret_cast<ExpressionFn>(table[n])(rb, 0)
                                         : reinterpret_cast<EntryFn>(table[n])(rb, 0, 0);
      std::printf(" %u=%u", n, result);
    }
    std::printf("\n");
  };
  call_all("Actions", 4, actions, false);
  call_all("Conditions", 0, conditions, false);
  call_all("Expressions", 8, expressions, true);
  std::printf("Flags word after the expressions: 0x%04X\n", At<uint16_t>(block.data(), 124));
  std::printf("DestroyRunObject: %d\n", s.library.Get<DestroyFn>("DestroyRunObject")(rb, 0));
  FreeEditData(edit_data);
}

RegisterSection run_time({50, "Run time", PrintRunTime});

}  // namespace
}  // namespace standin
