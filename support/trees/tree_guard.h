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

// The folder the walker reads for the directory text `directory`: "." for the empty text (the
// working directory), "X:\" for a bare designator (its root), else the text itself. Written to
// out, which holds kTreeDirectoryLimit + 2 characters; false when the text does not fit.
bool FolderToWalk(const char* directory, char* out);

// True when removing below `directory` would empty a drive root or "/": the directory is, by
// identity, the root of a mapped drive or "/".
// A text whose last component holds a wildcard ("X:\*.*") is judged by the folder it searches.
bool IsProtectedRoot(const char* directory);

// True for a text that names no tree to empty or remove: the empty text, and a relative text
// made of "." and ".." alone (".", "..", ".\..", "..\", "X:.."). Such a text stands for the
// working directory or a folder above it; a removal treats it as a missing directory and touches
// nothing (as rm -r refuses "." and ".."). An absolute text ending in "." or ".." ("T:\R\.")
// names its folder as usual.
bool NamesNoTree(const char* directory);

// Whether the platform can look at the path at all: it refuses any path of MaxPath characters or
// more, which then reads as missing whether or not it exists. A tree operation cannot tell what
// such a text names, so it never reports the tree gone, copied or missing for it.
bool CanLookAt(const char* path);

// The path names a folder the removals may empty: found by DirectoryExists, or by its attribute
// word when DirectoryExists does not count it (a text ending in "\." or "\.."). A drive root
// given as "X:" or "X:\" counts only by DirectoryExists (never).
bool IsRemovableFolder(const char* path);

// What a removal finds before it touches anything, asked in this order: a drive root or "/"
// (ProtectedRoot); a text that names no tree (NoTree: "", "." and ".."); a text the platform
// cannot look at (CannotTell); no directory (Missing); a link given as the directory (Link: only
// the link itself may go); else the tree to remove. The one place every tree removal asks; each
// maps the answers to its own results. The walk that follows asks again, of the root it holds
// open, whether it is a drive root or a link, so a swap after these checks changes nothing.
enum class RemovalStart { ProtectedRoot, NoTree, CannotTell, Missing, Link, Tree };
RemovalStart LookBeforeRemoval(const char* directory);

// True when `target`, or the nearest of its ancestors that exists, is `source` or lies below it.
// The target's "." and ".." are applied by name first, as the platform applies them, and the
// existing ancestor is then climbed by its real parents (links followed), so a detour, another
// letter, a POSIX path or a link into the source is seen for what it is.
bool LandsInside(const char* target, const char* source);

}  // namespace support::trees
