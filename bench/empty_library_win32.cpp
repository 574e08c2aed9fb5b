// The baseline of the start-up benchmark: a DLL built with the same compiler, flags and
// statically linked runtimes as Tidewire.mfx, with the two exports the benchmark calls
// and nothing behind them. What loading it costs is what any such library costs.
#include <cstdint>

extern "C" __declspec(dllexport) uint32_t __stdcall GetInfos(int32_t) { return 0; }
extern "C" __declspec(dllexport) int32_t __stdcall Initialize(void*, int32_t) { return 0; }
