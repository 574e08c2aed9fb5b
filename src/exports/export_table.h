// Every entry point of the library, at its fixed ordinal, with the bytes of arguments
// it takes from the stack (the @N of its stdcall name). src/Tidewire.def builds the
// export table; a test holds the two against each other and the built library against
// both, so that this is the one list the tests and tools read.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tw {

struct ExportEntry {
  const char* name;
  uint16_t ordinal;
  uint16_t argument_bytes;
};

inline constexpr ExportEntry kExportTable[] = {
    // Module lifecycle and general exports
    {"GetInfos", 2, 4},
    {"LoadObject", 6, 16},
    {"UnloadObject", 7, 12},
    {"GetHelpFileName", 16, 0},
    {"UpdateFileNames", 23, 16},
    {"Initialize", 25, 8},
    {"Free", 26, 4},
    {"GetObjInfos", 36, 28},
    {"GetDependencies", 44, 0},
    {"UpdateEditStructure", 78, 8},
    {"StartApp", 85, 8},
    {"EndApp", 86, 8},
    {"StartFrame", 87, 12},
    {"EndFrame", 88, 12},
    {"GetDebugTree", 110, 4},
    {"GetDebugItem", 111, 12},
    {"EditDebugItem", 112, 8},
    // Edit-time object and display
    {"PutObject", 8, 16},
    {"RemoveObject", 9, 16},
    {"MakeIconEx", 11, 20},
    {"CreateObject", 14, 12},
    {"EditObject", 18, 16},
    {"GetObjectRect", 19, 16},
    {"EditorDisplay", 20, 20},
    {"IsTransparent", 21, 20},
    {"PrepareToWriteObject", 22, 12},
    {"UsesFile", 30, 8},
    {"CreateFromFile", 31, 12},
    {"DuplicateObject", 32, 12},
    {"GetTextCaps", 37, 8},
    {"GetTextAlignment", 38, 8},
    {"SetTextAlignment", 39, 12},
    {"GetTextFont", 40, 20},
    {"SetTextFont", 41, 16},
    {"GetTextClr", 42, 8},
    {"SetTextClr", 43, 12},
    {"GetFilters", 45, 16},
    {"InitParameter", 69, 12},
    {"EditParameter", 70, 12},
    {"GetParameterString", 71, 20},
    // Menus
    {"GetConditionMenu", 60, 12},
    {"GetActionMenu", 61, 12},
    {"GetExpressionMenu", 62, 12},
    {"GetConditionCodeFromMenu", 63, 8},
    {"GetActionCodeFromMenu", 64, 8},
    {"GetExpressionCodeFromMenu", 65, 8},
    // ACE texts and records
    {"GetConditionString", 66, 16},
    {"GetActionString", 67, 16},
    {"GetExpressionString", 68, 16},
    {"GetConditionTitle", 72, 20},
    {"GetActionTitle", 73, 20},
    {"GetExpressionTitle", 74, 16},
    {"GetConditionInfos", 75, 8},
    {"GetActionInfos", 76, 8},
    {"GetExpressionInfos", 77, 8},
    {"GetExpressionParam", 89, 20},
    // Property sheet
    {"GetProperties", 100, 12},
    {"ReleaseProperties", 101, 12},
    {"GetPropValue", 102, 12},
    {"SetPropValue", 103, 16},
    {"IsPropEnabled", 104, 12},
    {"GetPropCheck", 105, 12},
    {"SetPropCheck", 106, 16},
    {"GetPropCreateParam", 107, 12},
    {"ReleasePropCreateParam", 108, 16},
    {"EditProp", 109, 12},
    // Run time
    {"CreateRunObject", 50, 12},
    {"DestroyRunObject", 51, 8},
    {"HandleRunObject", 52, 4},
    {"DisplayRunObject", 53, 4},
    {"PauseRunObject", 57, 4},
    {"ContinueRunObject", 58, 4},
    {"GetRunObjectInfos", 59, 8},
    {"GetRunObjectDataSize", 80, 8},
    {"SaveRunObject", 113, 8},
    {"LoadRunObject", 114, 8},
    // Build preparation
    {"PrepareFlexBuild", 115, 12},
    {"PrepareAndroidBuild", 200, 12},
};

inline constexpr size_t kExportCount = sizeof kExportTable / sizeof kExportTable[0];

}  // namespace tw
