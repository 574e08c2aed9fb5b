// Report section: one instance through its life at run time.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "read_at.h"
#include "exports/export_signatures.h"

namespace exports = tw::exports;

namespace standin {
namespace {

// Drives one object through its whole life and records what each exported function returned. Run
// does all the calls and returns a RunTime by value; the text and JSON writers each start their
// own run and only format the result. The run infos come first, since they give the edit-data size
// and the tables of actions, conditions and expressions that are called later. Edit data and run
// block must both exist from creation until DestroyRunObject has returned.
struct EntryResult {
  uint32_t number, result;
};

// One instance through its life: the run infos, then a new object's edit data, the
// run object, and every entry point of the tables called once.
struct RunTime {
  // A raw copy of the infos, read by offset. It includes the pointers to the entry tables, so
  // those are usable only while the library stays loaded.
  unsigned char infos[64] = {};
  uint32_t block_size = 0;
  int32_t create = 0, handle = 0, display = 0, pause = 0, resume = 0, save = 0, load = 0, destroy = 0;
  std::vector<EntryResult> actions, conditions, expressions;
  uint16_t flags_after_expressions = 0;

  // For 16-bit fields only; the object flags are 32 bits wide and are read through At directly.
  uint16_t Word(size_t offset) const { return At<uint16_t>(infos, offset); }
};

RunTime Run(Session& s) {
  RunTime r;
  s.library.Get<exports::GetRunObjectInfosFn>("GetRunObjectInfos")(s.host.Get(), r.infos);
  const uint16_t edit_size = r.Word(18);

  // A new object: the host allocates the edit data, the first property request
  // writes its defaults (and may move the block).
  void* edit_data = NewEditData(edit_size);
  s.host.calls.clear();
  s.library.Get<exports::GetPropertiesFn>("GetProperties")(s.host.Get(), edit_data, 0);
  for (const GeneralCall& call : s.host.calls) {
    if (call.code == 18) edit_data = call.edit_data;
  }

  r.block_size = s.library.Get<exports::GetRunObjectDataSizeFn>("GetRunObjectDataSize")(nullptr, edit_data);
  alignas(8) unsigned char header[1024] = {};
  std::string block(r.block_size > 188 ? r.block_size : 188, '\0');
  void* header_address = header;
  std::memcpy(block.data() + 8, &header_address, sizeof header_address);
  void* rb = block.data();
  r.create = s.library.Get<exports::CreateRunObjectFn>("CreateRunObject")(rb, edit_data, nullptr);
  r.handle = s.library.Get<exports::HandleRunObjectFn>("HandleRunObject")(rb);
  r.display = s.library.Get<exports::DisplayRunObjectFn>("DisplayRunObject")(rb);
  r.pause = s.library.Get<exports::PauseRunObjectFn>("PauseRunObject")(rb);
  r.resume = s.library.Get<exports::ContinueRunObjectFn>("ContinueRunObject")(rb);
  r.save = s.library.Get<exports::SaveRunObjectFn>("SaveRunObject")(rb, 0);
  r.load = s.library.Get<exports::LoadRunObjectFn>("LoadRunObject")(rb, 0);

  auto call_all = [&](std::vector<EntryResult>& out, size_t offset, uint16_t count, bool expression) {
    void* const* table = At<void* const*>(r.infos, offset);
    for (uint32_t n = 0; n < count && table != nullptr && table[n] != nullptr; ++n) {
      std::memcpy(block.data() + 60, &n, 4);
      out.push_back({n, expression ? reinterpret_cast<exports::ExpressionEntryFn>(table[n])(rb, 0)
                                   : reinterpret_cast<exports::AceEntryFn>(table[n])(rb, 0, 0)});
    }
  };
  call_all(r.actions, 4, r.Word(14), false);
  call_all(r.conditions, 0, r.Word(12), false);
  call_all(r.expressions, 8, r.Word(16), true);
  r.flags_after_expressions = At<uint16_t>(block.data(), 124);
  r.destroy = s.library.Get<exports::DestroyRunObjectFn>("DestroyRunObject")(rb, 0);
  FreeEditData(edit_data);
  return r;
}

void PrintRunTime(Session& s) {
  const RunTime r = Run(s);
  std::printf("Run infos: %u conditions, %u actions, %u expressions, edit data %u bytes,\n"
              "           flags %u, priority %u, preferences %u, identifier \"%.4s\", version %u\n",
              r.Word(12), r.Word(14), r.Word(16), r.Word(18), At<uint32_t>(r.infos, 20), r.infos[24],
              r.Word(26), reinterpret_cast<const char*>(r.infos + 28), r.Word(32));
  std::printf("Run block: %u bytes\n", r.block_size);
  std::printf("CreateRunObject: %d\n", r.create);
  std::printf("HandleRunObject: %d, DisplayRunObject: %d, PauseRunObject: %d, ContinueRunObject: %d\n",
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
  out.Member("conditions", r.Word(12));
  out.Member("actions", r.Word(14));
  out.Member("expressions", r.Word(16));
  out.Member("edit_data_size", r.Word(18));
  out.Member("flags", At<uint32_t>(r.infos, 20));
  out.Member("priority", static_cast<unsigned>(r.infos[24]));
  out.Member("preferences", r.Word(26));
  out.Member("identifier", std::string(reinterpret_cast<const char*>(r.infos + 28), 4));
  out.Member("version", r.Word(32));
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

RegisterSection g_run_time_section({50, "Run time", PrintRunTime, JsonRunTime});

}  // namespace
}  // namespace standin
