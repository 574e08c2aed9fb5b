// The host's services block, as the stand-in offers it to the library: the fields at
// the host's offsets, a version query and a general-purpose function that records
// every call and really resizes edit data.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/host_services.h"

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
  // The host's block is larger than the fields the library reads.
  kHostBlockSize = 512,
};
static_assert(sizeof(tw::HostServices) <= kHostBlockSize);

class HostServicesBlock {
 public:
  HostServicesBlock();
  ~HostServicesBlock();
  HostServicesBlock(const HostServicesBlock&) = delete;
  HostServicesBlock& operator=(const HostServicesBlock&) = delete;

  void* Get() { return bytes_; }

  // The word the version query answers: build in bits 0-11, version in 16-31.
  static constexpr uint32_t kCompatibleVersion = 0x02000000u | 294u;
  void SetVersionWord(uint32_t word);
  void RemoveVersionQuery();
  void SetApplication(void* application);
  void SetEditorWindow(HWND window);
  void SetImageFilter(uintptr_t filter);

  // Every call of the general-purpose function, in order.
  std::vector<GeneralCall> calls;
  // When true, function code 5 (resize the edit data) answers null.
  bool refuse_resize = false;
  // The block that the last granted resize answered, as the host itself knows it.
  void* resized = nullptr;

 private:
  alignas(8) unsigned char bytes_[kHostBlockSize];
};

}  // namespace standin
