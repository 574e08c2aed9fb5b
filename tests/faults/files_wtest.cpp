// Files that fail the library: they cannot be opened, vanish between being found and
// being opened, shrink between being measured and being read, read short or cannot be
// written whole; and a host that refuses to resize an object's edit data. Each gives a
// message and a fallback, or a silent skip, and nothing crashes, leaks or is lost.
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "../build_prep/gradle_cases.h"
#include "fault_fixture.h"
#include "host_value.h"

namespace twtest {
namespace {

using standin::FileFault;

struct NamedFault {
  const char* name;
  FileFault fault;
};

// The faults of a file that is read.
const NamedFault kReadFaults[] = {
    {"cannot be opened", FileFault::kCannotOpen},
    {"vanishes before it is opened", FileFault::kVanishes},
    {"shrinks after it is measured", FileFault::kShrinks},
    {"reads short", FileFault::kReadsShort},
    {"grows after it is measured", FileFault::kGrows},
};

class FileFaultTest : public FaultTest {};

// ---- The description document -----------------------------------------------------------

TEST_F(FileFaultTest, DescriptionFileThatCannotBeReadFailsTheLoadWithAMessage) {
  for (const NamedFault& f : kReadFaults) {
    SCOPED_TRACE(f.name);
    standin::ClearCaptures();
    Beside(L"Tidewire.json", DocumentWithDependencies());
    Load();
    lib_->InjectFileFault(L"\\Tidewire.json", f.fault);
    EXPECT_EQ(Initialize(), -1);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Narrow(Messages()[0].text.c_str()),
              "JSON file not found on disk or in MFX resources");
    EXPECT_EQ(Narrow(Messages()[0].caption.c_str()), "Tidewire - Error");
    // The file read whole the next time loads.
    lib_->InjectFileFault(L"", FileFault::kNone);
    Beside(L"Tidewire.json", DocumentWithDependencies());
    standin::ClearCaptures();
    EXPECT_EQ(Initialize(), 0);
    EXPECT_TRUE(Messages().empty());
    UnloadAndCheckNothingLeft(f.name);
  }
}

// ---- Mosskit.ini --------------------------------------------------------------------------

TEST_F(FileFaultTest, SettingsFileThatCannotBeReadGivesTheFirstLanguageSilently) {
  const std::string document = R"({"Identifier": "TDWR",
      "UK English": {"About": {"Name": "uk", "Help": "uk.chm"}},
      "Francais": {"About": {"Name": "fr", "Help": "fr.chm"}}})";
  const auto help = [&] { return Narrow(Export<const wchar_t*(WINAPI*)()>("GetHelpFileName")()); };
  for (const NamedFault& f : {kReadFaults[0], kReadFaults[1], kReadFaults[3]}) {
    SCOPED_TRACE(f.name);
    standin::ClearCaptures();
    Beside(L"Mosskit.ini", "Languages=Francais\r\n");
    Beside(L"Tidewire.json", document);
    Load();
    lib_->InjectFileFault(L"\\Mosskit.ini", f.fault);
    EXPECT_EQ(Initialize(), 0);
    EXPECT_EQ(help(), "uk.chm");
    EXPECT_TRUE(Messages().empty());
    UnloadAndCheckNothingLeft(f.name);
  }
  // The same settings read whole pick the second language.
  Beside(L"Mosskit.ini", "Languages=Francais\r\n");
  Load();
  EXPECT_EQ(Initialize(), 0);
  EXPECT_EQ(help(), "fr.chm");
  UnloadAndCheckNothingLeft("read whole");
  // No other program may write to the settings while they are read: one that tries to
  // append to them is refused, and they are read whole.
  for (const NamedFault& f : {kReadFaults[2], kReadFaults[4]}) {
    SCOPED_TRACE(f.name);
    standin::ClearCaptures();
    Beside(L"Mosskit.ini", "Languages=Francais\r\n");
    Load();
    lib_->InjectFileFault(L"\\Mosskit.ini", f.fault);
    EXPECT_EQ(Initialize(), 0);
    EXPECT_EQ(help(), "fr.chm");
    EXPECT_TRUE(Messages().empty());
    std::string settings;
    EXPECT_TRUE(standin::ReadBytes(folder_ / L"Mosskit.ini", &settings) &&
                settings == "Languages=Francais\r\n");
    lib_->InjectFileFault(L"", FileFault::kNone);
    UnloadAndCheckNothingLeft(f.name);
  }
}

