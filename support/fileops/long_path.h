#pragma once
// Single-file operations for paths of any length: existence, reading and setting the attribute
// word, removing, renaming or moving a file, and removing the files of one directory.
//
// A long path (more than 255 characters; exactly 255 is not long) is reached by working inside
// its directory: the working directory is switched to the path's directory, the file is named by
// its bare file name, and the working directory is switched back before the function returns.
// The caller's working directory is held by the platform as the directory itself (not as its
// name), so the caller is always back in the very folder it was in, with every drive's current
// directory as before, whatever that folder is called. When the switch is impossible (the
// directory is missing or itself beyond the platform's path limit, or the working directory
// cannot be held) nothing is done and the operation reports its failure result. So it is when
// the bare file name would not name an entry of that directory: a name holding ":" ("Z:x" is a
// file of drive Z's current directory) or a character no file name may hold (< > " | or a
// control character). A path that is not long is handed to the platform unchanged and the
// working directory is not touched. Paths longer than 599 characters are refused with the
// failure result. A null path is treated as a path that cannot be reached (see docs/file-access.md,
// "Null texts").
#include <cstddef>
#include <cstdint>

namespace support {

// A path longer than this is long.
inline constexpr std::size_t kLongPathThreshold = 255;
// The longest path these functions accept.
inline constexpr std::size_t kLongPathMaximum = 599;

// Results of MoveFileLong.
enum MoveResult : int {
  MoveDone = 0,           // the source has the target's name now (or already had it)
  MoveNothingToMove = 1,  // the source is no existing file, or the target is the empty text
  MoveFailed = 2,         // the renaming failed; source and an existing target are as before
};

// An entry of that name exists and is no directory. A path on a drive letter that is not found
// is searched once more after reconnecting the drive.
bool FileExistsLong(const char* path);
// The attribute word, all 32 bits set when it cannot be read.
std::uint32_t GetAttributesLong(const char* path);
// True when the platform accepted the word.
bool SetAttributesLong(const char* path, std::uint32_t attributes);
// Clears the attributes, removes the file and tests it: true when afterwards no file of that
// name exists (also when there was none). A directory keeps existing and gives true.
bool RemoveFileLong(const char* path);
// Moves or renames `source` to `target` (MoveResult). An existing target is kept aside until the
// source has taken its name, and restored when the renaming fails; the moved file gets the
// source's former attribute word, and read-only source and target are handled. A target that
// names the source itself (also in another letter case) leaves the file as it is and gives 0.
// A source that a search finds but the attribute calls cannot name (a wildcard, a final dot
// read as "no extension") is no file to move: 1, nothing changed.
int MoveFileLong(const char* source, const char* target);
// Removes every file (not subdirectory) of `directory` whose extension matches, without regard
// to case. A bare drive designator in the caller's buffer gains a backslash (room for one more
// character needed). 1 when the directory does not exist (a drive root counts as such), else 0.
int RemoveFilesByExtension(char* directory, const char* extension);
// RemoveFilesByExtension with the extension "*": every file of the directory.
int RemoveAllFiles(char* directory);

}  // namespace support
