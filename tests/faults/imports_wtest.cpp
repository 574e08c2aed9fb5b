// Every system call the library imports, accounted for: each one is behind the fault
// hooks (standin/lib/faults.cpp's table, which the fault tests fail), or listed below
// with the reason it is left alone. A file, heap or process call added to the library
// fails here until it is hooked or listed, so no such call escapes the fault tests
// unnoticed.
//
// The imports are read from the built file itself (its PE import table, parsed here),
// and a hook counts as in place only when the loaded library's import slot leads to
// the hook's own function.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "faults.h"
#include "files.h"
#include "library.h"

namespace {

// One import of the file: the DLL (in lower case), the function, and the address of its
// slot in the import address table, relative to the image base.
struct Import {
  std::string dll;
  std::string function;
  DWORD slot_rva;
};

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The file's import table, read from its bytes: section headers map each RVA to a file
// offset. Imports by ordinal have no name to be held to anything: they come back with
// the function "#N" so that they fail as unaccounted.
std::vector<Import> ImportsOfFile(const std::string& bytes, std::string* error) {
  std::vector<Import> imports;
  const auto fail = [&](const char* what) {
    *error = what;
    return std::vector<Import>();
  };
  const auto at = [&](size_t offset, size_t size) -> const unsigned char* {
    if (offset > bytes.size() || size > bytes.size() - offset) return nullptr;
    return reinterpret_cast<const unsigned char*>(bytes.data()) + offset;
  };
  IMAGE_DOS_HEADER dos;
  if (at(0, sizeof dos) == nullptr) return fail("shorter than a DOS header");
  std::memcpy(&dos, bytes.data(), sizeof dos);
  IMAGE_NT_HEADERS32 nt;
  if (dos.e_magic != IMAGE_DOS_SIGNATURE || at(dos.e_lfanew, sizeof nt) == nullptr)
    return fail("no PE header");
  std::memcpy(&nt, bytes.data() + dos.e_lfanew, sizeof nt);
  if (nt.Signature != IMAGE_NT_SIGNATURE ||
      nt.OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC)
    return fail("not a 32-bit PE image");
  const size_t sections_at = dos.e_lfanew + offsetof(IMAGE_NT_HEADERS32, OptionalHeader) +
                             nt.FileHeader.SizeOfOptionalHeader;
  std::vector<IMAGE_SECTION_HEADER> sections(nt.FileHeader.NumberOfSections);
  if (at(sections_at, sections.size() * sizeof(IMAGE_SECTION_HEADER)) == nullptr)
    return fail("section table cut short");
  std::memcpy(sections.data(), bytes.data() + sections_at,
              sections.size() * sizeof(IMAGE_SECTION_HEADER));
  const auto offset_of = [&](DWORD rva) -> size_t {
    for (const IMAGE_SECTION_HEADER& s : sections) {
      const DWORD size = std::max(s.Misc.VirtualSize, s.SizeOfRawData);
      if (rva >= s.VirtualAddress && rva - s.VirtualAddress < size)
        return s.PointerToRawData + (rva - s.VirtualAddress);
    }
    return bytes.size();  // outside every section: reads as cut short
  };
  const auto text_at = [&](DWORD rva) -> std::string {
    const size_t offset = offset_of(rva);
    if (offset >= bytes.size()) return std::string();
    const size_t end = bytes.find('\0', offset);
    return end == std::string::npos ? std::string() : bytes.substr(offset, end - offset);
  };
  const IMAGE_DATA_DIRECTORY dir = nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (dir.VirtualAddress == 0) return imports;
  for (size_t d = 0;; ++d) {
    IMAGE_IMPORT_DESCRIPTOR desc;
    const unsigned char* p = at(offset_of(dir.VirtualAddress + d * sizeof desc), sizeof desc);
    if (p == nullptr) return fail("import descriptors cut short");
    std::memcpy(&desc, p, sizeof desc);
    if (desc.Name == 0) break;
    const std::string dll = Lower(text_at(desc.Name));
    const DWORD names = desc.OriginalFirstThunk != 0 ? desc.OriginalFirstThunk : desc.FirstThunk;
    for (DWORD i = 0;; ++i) {
      DWORD thunk = 0;
      const unsigned char* t = at(offset_of(names + i * 4), 4);
      if (t == nullptr) return fail("import names cut short");
      std::memcpy(&thunk, t, 4);
      if (thunk == 0) break;
      const DWORD slot = desc.FirstThunk + i * 4;
      if (IMAGE_SNAP_BY_ORDINAL32(thunk)) {
        std::string ordinal = "#";
        ordinal += std::to_string(IMAGE_ORDINAL32(thunk));
        imports.push_back({dll, ordinal, slot});
      } else {
        // IMAGE_IMPORT_BY_NAME: a two-byte hint, then the name.
        imports.push_back({dll, text_at(thunk + 2), slot});
      }
    }
  }
  return imports;
}

// The library's file, heap and process calls that the fault hooks leave alone, each
// with the reason. A call moved behind the hooks is taken off this list (the test says
// so when both hold it).
struct Unhooked {
  const char* function;
  const char* reason;
};
const Unhooked kUnhookedOnPurpose[] = {
    // Files.
    {"fseek",
     "on a file opened through the hooked _wfsopen; its faults come through ftell and fread"},
    {"fgetc",
     "the end-of-file probe after a whole read, on a file opened through the hooked _wfsopen"},
    {"CreateDirectoryW", "the Flash copy's folders, made in the build folder the host names"},
    {"FindFirstFileW", "the Flash copy's walk of the library's own Flash folder"},
    {"FindNextFileW", "the Flash copy's walk of the library's own Flash folder"},
    {"FindClose", "the Flash copy's walk of the library's own Flash folder"},
    {"GetFileInformationByHandle", "asks an open file or folder what it is; opens nothing"},
    {"GetFileTime", "the last-write time of a Flash file the copy has open; opens nothing"},
    {"GetFinalPathNameByHandleW", "names where an open file or folder really is; opens nothing"},
    // Modules and the library's own image, which Windows holds in memory.
    {"GetModuleFileNameW", "the library's and the host program's own names, kept by Windows"},
    {"GetModuleHandleA",
     "the statically linked runtime's, at start; the library's code never calls it"},
    {"GetModuleHandleW",
     "the statically linked runtime's, at start; the library's code never calls it"},
    {"GetModuleHandleExW", "finds the surface library the host has loaded; loads nothing"},
    {"LoadLibraryA",
     "the statically linked runtime's, at start; the library's code never calls it"},
    {"LoadLibraryExW", "maps the running host program's own file to read its language string"},
    {"FreeLibrary", "gives back the host program's file that LoadLibraryExW mapped"},
    {"GetProcAddress", "functions of modules already loaded"},
    {"VirtualProtect",
     "the statically linked runtime's, at load; the library's code never calls it"},
    {"VirtualQuery", "whether the host's memory can be read, before it is read"},
    // Processes and threads: the library starts none; the threads runtime linked in
    // statically imports these for threads that are never made.
    {"GetCurrentProcess", "a constant handle; opens nothing"},
    {"GetCurrentProcessId", "part of a fresh file's name"},
    {"OpenProcess", "the threads runtime's, for threads the library never makes"},
    {"DuplicateHandle", "the threads runtime's, for threads the library never makes"},
    {"GetHandleInformation", "the threads runtime's, for threads the library never makes"},
    {"GetProcessAffinityMask", "the threads runtime's, for threads the library never makes"},
    {"SetProcessAffinityMask", "the threads runtime's, for threads the library never makes"},
    {"_beginthreadex", "the threads runtime's, for threads the library never makes"},
    {"_endthreadex", "the threads runtime's, for threads the library never makes"},
    {"GetCurrentThreadId", "the threads runtime's, for threads the library never makes"},
    {"GetCurrentThread", "the threads runtime's, for threads the library never makes"},
    {"GetThreadContext", "the threads runtime's, for threads the library never makes"},
    {"SetThreadContext", "the threads runtime's, for threads the library never makes"},
    {"SuspendThread", "the threads runtime's, for threads the library never makes"},
    {"ResumeThread", "the threads runtime's, for threads the library never makes"},
    {"GetThreadPriority", "the threads runtime's, for threads the library never makes"},
    {"SetThreadPriority", "the threads runtime's, for threads the library never makes"},
    {"abort", "ends the process: nothing after it to test"},
    {"exit", "ends the process: nothing after it to test"},
    {"_amsg_exit", "ends the process: nothing after it to test"},
    // The runtime's last words on the console before it ends the process.
    {"_iob", "the runtime's standard streams, for its last words before it ends the process"},
    {"fprintf", "the runtime's last words before it ends the process"},
    {"vfprintf", "the runtime's last words before it ends the process"},
    {"printf", "the runtime's last words before it ends the process"},
    {"fputc", "the runtime's last words before it ends the process"},
};

// The library's imports that are no file, heap or process call, by what they are.
struct OtherCalls {
  const char* what;
  std::vector<const char*> functions;
};
const OtherCalls kOtherCalls[] = {
    {"locks, events and thread-local values (the runtime's and the one-time construction)",
     {"AcquireSRWLockExclusive", "ReleaseSRWLockExclusive", "InitializeCriticalSection",
      "DeleteCriticalSection", "EnterCriticalSection", "LeaveCriticalSection",
      "TryEnterCriticalSection", "CreateEventA", "SetEvent", "ResetEvent", "CreateSemaphoreA",
      "ReleaseSemaphore", "WaitForSingleObject", "WaitForMultipleObjects", "Sleep", "TlsAlloc",
      "TlsGetValue", "TlsSetValue"}},
    {"errors, exceptions and debugger output (the stand-in captures the output)",
     {"GetLastError", "SetLastError", "RaiseException", "AddVectoredExceptionHandler",
      "RemoveVectoredExceptionHandler", "IsDebuggerPresent", "OutputDebugStringA",
      "OutputDebugStringW", "_errno", "strerror", "__setusermatherr", "_setjmp3", "longjmp",
      "_initterm", "_lock", "_unlock"}},
    {"clocks", {"GetSystemTimeAsFileTime", "GetTickCount", "GetTickCount64"}},
    {"text and its conversions",
     {"MultiByteToWideChar",
      "WideCharToMultiByte",
      "IsDBCSLeadByteEx",
      "CompareStringOrdinal",
      "__mb_cur_max",
      "localeconv",
      "setlocale",
      "atoi",
      "wcstol",
      "_ultoa",
      "memchr",
      "memcmp",
      "memcpy",
      "memmove",
      "memset",
      "strchr",
      "strcmp",
      "strcpy",
      "strlen",
      "strncmp",
      "strstr",
      "wcslen"}},
    {"the library's resources, mapped with its image",
     {"FindResourceW", "LoadResource", "LockResource", "SizeofResource", "LoadStringW"}},
    {"security descriptors read in memory (the descriptors themselves come through the hooked "
     "GetFileSecurityW)",
     {"GetSecurityDescriptorOwner", "EqualSid"}},
    {"menus and message boxes (the stand-in captures the message boxes)",
     {"AppendMenuW", "CreatePopupMenu", "DestroyMenu", "MessageBoxW"}},
};

class ImportTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string bytes;
    ASSERT_TRUE(standin::ReadBytes(standin::BuiltLibraryPath(), &bytes))
        << standin::Utf8(standin::BuiltLibraryPath()) << " cannot be read";
    std::string error;
    imports_ = ImportsOfFile(bytes, &error);
    ASSERT_TRUE(error.empty()) << "the import table cannot be read: " << error;
    ASSERT_FALSE(imports_.empty()) << "the library imports nothing: its table was misread";
  }

  static const standin::ImportHook* HookOf(const Import& import) {
    for (const standin::ImportHook& hook : standin::FaultHooks()) {
      if (Lower(hook.dll) == import.dll && import.function == hook.function) return &hook;
    }
    return nullptr;
  }

  static std::map<std::string, std::string> Accounted() {
    std::map<std::string, std::string> listed;
    for (const Unhooked& u : kUnhookedOnPurpose) listed[u.function] = u.reason;
    for (const OtherCalls& group : kOtherCalls) {
      for (const char* f : group.functions) listed[f] = group.what;
    }
    return listed;
  }

  std::vector<Import> imports_;
};