// Settings whose attributes cannot be read for a reason other than their absence are
// there but out of reach: the user is told, and the default language is used. Nothing
// is remembered from a choice that failed, so the next pick asks again.
TEST_F(FileFaultTest, SettingsWhoseAttributesCannotBeReadAreReportedAndGiveTheFirstLanguage) {
  const std::string document = R"({"Identifier": "TDWR",
      "UK English": {"About": {"Name": "uk", "Help": "uk.chm"}},
      "Francais": {"About": {"Name": "fr", "Help": "fr.chm"}}})";
  const auto help = [&] { return Narrow(Export<const wchar_t*(WINAPI*)()>("GetHelpFileName")()); };
  Beside(L"Mosskit.ini", "Languages=Francais\r\n");
  Beside(L"Tidewire.json", document);
  Load();
  lib_->InjectFileFault(L"\\Mosskit.ini", FileFault::kAttributesFail);
  EXPECT_EQ(Initialize(), 0);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].text, L"Error opening Mosskit.ini.");
  EXPECT_EQ(Messages()[0].caption, L"Mosskit SDK - Error");
  EXPECT_EQ(Messages()[0].style, static_cast<UINT>(MB_ICONERROR));
  standin::ClearCaptures();
  EXPECT_EQ(help(), "uk.chm");
  EXPECT_EQ(Messages().size(), 1u);
  lib_->InjectFileFault(L"", FileFault::kNone);
  UnloadAndCheckNothingLeft("attributes cannot be read");
  std::string settings;
  EXPECT_TRUE(standin::ReadBytes(folder_ / L"Mosskit.ini", &settings) &&
              settings == "Languages=Francais\r\n");
}

// ---- The icon -----------------------------------------------------------------------------

TEST_F(FileFaultTest, IconFileThatCannotBeReadLeavesTheIconEmpty) {
  // A picture the surface library can read, written beside the library.
  std::string png;
  Load();
  ASSERT_EQ(Initialize(), 0);
  {
    sf::Surface icon(*surfaces_);
    Export<int32_t(WINAPI*)(void*, void*, void*, void*, void*)>("MakeIconEx")(
        host_.Get(), icon.Get(), nullptr, nullptr, nullptr);
    ASSERT_GT(icon.Width(), 0);
    ASSERT_TRUE(surfaces_->save_png(icon.Get(), (folder_ / L"picture.png").c_str()));
    ASSERT_TRUE(standin::ReadBytes(folder_ / L"picture.png", &png));
  }
  UnloadAndCheckNothingLeft("icon from the resource");
  for (const NamedFault& f : kReadFaults) {
    SCOPED_TRACE(f.name);
    standin::ClearCaptures();
    Beside(L"Tidewire.png", png);
    Load();
    lib_->InjectFileFault(L"\\Tidewire.png", f.fault);
    EXPECT_EQ(Initialize(), 0);
    {
      sf::Surface icon(*surfaces_);
      Export<int32_t(WINAPI*)(void*, void*, void*, void*, void*)>("MakeIconEx")(
          host_.Get(), icon.Get(), nullptr, nullptr, nullptr);
      EXPECT_EQ(icon.Width(), 0);  // the resource is not tried in the file's place
    }
    EXPECT_TRUE(Messages().empty());
    UnloadAndCheckNothingLeft(f.name);
  }
}

// ---- The Android build script --------------------------------------------------------------

