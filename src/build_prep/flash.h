// Copying the extension's Flash folder into a Flash build (Windows only).
#pragma once

#include <string>

namespace tw::build {

// Copies the files of `source` and, recursively, its sub-folders into `destination`;
// both end with a path separator, and names are appended to them as they stand. Names
// that begin with a dot are left out at every depth, existing files are replaced,
// existing folders reused, and each failure leaves out only what it concerns. A folder
// link that leads back to a folder being copied is left out, so that the walk ends.
void CopyFolderTree(const std::u16string& source, const std::u16string& destination);

}  // namespace tw::build
