// Copying the extension's Flash folder into a Flash build (Windows only).
#pragma once

#include <string>

namespace tw::build {

// Copies the files of `source` and, recursively, its sub-folders into `destination`;
// both end with a path separator, and names are appended to them as they stand. Names
// that begin with a dot are left out at every depth, existing files are replaced,
// existing folders reused, and each failure leaves out only what it concerns. Folder
// links are followed, but no folder is copied twice (folders are told apart by the
// file system's identity, not by name; a folder by its own name wins over a link to
// it beside it) and nothing of the destination is ever a source (the destination
// itself, the folders the copy writes to, anything a link leads to inside it), so the
// copy ends after one pass: a build folder inside the source, or a link to a parent of
// the build folder, included. A source that lies inside the destination is still
// copied whole.
//
// Each file lands whole or not at all: it is written to a fresh file beside its place,
// every write checked and its size read back before it replaces any older copy in one
// rename (not flushed: every build copies it again), and
// on any failure the older copy stays as it was. It keeps the source's attributes and
// last-write time. Nothing is written outside the build's own tree (the folder the
// destination's names land in: the destination, or the folder holding it when it lacks
// its final separator), nor inside the source unless the destination itself lies there,
// whatever links lead to; a listed name holding a separator is left out.
void CopyFolderTree(const std::u16string& source, const std::u16string& destination);

}  // namespace tw::build