class AndroidFileFaultTest : public FileFaultTest {
 protected:
  void Prepare() {
    Export<void(WINAPI*)(void*, void*, const wchar_t*)>("PrepareAndroidBuild")(host_.Get(), nullptr,
                                                                               project_.c_str());
  }
  std::string Script() {
    std::string bytes;
    return standin::ReadBytes(script_, &bytes) ? bytes : "(no file)";
  }
  const std::wstring project_ = folder_ / L"project";
  const std::wstring script_ = folder_ / L"project\\app\\build.gradle";
};

TEST_F(AndroidFileFaultTest, ScriptThatCannotBeReadIsLeftAloneSilently) {
  const gradle::Case fresh = gradle::Cases()[0];
  const std::string first_half = fresh.script.substr(0, fresh.script.size() / 2);
  struct Expectation {
    NamedFault fault;
    std::string left;  // what the script file holds afterwards
  };
  for (const Expectation& e :
       {Expectation{kReadFaults[0], fresh.script}, Expectation{kReadFaults[1], "(no file)"},
        Expectation{kReadFaults[2], first_half}, Expectation{kReadFaults[3], fresh.script},
        Expectation{kReadFaults[4], fresh.script + standin::kAppendedLine}}) {
    SCOPED_TRACE(e.fault.name);
    standin::ClearCaptures();
    ASSERT_TRUE(standin::WriteBytes(script_, fresh.script));
    Load();
    lib_->InjectFileFault(L"\\build.gradle", e.fault.fault);
    Prepare();
    // The shrunk or grown script is as the other program left it: the library wrote nothing.
    EXPECT_EQ(Script(), e.left);
    EXPECT_TRUE(Messages().empty());
    UnloadAndCheckNothingLeft(e.fault.name);
  }
}

// Every way the new text can fail to reach the disk whole: each leaves the script as it
// was, byte for byte, with nothing beside it, silently; with the fault gone the next
// build patches it.
TEST_F(AndroidFileFaultTest, ScriptThatCannotBeWrittenWholeKeepsItsOldText) {
  const NamedFault kWriteFaults[] = {
      {"a write fails half-way (disk full)", FileFault::kWriteFails},
      {"a write falls short and later ones store nothing", FileFault::kWriteShort},
      {"the flush fails", FileFault::kFlushFails},
      {"the close fails", FileFault::kCloseFails},
      {"the rename fails", FileFault::kRenameFails},
      {"the size read back differs", FileFault::kSizeDiffers},
  };
  const gradle::Case fresh = gradle::Cases()[0];
  for (const NamedFault& f : kWriteFaults) {
    SCOPED_TRACE(f.name);
    standin::ClearCaptures();
    ASSERT_TRUE(standin::WriteBytes(script_, fresh.script));
    Load();
    lib_->InjectFileFault(L"", f.fault);  // every file the library opens
    Prepare();
    lib_->InjectFileFault(L"", FileFault::kNone);
    EXPECT_EQ(Script(), fresh.script) << "a disk that fills up must not cost the user the script";
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(twtest::NamesIn(project_ + L"\\app"), std::vector<std::wstring>{L"build.gradle"});
    Prepare();
    EXPECT_EQ(Script(), fresh.expected);
    UnloadAndCheckNothingLeft(f.name);
  }
}

// A fresh name that is taken already (another program made that file just now): that
// file keeps its bytes, the next name is tried, and the script is patched.
TEST_F(AndroidFileFaultTest, TakenFreshNameIsPassedOver) {
  const gradle::Case fresh = gradle::Cases()[0];
  ASSERT_TRUE(standin::WriteBytes(script_, fresh.script));
  Load();
  lib_->InjectFileFault(L"", FileFault::kNameTaken);
  Prepare();
  lib_->InjectFileFault(L"", FileFault::kNone);
  EXPECT_EQ(Script(), fresh.expected);
  const std::vector<std::wstring> names = twtest::NamesIn(project_ + L"\\app");
  ASSERT_EQ(names.size(), 2u) << "the other program's file and the script";
  const std::wstring other = names[0] == L"build.gradle" ? names[1] : names[0];
  std::string bytes;
  EXPECT_TRUE(standin::ReadBytes(project_ + L"\\app\\" + other, &bytes));
  EXPECT_EQ(bytes, standin::kTakenNameBytes) << standin::Utf8(other);
  EXPECT_TRUE(Messages().empty());
}

