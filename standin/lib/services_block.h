// The host's services block, as the stand-in offers it to the library: the fields at
// the host's offsets, a version query and a general-purpose function that records
// every call and really resizes edit data.
//
// One source for each number of the host's interface. Every code, offset, identifier
// and layout that the library also knows is taken from the library's own headers (the
// offsets below from tw::HostServices, the function codes from tw::GeneralCode, the
// property records from tw::PropData, the value objects from tw::PropOperations, the
// run infos and run block from src/runtime/), never written out again, so that the
// stand-in and the library can never disagree. The few that only the host knows (the
// size of its block, the build it reports, the buffers it hands over) are named
// constants here, each with a comment saying where it comes from.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/host_services.h"
#include "runtime/run_block.h"
#include "runtime/run_infos.h"

namespace standin {

struct GeneralCall {
  void* edit_data;
  int32_t code;
  uintptr_t a, b, c;
};

// Byte offsets of the services block's fields, taken from the library's own view of
// the block, so that the two can never disagree.
enum HostOffset : size_t {
  kOffApplication = offsetof(tw::HostServices, application),
  kOffEditorWindow = offsetof(tw::HostServices, editor_window),
  kOffImageFilter = offsetof(tw::HostServices, image_filter),
  kOffVersionQuery = offsetof(tw::HostServices, version_query),
  kOffGeneralFunction = offsetof(tw::HostServices, general_function),
  // The host's own: its block is larger than the fields the library reads.
  kHostBlockSize = 512,
};
static_assert(sizeof(tw::HostServices) <= kHostBlockSize);

// The build the stand-in says it is, in its version word: the host's own number, any
// from the library's minimum up would do; a fixed one keeps the output the same.
inline constexpr uint32_t kStandInBuild = 294;
static_assert(kStandInBuild >= tw::kMinimumHostBuild && kStandInBuild <= tw::kHostBuildBits);

// The run-info record the stand-in hands to GetRunObjectInfos: the host's buffer, larger
// than the fields the library writes (the last, the 16-bit version, ends the record).
inline constexpr size_t kRunInfosBytes = 64;
static_assert(kRunInfosBytes >= tw::kRiVersion + sizeof(uint16_t));

// The run header the stand-in's run block points to: all zero, so no runtime function is
// offered, and large enough for every one the library may look up.
inline constexpr size_t kRunHeaderBytes = 1024;
static_assert(kRunHeaderBytes >=
              tw::kRunHeaderFunctions + sizeof(void*) * (tw::kRfNextParameter + 1));

class HostServicesBlock {
 public:
  HostServicesBlock();
  ~HostServicesBlock();
  HostServicesBlock(const HostServicesBlock&) = delete;
  HostServicesBlock& operator=(const HostServicesBlock&) = delete;

  void* Get() { return bytes_; }

  // The word the version query answers: build in bits 0-11, version in 16-31.
  static constexpr uint32_t kCompatibleVersion = tw::kMinimumHostVersion | kStandInBuild;
  void SetVersionWord(uint32_t word);
  void RemoveVersionQuery();
  void SetApplication(void* application);
  void SetEditorWindow(HWND window);
  void SetImageFilter(uintptr_t filter);

  // Every call of the general-purpose function, in order.
  std::vector<GeneralCall> calls;
  // When true, tw::kGpResizeEditData (resize the edit data) answers null.
  bool refuse_resize = false;
  // The block that the last granted resize answered, as the host itself knows it.
  void* resized = nullptr;

 private:
  alignas(8) unsigned char bytes_[kHostBlockSize];
};

}  // namespace standin
