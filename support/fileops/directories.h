#pragma once
// Creating a directory with all its missing parents, and removing a tree of directories that
// holds no files. Files are never removed here; the tree removals remove their files first and
// then call these for the emptied directories.
//
// Two styles per job, each with its own callers: the boolean forms repair a bare drive designator
// ("D:" becomes "D:\") in the caller's text, which must have room for one more character; the
// status forms (0 = done, 1 = not) leave the caller's text alone.
//
// Paths of more than kLongestDirectoryPath characters are refused as a whole, never cut. A
// removal never leaves the tree it is given: a link inside it (reparse-point bit) is removed as a
// link, and what it points to is never entered. A drive root, or "/", is never removed, whatever
// path names it.
#include <cstddef>

namespace support {

inline constexpr std::size_t kLongestDirectoryPath = 599;

// True when the directory exists afterwards. A drive root never counts as existing (false).
bool CreateDirectoryPath(char* path);
// 0 when the directory exists afterwards, 1 when not.
int EnsureDirectoryPath(const char* path);

// Clears each directory's attributes and removes it, its subdirectories first; a subdirectory
// that cannot be removed (it holds a file) is passed over and the others are still removed.
// True when the directory does not exist afterwards (a missing directory or a drive root given
// as "X:" or "X:\": true, nothing removed). "", "." and ".." (a relative text of "." and ".."
// alone) name no tree: true, nothing removed. A text of 260 to 599 characters, which the
// platform cannot look at, cannot be told missing: false, nothing removed.
bool RemoveDirectoryTree(char* directory);
// The same without touching attributes, in name order, ending at the first subdirectory that
// cannot be removed. 0 when the directory does not exist afterwards, 1 when it remains or cannot
// be looked at (260 characters and more).
int EnsureTreeRemoved(const char* directory);

}  // namespace support