TEST_F(ImportTableTest, EveryImportIsBehindTheFaultHooksOrListedWithItsReason) {
  const std::map<std::string, std::string> listed = Accounted();
  for (const Import& import : imports_) {
    const standin::ImportHook* hook = HookOf(import);
    const bool is_listed = listed.count(import.function) != 0;
    EXPECT_TRUE(hook != nullptr || is_listed)
        << import.dll << "!" << import.function
        << " is imported by the library but neither behind the fault hooks (the table of "
           "standin/lib/faults.cpp) nor listed in "
        << __FILE__ << " with the reason it is left alone";
    EXPECT_FALSE(hook != nullptr && is_listed)
        << import.dll << "!" << import.function
        << " is behind the fault hooks and still listed as left alone: take it off the list";
  }
}

TEST_F(ImportTableTest, EveryListedCallIsImported) {
  // A list that names calls the library no longer makes says less than it seems to.
  std::set<std::string> imported;
  for (const Import& import : imports_) imported.insert(import.function);
  for (const auto& [function, reason] : Accounted()) {
    EXPECT_EQ(imported.count(function), 1u)
        << function << " is listed (" << reason << ") but the library does not import it";
  }
}

TEST_F(ImportTableTest, EveryHookedImportOfTheLoadedLibraryLeadsToItsHook) {
  standin::TempFolder folder;
  standin::Library lib(folder.Path());
  const auto* base = reinterpret_cast<const unsigned char*>(lib.Handle());
  size_t hooked = 0;
  for (const Import& import : imports_) {
    const standin::ImportHook* hook = HookOf(import);
    if (hook == nullptr) continue;
    ++hooked;
    void* slot = nullptr;
    std::memcpy(&slot, base + import.slot_rva, sizeof slot);
    EXPECT_EQ(slot, hook->replacement)
        << import.dll << "!" << import.function
        << ": the loaded library's import slot does not lead to the fault hook";
  }
  EXPECT_GT(hooked, 0u) << "no import of the library is behind the fault hooks";
}

}  // namespace
