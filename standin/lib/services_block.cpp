#include "services_block.h"

#include <cstring>

#include "edit_data.h"
#include "host/at.h"

namespace standin {

namespace {
// The one services block the callbacks below report to.
HostServicesBlock* g_current_host = nullptr;
uint32_t g_version_word = HostServicesBlock::kCompatibleVersion;

uint32_t WINAPI VersionQuery() { return g_version_word; }

uintptr_t WINAPI GeneralFunction(void* edit_data, int32_t code, uintptr_t a, uintptr_t b,
                                 uintptr_t c) {
  HostServicesBlock* host = g_current_host;
  if (host != nullptr) host->calls.push_back({edit_data, code, a, b, c});
  if (code != tw::kGpResizeEditData) return 0;
  // Resize: a = the block, b = the new size. Like the host, keep the old bytes.
  if (host != nullptr && host->refuse_resize) return 0;
  void* old_block = reinterpret_cast<void*>(a);
  const size_t new_size = b;
  void* block = NewEditData(new_size);
  const size_t old_size = EditDataSize(old_block);
  std::memcpy(block, old_block, old_size < new_size ? old_size : new_size);
  FreeEditData(old_block);
  if (host != nullptr) host->resized = block;
  return reinterpret_cast<uintptr_t>(block);
}
}  // namespace

HostServicesBlock::HostServicesBlock() {
  std::memset(bytes_, 0, sizeof bytes_);
  g_version_word = kCompatibleVersion;
  tw::WriteAt(bytes_, kOffVersionQuery, &VersionQuery);
  tw::WriteAt(bytes_, kOffGeneralFunction, &GeneralFunction);
  g_current_host = this;
}

HostServicesBlock::~HostServicesBlock() {
  if (g_current_host == this) g_current_host = nullptr;
}

void HostServicesBlock::SetVersionWord(uint32_t word) { g_version_word = word; }
void HostServicesBlock::RemoveVersionQuery() {
  tw::WriteAt<void*>(bytes_, kOffVersionQuery, nullptr);
}
void HostServicesBlock::SetApplication(void* application) {
  tw::WriteAt(bytes_, kOffApplication, application);
}
void HostServicesBlock::SetEditorWindow(HWND window) {
  tw::WriteAt(bytes_, kOffEditorWindow, window);
}
void HostServicesBlock::SetImageFilter(uintptr_t filter) {
  tw::WriteAt(bytes_, kOffImageFilter, filter);
}

}  // namespace standin
