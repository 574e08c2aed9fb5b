// The SDK object's life: its construction from a parsed document, in the one order
// the library, the fuzz targets and the benchmark share, and its destruction.
#pragma once

#include "document/document.h"

namespace tw {

struct SDK;
struct HostServices;

// The parts of the SDK object that belong to the platform: the icon surface and the
// menus (the language's three menu arrays, kept in the SDK object for the host's menu
// requests, and gone with it). The library gives the Win32 ones (sdk_win32.cpp);
// native builds give their own or none.
class PlatformParts {
 public:
  virtual void LoadIcon(SDK& sdk, const HostServices* host) = 0;
  // May throw std::bad_alloc, after releasing what it made (the library's own keeps
  // three references and throws nothing; the document fuzz target walks the menus).
  virtual void KeepMenus(SDK& sdk, const doc::Value& language) = 0;
  virtual void ReleaseIcon(SDK& sdk) = 0;

 protected:
  ~PlatformParts() = default;
};

// Parts that make nothing, for builds that have no icon or menus to make.
class NoPlatformParts final : public PlatformParts {
 public:
  void LoadIcon(SDK&, const HostServices*) override {}
  void KeepMenus(SDK&, const doc::Value&) override {}
  void ReleaseIcon(SDK&) override {}
};

// Builds the SDK object from `root`, which it takes over: the icon, the current
// language (without one the construction ends there, after a message), the ACE table,
// the property definitions, the menus and the check of the "About" texts; then, and
// only then, makes it the module-wide g_sdk. Out of memory half-way, nothing
// half-built is kept (g_sdk stays null, so that the next Initialize builds the whole
// object again) and std::bad_alloc goes on to the caller.
void ConstructSdk(json_value* root, const HostServices* host, PlatformParts& parts);

// Destroys g_sdk, when there is one, in the reverse order of the construction, with
// everything it keeps: the language chosen from Mosskit.ini, the menu arrays, the
// initial edit-data size, the dependency list and the help file name. g_sdk is null
// afterwards.
void DestroySdk(PlatformParts& parts);

// Frees a null-terminated dependency list (null: nothing) and each of its entries.
void FreeDependencyList(char16_t** list);

}  // namespace tw
