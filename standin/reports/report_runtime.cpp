// Report section: one instance through its life at run time.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "host/at.h"
#include "runtime/run_block.h"
#include "runtime/run_infos.h"
#include "exports/export_signatures.h"

namespace exports = tw::exports;

namespace standin {
namespace {

using tw::At;

struct EntryResult {
  uint32_t number, result;
};

// One instance through its life: the run infos, then a new object's edit data, the
// run object, and every entry point of the tables called once.
struct RunTime {
  unsigned char infos[kRunInfosBytes] = {};
  uint32_t block_size = 0;
  int32_t create = 0, handle = 0, display = 0, pause = 0, resume = 0, save = 0, load = 0,
          destroy = 0;
  std::vector<EntryResult> actions, conditions, expressions;
  uint16_t flags_after_expressions = 0;

  uint16_t Word(size_t offset) const { return At<uint16_t>(infos, offset); }
};

RunTime Run(Session& s) {
  RunTime r;
  s.library.Get<exports::GetRunObjectInfosFn>("GetRunObjectInfos")(s.host.Get(), r.infos);
  const uint16_t edit_size = r.Word(tw::kRiEditDataSize);

  // A new object: the host allocates the edit data, the first property request
  // writes its defaults (and may move the block).
  void* edit_data = NewEditData(edit_size);
  s.host.calls.clear();
  s.library.Get<exports::GetPropertiesFn>("GetProperties")(s.host.Get(), edit_data, 0);
  for (const GeneralCall& call : s.host.calls) {
    if (call.code == tw::kGpRefreshObject) edit_data = call.edit_data;
  }

  r.block_size =
      s.library.Get<exports::GetRunObjectDataSizeFn>("GetRunObjectDataSize")(nullptr, edit_data);
  alignas(8) unsigned char header[kRunHeaderBytes] = {};
  std::string block(r.block_size > tw::kRunBlockSize ? r.block_size : tw::kRunBlockSize, '\0');
  tw::WriteAt<void*>(block.data(), tw::kRbRunHeader, header);
  void* rb = block.data();
  r.create = s.library.Get<exports::CreateRunObjectFn>("CreateRunObject")(rb, edit_data, nullptr);
  r.handle = s.library.Get<exports::HandleRunObjectFn>("HandleRunObject")(rb);
  r.display = s.library.Get<exports::DisplayRunObjectFn>("DisplayRunObject")(rb);
  r.pause = s.library.Get<exports::PauseRunObjectFn>("PauseRunObject")(rb);
  r.resume = s.library.Get<exports::ContinueRunObjectFn>("ContinueRunObject")(rb);
  r.save = s.library.Get<exports::SaveRunObjectFn>("SaveRunObject")(rb, 0);
  r.load = s.library.Get<exports::LoadRunObjectFn>("LoadRunObject")(rb, 0);

  auto call_all = [&](std::vector<EntryResult>& out, size_t offset, uint16_t count,
                      bool expression) {
    void* const* table = At<void* const*>(r.infos, offset);
    for (uint32_t n = 0; n < count && table != nullptr && table[n] != nullptr; ++n) {
      tw::WriteAt(block.data(), tw::kRbAceNumber, n);
      out.push_back({n, expression ? reinterpret_cast<exports::ExpressionEntryFn>(table[n])(rb, 0)
                                   : reinterpret_cast<exports::AceEntryFn>(table[n])(rb, 0, 0)});
    }
  };
  call_all(r.actions, tw::kRiActions, r.Word(tw::kRiActionCount), false);
  call_all(r.conditions, tw::kRiConditions, r.Word(tw::kRiConditionCount), false);
  call_all(r.expressions, tw::kRiExpressions, r.Word(tw::kRiExpressionCount), true);
  r.flags_after_expressions = At<uint16_t>(block.data(), tw::kRbFlags);
  r.destroy = s.library.Get<exports::DestroyRunObjectFn>("DestroyRunObject")(rb, 0);
  FreeEditData(edit_data);
  return r;
}

void PrintRunTime(Session& s) {
  const RunTime r = Run(s);
  std::printf(
      "Run infos: %u conditions, %u actions, %u expressions, edit data %u bytes,\n"
      "           flags %u, priority %u, preferences %u, identifier \"%.4s\", version %u\n",
      r.Word(tw::kRiConditionCount), r.Word(tw::kRiActionCount), r.Word(tw::kRiExpressionCount),
      r.Word(tw::kRiEditDataSize), At<uint32_t>(r.infos, tw::kRiObjectFlags),
      r.infos[tw::kRiPriority], r.Word(tw::kRiPreferences),
      reinterpret_cast<const char*>(r.infos + tw::kRiIdentifier), r.Word(tw::kRiVersion));
  std::printf("Run block: %u bytes\n", r.block_size);
  std::printf("CreateRunObject: %d\n", r.create);
  std::printf(
      "HandleRunObject: %d, DisplayRunObject: %d, PauseRunObject: %d, ContinueRunObject: %d\n",
      r.handle, r.display, r.pause, r.resume);
  std::printf("SaveRunObject: %d, LoadRunObject: %d\n", r.save, r.load);
  const std::pair<const char*, const std::vector<EntryResult>*> lists[] = {
      {"Actions", &r.actions}, {"Conditions", &r.conditions}, {"Expressions", &r.expressions}};
  for (const auto& [kind, list] : lists) {
    std::printf("%s:", kind);
    for (const EntryResult& e : *list) std::printf(" %u=%u", e.number, e.result);
    std::printf("\n");
  }
  std::printf("Flags word after the expressions: 0x%04X\n", r.flags_after_expressions);
  std::printf("DestroyRunObject: %d\n", r.destroy);
}

void JsonRunTime(Session& s, JsonWriter& out) {
  const RunTime r = Run(s);
  out.Key("run_infos").BeginObject();
  out.Member("conditions", r.Word(tw::kRiConditionCount));
  out.Member("actions", r.Word(tw::kRiActionCount));
  out.Member("expressions", r.Word(tw::kRiExpressionCount));
  out.Member("edit_data_size", r.Word(tw::kRiEditDataSize));
  out.Member("flags", At<uint32_t>(r.infos, tw::kRiObjectFlags));
  out.Member("priority", static_cast<unsigned>(r.infos[tw::kRiPriority]));
  out.Member("preferences", r.Word(tw::kRiPreferences));
  out.Member("identifier",
             std::string(reinterpret_cast<const char*>(r.infos + tw::kRiIdentifier), 4));
  out.Member("version", r.Word(tw::kRiVersion));
  out.EndObject();
  out.Key("run_time").BeginObject();
  out.Member("run_block_size", r.block_size);
  out.Member("CreateRunObject", r.create);
  out.Member("HandleRunObject", r.handle);
  out.Member("DisplayRunObject", r.display);
  out.Member("PauseRunObject", r.pause);
  out.Member("ContinueRunObject", r.resume);
  out.Member("SaveRunObject", r.save);
  out.Member("LoadRunObject", r.load);
  const std::pair<const char*, const std::vector<EntryResult>*> lists[] = {
      {"actions", &r.actions}, {"conditions", &r.conditions}, {"expressions", &r.expressions}};
  for (const auto& [kind, list] : lists) {
    out.Key(kind).BeginArray();
    for (const EntryResult& e : *list) out.Int(e.result);
    out.EndArray();
  }
  out.Member("flags_after_expressions", r.flags_after_expressions);
  out.Member("DestroyRunObject", r.destroy);
  out.EndObject();
}

RegisterSection g_run_time_section({50, "Run time", PrintRunTime, JsonRunTime, true});

}  // namespace
}  // namespace standin
