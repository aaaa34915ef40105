#pragma once
// What every tree copy and tree removal checks before it touches anything: that a removal is not
// pointed at a drive root, and that a copy does not land inside the tree it reads. Both are
// answered by file identity, never by how the paths are spelt.
//
// Internal to the library.
#include <cstddef>

namespace support::trees {

// The longest directory (characters) the tree operations take; longer ones are refused whole.
inline constexpr std::size_t kTreeDirectoryLimit = 499;

// The directory the walker reads for `directory`: "." for the empty text (the working
// directory), "X:\" for a bare designator (its root), else the text itself. Written to out,
// which holds kTreeDirectoryLimit + 2 characters; false when the text does not fit.
bool WalkableDirectory(const char* directory, char* out);

// True when removing below `directory` would empty a drive root or "/": the directory is, by
// identity, the root of a mapped drive or "/".
// A text whose last component holds a wildcard ("X:\*.*") is judged by the folder it searches.
bool IsProtectedRoot(const char* directory);

// True when `target`, or the nearest of its ancestors that exists, is `source` or lies below it.
// The target's "." and ".." are applied by name first, as the platform applies them, and the
// existing ancestor is then climbed by its real parents (links followed), so a detour, another
// letter, a POSIX path or a link into the source is seen for what it is.
bool LandsInside(const char* target, const char* source);

}  // namespace support::trees
