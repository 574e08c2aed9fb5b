// The signatures of the library's exports, as the host calls them, for the programs
// that load the library (the stand-in, the Windows tests and the memory check). The
// host's structures are plain addresses here. Each signature's argument bytes are held
// against the export table (export_table.h), which a test holds against
// src/Tidewire.def, whose stdcall names the library's own definitions must match to
// link.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "exports/export_table.h"
#include "host/abi.h"

// Declared here so that MenuHandle can name the type behind HMENU without windows.h. It has to
// stay outside the namespace: inside, it would be a new type of its own, and the menu exports'
// results would no longer be HMENU values to a program that includes windows.h.
struct HMENU__;

namespace tw::exports {

using MenuHandle = HMENU__*;  // HMENU

using GetInfosFn = uint32_t(TW_STDCALL*)(int32_t code);
// The host's information codes that GetInfos answers (any other is answered with 0).
enum InfoCode : int32_t {
  kInfoVersion = 0,        // the extension's version
  kInfoPluginVersion = 2,  // the version of the plug-in interface
  kInfoMinimumBuild = 7,   // the oldest host build it works with
  kInfoWideTexts = 8,      // 1: its texts are wide characters
};
using LoadObjectFn = int32_t(TW_STDCALL*)(void* host, const wchar_t* file, void* edit_data,
                                          int32_t reserved);
using UnloadObjectFn = void(TW_STDCALL*)(void* host, void* edit_data, int32_t reserved);
using GetHelpFileNameFn = const wchar_t*(TW_STDCALL*)();
using UpdateFileNamesFn = void(TW_STDCALL*)(void* host, const wchar_t* application, void* edit_data,
                                            void* update);
using InitializeFn = int32_t(TW_STDCALL*)(void* host, int32_t quiet);
using FreeFn = int32_t(TW_STDCALL*)(void* host);
using GetObjInfosFn = void(TW_STDCALL*)(void* host, void* edit_data, wchar_t* name, wchar_t* author,
                                        wchar_t* copyright, wchar_t* comment, wchar_t* url);
using GetDependenciesFn = const wchar_t* const*(TW_STDCALL*)();
using UpdateEditStructureFn = void*(TW_STDCALL*)(void* host, void* old_edit_data);
using StartAppFn = void(TW_STDCALL*)(void* host, int32_t);
using EndAppFn = void(TW_STDCALL*)(void* host, int32_t);
using StartFrameFn = void(TW_STDCALL*)(void* host, int32_t, int32_t);
using EndFrameFn = void(TW_STDCALL*)(void* host, int32_t, int32_t);
using GetDebugTreeFn = const uint16_t*(TW_STDCALL*)(void* run_block);
using GetDebugItemFn = void(TW_STDCALL*)(void* buffer, void* run_block, int32_t id);
using EditDebugItemFn = void(TW_STDCALL*)(void* run_block, int32_t id);
using PutObjectFn = void(TW_STDCALL*)(void* host, void* level_object, void* edit_data,
                                      uint32_t count);
using RemoveObjectFn = void(TW_STDCALL*)(void* host, void* level_object, void* edit_data,
                                         uint32_t count);
using MakeIconExFn = int32_t(TW_STDCALL*)(void* host, void* icon_surface, void* name,
                                          void* object_info, void* edit_data);
using CreateObjectFn = int32_t(TW_STDCALL*)(void* host, void* level_object, void* edit_data);
using EditObjectFn = int32_t(TW_STDCALL*)(void* host, void* object_info, void* level_object,
                                          void* edit_data);
using GetObjectRectFn = void(TW_STDCALL*)(void* host, int32_t* rect, void* level_object,
                                          void* edit_data);
using EditorDisplayFn = void(TW_STDCALL*)(void* host, void* object_info, void* level_object,
                                          void* edit_data, int32_t* rect);
using IsTransparentFn = int32_t(TW_STDCALL*)(void* host, void* level_object, void* edit_data,
                                             int32_t x, int32_t y);
using PrepareToWriteObjectFn = void(TW_STDCALL*)(void* host, void* edit_data, void* object_info);
using UsesFileFn = int32_t(TW_STDCALL*)(void* host, const wchar_t* file);
using CreateFromFileFn = void(TW_STDCALL*)(void* host, const wchar_t* file, void* edit_data);
using DuplicateObjectFn = void(TW_STDCALL*)(void* host, void* object_info, void* edit_data);
using GetTextCapsFn = uint32_t(TW_STDCALL*)(void* host, void* edit_data);
using GetTextAlignmentFn = uint32_t(TW_STDCALL*)(void* host, void* edit_data);
using SetTextAlignmentFn = void(TW_STDCALL*)(void* host, void* edit_data, uint32_t alignment);
using GetTextFontFn = int32_t(TW_STDCALL*)(void* host, void* edit_data, void* font, wchar_t* style,
                                           int32_t capacity);
using SetTextFontFn = int32_t(TW_STDCALL*)(void* host, void* edit_data, void* font,
                                           const wchar_t* style);
using GetTextClrFn = uint32_t(TW_STDCALL*)(void* host, void* edit_data);
using SetTextClrFn = void(TW_STDCALL*)(void* host, void* edit_data, uint32_t colour);
using GetFiltersFn = int32_t(TW_STDCALL*)(void* host, void* edit_data, uint32_t flags,
                                          void* filters);
using InitParameterFn = void(TW_STDCALL*)(void* host, int32_t code, void* parameter);
using EditParameterFn = void(TW_STDCALL*)(void* host, int32_t code, void* parameter);
using GetParameterStringFn = void(TW_STDCALL*)(void* host, int32_t code, void* parameter,
                                               wchar_t* buffer, int32_t capacity);
using GetConditionMenuFn = MenuHandle(TW_STDCALL*)(void* host, void* object_info, void* edit_data);
using GetActionMenuFn = MenuHandle(TW_STDCALL*)(void* host, void* object_info, void* edit_data);
using GetExpressionMenuFn = MenuHandle(TW_STDCALL*)(void* host, void* object_info, void* edit_data);
using GetConditionCodeFromMenuFn = uint32_t(TW_STDCALL*)(void* host, uint32_t id);
using GetActionCodeFromMenuFn = uint32_t(TW_STDCALL*)(void* host, uint32_t id);
using GetExpressionCodeFromMenuFn = uint32_t(TW_STDCALL*)(void* host, uint32_t id);
using GetConditionStringFn = void(TW_STDCALL*)(void* host, int32_t code, wchar_t* buffer,
                                               int32_t capacity);
using GetActionStringFn = void(TW_STDCALL*)(void* host, int32_t code, wchar_t* buffer,
                                            int32_t capacity);
using GetExpressionStringFn = void(TW_STDCALL*)(void* host, int32_t code, wchar_t* buffer,
                                                int32_t capacity);
using GetConditionTitleFn = void(TW_STDCALL*)(void* host, int32_t code, int32_t parameter,
                                              wchar_t* buffer, int32_t capacity);
using GetActionTitleFn = void(TW_STDCALL*)(void* host, int32_t code, int32_t parameter,
                                           wchar_t* buffer, int32_t capacity);
using GetExpressionTitleFn = void(TW_STDCALL*)(void* host, int32_t code, wchar_t* buffer,
                                               int32_t capacity);
using GetConditionInfosFn = void*(TW_STDCALL*)(void* host, int32_t code);
using GetActionInfosFn = void*(TW_STDCALL*)(void* host, int32_t code);
using GetExpressionInfosFn = void*(TW_STDCALL*)(void* host, int32_t code);
using GetExpressionParamFn = void(TW_STDCALL*)(void* host, int32_t code, int32_t parameter,
                                               wchar_t* buffer, int32_t capacity);
using GetPropertiesFn = int32_t(TW_STDCALL*)(void* host, void* edit_data, int32_t master_item);
using ReleasePropertiesFn = void(TW_STDCALL*)(void* host, void* edit_data, int32_t master_item);
using GetPropValueFn = void*(TW_STDCALL*)(void* host, void* edit_data, int32_t id);
using SetPropValueFn = void(TW_STDCALL*)(void* host, void* edit_data, int32_t id, void* value);
using IsPropEnabledFn = int32_t(TW_STDCALL*)(void* host, void* edit_data, int32_t id);
using GetPropCheckFn = int32_t(TW_STDCALL*)(void* host, void* edit_data, int32_t id);
using SetPropCheckFn = void(TW_STDCALL*)(void* host, void* edit_data, int32_t id, int32_t state);
using GetPropCreateParamFn = uintptr_t(TW_STDCALL*)(void* host, void* edit_data, int32_t id);
using ReleasePropCreateParamFn = void(TW_STDCALL*)(void* host, void* edit_data, int32_t id,
                                                   uintptr_t parameter);
using EditPropFn = int32_t(TW_STDCALL*)(void* host, void* edit_data, int32_t id);
using CreateRunObjectFn = int32_t(TW_STDCALL*)(void* run_block, void* edit_data, void* create_info);
using DestroyRunObjectFn = int32_t(TW_STDCALL*)(void* run_block, int32_t fast);
using HandleRunObjectFn = int32_t(TW_STDCALL*)(void* run_block);
using DisplayRunObjectFn = int32_t(TW_STDCALL*)(void* run_block);
using PauseRunObjectFn = int32_t(TW_STDCALL*)(void* run_block);
using ContinueRunObjectFn = int32_t(TW_STDCALL*)(void* run_block);
using GetRunObjectInfosFn = int32_t(TW_STDCALL*)(void* host, void* infos);
using GetRunObjectDataSizeFn = uint32_t(TW_STDCALL*)(void* run_header, void* edit_data);
using SaveRunObjectFn = int32_t(TW_STDCALL*)(void* run_block, uint32_t file);
using LoadRunObjectFn = int32_t(TW_STDCALL*)(void* run_block, uint32_t file);
using PrepareFlexBuildFn = void(TW_STDCALL*)(void* host, void* driver, const wchar_t* folder);
using PrepareAndroidBuildFn = void(TW_STDCALL*)(void* host, void* driver, const wchar_t* folder);

// The routines in the entry tables that GetRunObjectInfos gives: the host calls an
// action's or condition's with the run block and two parameter words, an
// expression's with the run block and one.
using AceEntryFn = uint32_t(TW_STDCALL*)(void* run_block, uint32_t param1, uint32_t param2);
using ExpressionEntryFn = uint32_t(TW_STDCALL*)(void* run_block, uint32_t param);

// The bytes of arguments a signature takes from the stack.
template <typename Fn>
struct ArgumentBytes;
// Takes a function pointer type apart into its result R and its parameters A. The primary template
// has no definition, so anything but a function pointer of this form stops the build instead of
// yielding a number. R is matched but not counted, as results do not lie among the caller's stack
// arguments.
template <typename R, typename... A>
struct ArgumentBytes<R(TW_STDCALL*)(A...)> {
  // Each argument is rounded up to whole four-byte stack slots before adding: a size of 1 gives (1
  // + 3) / 4 * 4 = 4, a size of 4 gives 7 / 4 * 4 = 4, and a size of 8 gives 11 / 4 * 4 = 8. The
  // leading size_t{0} makes the sum valid for an empty parameter list, which gives 0, and keeps
  // the whole sum in size_t.
  static constexpr size_t kValue = (size_t{0} + ... + ((sizeof(A) + 3) / 4 * 4));
};

constexpr size_t ArgumentBytesOf(const char* name) {
  for (const ExportEntry& e : kExportTable) {
    if (std::char_traits<char>::compare(e.name, name, std::char_traits<char>::length(name)) == 0 &&
        e.name[std::char_traits<char>::length(name)] == '\0') {
      return e.argument_bytes;
    }
  }
  return SIZE_MAX;
}

#if defined(_WIN32) && !defined(_WIN64)
static_assert(ArgumentBytes<GetInfosFn>::kValue == ArgumentBytesOf("GetInfos"));
static_assert(ArgumentBytes<LoadObjectFn>::kValue == ArgumentBytesOf("LoadObject"));
static_assert(ArgumentBytes<UnloadObjectFn>::kValue == ArgumentBytesOf("UnloadObject"));
static_assert(ArgumentBytes<GetHelpFileNameFn>::kValue == ArgumentBytesOf("GetHelpFileName"));
static_assert(ArgumentBytes<UpdateFileNamesFn>::kValue == ArgumentBytesOf("UpdateFileNames"));
static_assert(ArgumentBytes<InitializeFn>::kValue == ArgumentBytesOf("Initialize"));
static_assert(ArgumentBytes<FreeFn>::kValue == ArgumentBytesOf("Free"));
static_assert(ArgumentBytes<GetObjInfosFn>::kValue == ArgumentBytesOf("GetObjInfos"));
static_assert(ArgumentBytes<GetDependenciesFn>::kValue == ArgumentBytesOf("GetDependencies"));
static_assert(ArgumentBytes<UpdateEditStructureFn>::kValue ==
              ArgumentBytesOf("UpdateEditStructure"));
static_assert(ArgumentBytes<StartAppFn>::kValue == ArgumentBytesOf("StartApp"));
static_assert(ArgumentBytes<EndAppFn>::kValue == ArgumentBytesOf("EndApp"));
static_assert(ArgumentBytes<StartFrameFn>::kValue == ArgumentBytesOf("StartFrame"));
static_assert(ArgumentBytes<EndFrameFn>::kValue == ArgumentBytesOf("EndFrame"));
static_assert(ArgumentBytes<GetDebugTreeFn>::kValue == ArgumentBytesOf("GetDebugTree"));
static_assert(ArgumentBytes<GetDebugItemFn>::kValue == ArgumentBytesOf("GetDebugItem"));
static_assert(ArgumentBytes<EditDebugItemFn>::kValue == ArgumentBytesOf("EditDebugItem"));
static_assert(ArgumentBytes<PutObjectFn>::kValue == ArgumentBytesOf("PutObject"));
static_assert(ArgumentBytes<RemoveObjectFn>::kValue == ArgumentBytesOf("RemoveObject"));
static_assert(ArgumentBytes<MakeIconExFn>::kValue == ArgumentBytesOf("MakeIconEx"));
static_assert(ArgumentBytes<CreateObjectFn>::kValue == ArgumentBytesOf("CreateObject"));
static_assert(ArgumentBytes<EditObjectFn>::kValue == ArgumentBytesOf("EditObject"));
static_assert(ArgumentBytes<GetObjectRectFn>::kValue == ArgumentBytesOf("GetObjectRect"));
static_assert(ArgumentBytes<EditorDisplayFn>::kValue == ArgumentBytesOf("EditorDisplay"));
static_assert(ArgumentBytes<IsTransparentFn>::kValue == ArgumentBytesOf("IsTransparent"));
static_assert(ArgumentBytes<PrepareToWriteObjectFn>::kValue ==
              ArgumentBytesOf("PrepareToWriteObject"));
static_assert(ArgumentBytes<UsesFileFn>::kValue == ArgumentBytesOf("UsesFile"));
static_assert(ArgumentBytes<CreateFromFileFn>::kValue == ArgumentBytesOf("CreateFromFile"));
static_assert(ArgumentBytes<DuplicateObjectFn>::kValue == ArgumentBytesOf("DuplicateObject"));
static_assert(ArgumentBytes<GetTextCapsFn>::kValue == ArgumentBytesOf("GetTextCaps"));
static_assert(ArgumentBytes<GetTextAlignmentFn>::kValue == ArgumentBytesOf("GetTextAlignment"));
static_assert(ArgumentBytes<SetTextAlignmentFn>::kValue == ArgumentBytesOf("SetTextAlignment"));
static_assert(ArgumentBytes<GetTextFontFn>::kValue == ArgumentBytesOf("GetTextFont"));
static_assert(ArgumentBytes<SetTextFontFn>::kValue == ArgumentBytesOf("SetTextFont"));
static_assert(ArgumentBytes<GetTextClrFn>::kValue == ArgumentBytesOf("GetTextClr"));
static_assert(ArgumentBytes<SetTextClrFn>::kValue == ArgumentBytesOf("SetTextClr"));
static_assert(ArgumentBytes<GetFiltersFn>::kValue == ArgumentBytesOf("GetFilters"));
static_assert(ArgumentBytes<InitParameterFn>::kValue == ArgumentBytesOf("InitParameter"));
static_assert(ArgumentBytes<EditParameterFn>::kValue == ArgumentBytesOf("EditParameter"));
static_assert(ArgumentBytes<GetParameterStringFn>::kValue == ArgumentBytesOf("GetParameterString"));
static_assert(ArgumentBytes<GetConditionMenuFn>::kValue == ArgumentBytesOf("GetConditionMenu"));
static_assert(ArgumentBytes<GetActionMenuFn>::kValue == ArgumentBytesOf("GetActionMenu"));
static_assert(ArgumentBytes<GetExpressionMenuFn>::kValue == ArgumentBytesOf("GetExpressionMenu"));
static_assert(ArgumentBytes<GetConditionCodeFromMenuFn>::kValue ==
              ArgumentBytesOf("GetConditionCodeFromMenu"));
static_assert(ArgumentBytes<GetActionCodeFromMenuFn>::kValue ==
              ArgumentBytesOf("GetActionCodeFromMenu"));
static_assert(ArgumentBytes<GetExpressionCodeFromMenuFn>::kValue ==
              ArgumentBytesOf("GetExpressionCodeFromMenu"));
static_assert(ArgumentBytes<GetConditionStringFn>::kValue == ArgumentBytesOf("GetConditionString"));
static_assert(ArgumentBytes<GetActionStringFn>::kValue == ArgumentBytesOf("GetActionString"));
static_assert(ArgumentBytes<GetExpressionStringFn>::kValue ==
              ArgumentBytesOf("GetExpressionString"));
static_assert(ArgumentBytes<GetConditionTitleFn>::kValue == ArgumentBytesOf("GetConditionTitle"));
static_assert(ArgumentBytes<GetActionTitleFn>::kValue == ArgumentBytesOf("GetActionTitle"));
static_assert(ArgumentBytes<GetExpressionTitleFn>::kValue == ArgumentBytesOf("GetExpressionTitle"));
static_assert(ArgumentBytes<GetConditionInfosFn>::kValue == ArgumentBytesOf("GetConditionInfos"));
static_assert(ArgumentBytes<GetActionInfosFn>::kValue == ArgumentBytesOf("GetActionInfos"));
static_assert(ArgumentBytes<GetExpressionInfosFn>::kValue == ArgumentBytesOf("GetExpressionInfos"));
static_assert(ArgumentBytes<GetExpressionParamFn>::kValue == ArgumentBytesOf("GetExpressionParam"));
static_assert(ArgumentBytes<GetPropertiesFn>::kValue == ArgumentBytesOf("GetProperties"));
static_assert(ArgumentBytes<ReleasePropertiesFn>::kValue == ArgumentBytesOf("ReleaseProperties"));
static_assert(ArgumentBytes<GetPropValueFn>::kValue == ArgumentBytesOf("GetPropValue"));
static_assert(ArgumentBytes<SetPropValueFn>::kValue == ArgumentBytesOf("SetPropValue"));
static_assert(ArgumentBytes<IsPropEnabledFn>::kValue == ArgumentBytesOf("IsPropEnabled"));
static_assert(ArgumentBytes<GetPropCheckFn>::kValue == ArgumentBytesOf("GetPropCheck"));
static_assert(ArgumentBytes<SetPropCheckFn>::kValue == ArgumentBytesOf("SetPropCheck"));
static_assert(ArgumentBytes<GetPropCreateParamFn>::kValue == ArgumentBytesOf("GetPropCreateParam"));
static_assert(ArgumentBytes<ReleasePropCreateParamFn>::kValue ==
              ArgumentBytesOf("ReleasePropCreateParam"));
static_assert(ArgumentBytes<EditPropFn>::kValue == ArgumentBytesOf("EditProp"));
static_assert(ArgumentBytes<CreateRunObjectFn>::kValue == ArgumentBytesOf("CreateRunObject"));
static_assert(ArgumentBytes<DestroyRunObjectFn>::kValue == ArgumentBytesOf("DestroyRunObject"));
static_assert(ArgumentBytes<HandleRunObjectFn>::kValue == ArgumentBytesOf("HandleRunObject"));
static_assert(ArgumentBytes<DisplayRunObjectFn>::kValue == ArgumentBytesOf("DisplayRunObject"));
static_assert(ArgumentBytes<PauseRunObjectFn>::kValue == ArgumentBytesOf("PauseRunObject"));
static_assert(ArgumentBytes<ContinueRunObjectFn>::kValue == ArgumentBytesOf("ContinueRunObject"));
static_assert(ArgumentBytes<GetRunObjectInfosFn>::kValue == ArgumentBytesOf("GetRunObjectInfos"));
static_assert(ArgumentBytes<GetRunObjectDataSizeFn>::kValue ==
              ArgumentBytesOf("GetRunObjectDataSize"));
static_assert(ArgumentBytes<SaveRunObjectFn>::kValue == ArgumentBytesOf("SaveRunObject"));
static_assert(ArgumentBytes<LoadRunObjectFn>::kValue == ArgumentBytesOf("LoadRunObject"));
static_assert(ArgumentBytes<PrepareFlexBuildFn>::kValue == ArgumentBytesOf("PrepareFlexBuild"));
static_assert(ArgumentBytes<PrepareAndroidBuildFn>::kValue ==
              ArgumentBytesOf("PrepareAndroidBuild"));
#endif

}  // namespace tw::exports
