#include "host/host_services.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

uint32_t g_word = 0;
uint32_t TW_STDCALL Version() { return g_word; }

TEST(HostIsCompatible, NeedsBuild254AndVersion2) {
  HostServices host{};
  host.version_query = &Version;
  const std::pair<uint32_t, bool> cases[] = {
      {0x020000FE, true},   // build 254, version 0x0200
      {0x020000FD, false},  // build 253
      {0x02000FFF, true},   // highest build
      {0x01FF00FE, false},  // version field below 0x02000000
      {0x030000FE, true},  {0xFFFF00FE, true},
      {0x0200F0FD, false},  // bits 12-15 are not part of the build
  };
  for (const auto& [word, expected] : cases) {
    g_word = word;
    EXPECT_EQ(HostIsCompatible(&host), expected) << std::hex << word;
  }
  host.version_query = nullptr;
  EXPECT_FALSE(HostIsCompatible(&host));
  EXPECT_FALSE(HostIsCompatible(nullptr));
}

}  // namespace
}  // namespace tw