// ---- The Flash folder -----------------------------------------------------------------------

TEST_F(FileFaultTest, FlashFileThatCannotBeCopiedIsSkippedSilently) {
  const std::wstring flash = folder_ / L"Tidewire.Flash";
  ASSERT_TRUE(standin::WriteBytes(flash + L"\\a.swc", "first"));
  ASSERT_TRUE(standin::WriteBytes(flash + L"\\lib\\b.as", "second"));
  ASSERT_TRUE(standin::WriteBytes(flash + L"\\lib\\c.as", "third"));
  for (const NamedFault& f : {kReadFaults[0], kReadFaults[1]}) {
    SCOPED_TRACE(f.name);
    standin::ClearCaptures();
    const std::wstring build = folder_ / (L"build-" + std::to_wstring(static_cast<int>(f.fault)));
    ASSERT_TRUE(standin::MakeFolders(build));
    Load();
    lib_->InjectFileFault(L"\\b.as", f.fault);
    Export<void(WINAPI*)(void*, void*, const wchar_t*)>("PrepareFlexBuild")(
        host_.Get(), nullptr, (build + L"\\").c_str());
    std::string bytes;
    EXPECT_TRUE(standin::ReadBytes(build + L"\\a.swc", &bytes) && bytes == "first");
    EXPECT_TRUE(standin::ReadBytes(build + L"\\lib\\c.as", &bytes) && bytes == "third");
    EXPECT_FALSE(standin::ReadBytes(build + L"\\lib\\b.as", &bytes));
    EXPECT_TRUE(Messages().empty());
    UnloadAndCheckNothingLeft(f.name);
  }
}

// ---- A host that refuses to resize ------------------------------------------------------------

TEST_F(FileFaultTest, RefusedResizeLeavesTheBlockAndTheHeapAsTheyWere) {
  Load();
  ASSERT_EQ(Initialize(), 0);
  void* block = standin::NewEditData(24);
  const auto get_properties = [&] {
    host_.resized = nullptr;
    Export<int32_t(WINAPI*)(void*, void*, int32_t)>("GetProperties")(host_.Get(), block, 0);
    if (host_.resized != nullptr) block = host_.resized;
  };
  const auto bytes = [&] {
    return std::string(static_cast<const char*>(block), standin::EditDataSize(block));
  };
  const size_t live = standin::LibraryLiveAllocations();

  host_.refuse_resize = true;
  get_properties();
  EXPECT_EQ(bytes(), std::string(24, '\0'));
  EXPECT_EQ(Messages().size(), 1u);
  EXPECT_EQ(standin::LibraryLiveAllocations(), live);

  host_.refuse_resize = false;
  get_properties();
  const std::string written = bytes();
  ASSERT_GT(written.size(), 24u);

  // A longer text needs a larger block: refused, the temporary layout is released.
  standin::ClearCaptures();
  host_.refuse_resize = true;
  HostValue* value =
      HostValue::Make<kSTRW>()->Put(8, L"a text longer than the default one, by far");
  Export<void(WINAPI*)(void*, void*, int32_t, void*)>("SetPropValue")(host_.Get(), block, 0x80000,
                                                                      value->Get());
  delete value;
  EXPECT_EQ(bytes(), written);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Narrow(Messages()[0].text.c_str()),
            "NULL returned from EDITDATA reallocation. Property changed cancelled.");
  EXPECT_EQ(standin::LibraryLiveAllocations(), live);
  standin::FreeEditData(block);
}

}  // namespace
}  // namespace twtest
