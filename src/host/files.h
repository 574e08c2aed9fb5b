// Locating the library's companion files and reading them or its own resources.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tw {

inline constexpr size_t kPathCapacity = 260;  // wide characters, terminator included

// The path of an existing file or folder named after this library with `suffix` as
// its extension: beside the library, then in the host program's folder, then in its
// Data/Runtime folder. Empty when none exists.
std::u16string FindExtensionFile(const std::u16string& suffix);

// FindExtensionFile with the language code and a dot before `name`, then with `name`.
// `localized`, when given, tells whether the language-qualified name was found.
std::u16string FindLocalizedFile(const std::u16string& name, bool* localized = nullptr);

enum class ReadSource { kNothing = 0, kFile = 1, kResource = 2 };

// Bytes read by ReadFileOrResource. File bytes are owned here and followed by one
// zero byte; resource bytes stay in the module and are never released.
struct FileOrResource {
  ReadSource source = ReadSource::kNothing;
  bool localized = false;  // the file read has the language code in its name
  const uint8_t* data = nullptr;
  size_t size = 0;
  std::vector<uint8_t> file_bytes;
};

// Reads the file that FindLocalizedFile finds for `name`, or else (when
// `resource_number` is not 0) the library's "QUIRE" resource of that number. A found
// file that cannot be opened gives nothing and the resource is not tried. A missing
// resource is reported in a message box.
FileOrResource ReadFileOrResource(const std::u16string& name, int resource_number);

// This library's full file name.
std::u16string ModuleFileName();

// This library's file name without its folder and without the extension after its
// last dot ("Tidewire" for ...\Tidewire.mfx): the name its companion files, its
// dependency on its own document and its message captions are made of.
std::u16string ModuleBaseName();

// Whether other programs may write to a file while the library reads it.
enum class OtherWriters { kAllowed, kRefused };

// Gives room for a file of `size` bytes read by ReadWholeFile: at least `size`
// writable bytes, or null when memory cannot be had. `context` is ReadWholeFile's.
using FileRoom = void* (*)(size_t size, void* context);

// Reads the whole file at `path` into the room that `room` gives for its length.
// False when the file cannot be opened, its length cannot be told, no room is given
// or what is read is not the whole file: fewer bytes than its length (it shrank) or
// more after them (it grew). Whatever the room holds after a false is not the file.
bool ReadWholeFile(const char16_t* path, OtherWriters others, FileRoom room, void* context);

}  // namespace tw
