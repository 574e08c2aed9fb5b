// The SDK object's life: what it keeps once worked out goes with it, so that an
// object built after another one was destroyed works everything out from its own
// document.
#include "exports/construction.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "document/parse.h"
#include "exports/sdk.h"
#include "fake_platform.h"
#include "properties/storage.h"
#include "text/utf8_for_host.h"

namespace tw {
namespace {

TEST(SdkLife, WhatTheObjectKeepsGoesWithIt) {
  fake::Reset();
  NoPlatformParts parts;
  // 24 bytes, one check byte, then the default's text and its zero byte, or 4 bytes.
  const std::pair<std::string, uint16_t> documents[] = {
      {R"({"L": {"About": {"Name": "a"}, "Properties": [
           {"Type": "Editbox String", "DefaultState": "abcdef"}]}})",
       32},
      {R"({"L": {"About": {"Name": "b"}, "Properties": [{"Type": "Editbox Number"}]}})", 29},
  };
  for (const auto& [text, size] : documents) {
    std::string error;
    json_value* root = ParseDescription(text.data(), text.size(), &error);
    ASSERT_NE(root, nullptr) << error;
    ConstructSdk(root, nullptr, parts);
    ASSERT_NE(g_sdk, nullptr);
    EXPECT_EQ(AnnouncedEditDataSize(g_sdk), size) << text;
    EXPECT_EQ(g_sdk->InitialEditDataSize, size);
    // A list kept by the object is freed with it (the leak check at exit would see it).
    g_sdk->DependencyList = static_cast<char16_t**>(std::calloc(2, sizeof(char16_t*)));
    ASSERT_NE(g_sdk->DependencyList, nullptr);
    g_sdk->DependencyList[0] = NewWideFromUtf8("OneSignal.dll");
    DestroySdk(parts);
    EXPECT_EQ(g_sdk, nullptr);
  }
  // Without an object there are no properties: the fixed part alone.
  EXPECT_EQ(AnnouncedEditDataSize(g_sdk), 24u);
  fake::Reset();
}

// Parts that note whether the module-wide object was visible while they were built.
class WatchingParts final : public PlatformParts {
 public:
  void LoadIcon(SDK&, const HostServices*) override { seen_during_build.push_back(g_sdk); }
  void KeepMenus(SDK&, const doc::Value&) override { seen_during_build.push_back(g_sdk); }
  void ReleaseIcon(SDK&) override {}
  std::vector<const SDK*> seen_during_build;
};

TEST(SdkLife, TheObjectIsPublishedOnlyWhenWhole) {
  fake::Reset();
  WatchingParts parts;
  const std::string text = R"({"L": {"About": {"Name": "a"}, "Actions": [{}],
      "Properties": [{"Type": "Editbox String"}]}})";
  std::string error;
  json_value* root = ParseDescription(text.data(), text.size(), &error);
  ASSERT_NE(root, nullptr) << error;
  ConstructSdk(root, nullptr, parts);
  // Icon and menus were made while no export could reach the object.
  EXPECT_EQ(parts.seen_during_build, (std::vector<const SDK*>{nullptr, nullptr}));
  ASSERT_NE(g_sdk, nullptr);
  EXPECT_EQ(g_sdk->Aces.ActionInfoList.size(), 1u);
  EXPECT_NE(g_sdk->PropertyDefinitions, nullptr);
  EXPECT_NE(g_sdk->DefinitionTexts.count, 0u);  // the title and info texts
  DestroySdk(parts);
  EXPECT_EQ(g_sdk, nullptr);
  fake::Reset();
}

}  // namespace
}  // namespace tw
