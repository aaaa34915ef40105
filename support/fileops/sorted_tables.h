#pragma once
// Process-wide tables of collected names, sorted by name: the files of one directory or of a
// whole tree that match a packed extension list (support/fileops/packed_extensions.h), each with
// its size and (for a tree) its directory, and the sorted subdirectory names of one directory.
// Callers read the tables directly; they keep their contents until the next collection
// overwrites them, and entries beyond the last collection's count keep older contents.
//
// Every folder is read once and split in memory; a tree is walked depth first, never through a
// link (an entry with the reparse-point bit): a link to a file is collected as a file, a link to
// a folder is neither collected nor entered.
//
// Nothing is ever cut. A directory argument longer than kCollectionPathLimit characters, a start
// index outside 0 .. kCollectionCapacity, or a refused extension list makes the call take nothing:
// it returns 0, sets CollectedCount to 0 (where the operation sets it) and changes nothing else.
// A file or subdirectory whose name does not fit its slot (200 characters and more) or could not
// be used in a path (it holds a separator, wildcard or other character no Windows name holds) is
// left out and CollectionTruncated is set.
#include <cstddef>
#include <cstdint>

namespace support {

inline constexpr std::int32_t kCollectionCapacity = 2000;
inline constexpr std::size_t kCollectedNameSize = 200;       // terminator included
inline constexpr std::size_t kCollectedDirectorySize = 260;  // terminator included
// The longest directory (characters) the collections read: its search pattern "directory\*"
// must stay below the platform's 260-character path limit.
inline constexpr std::size_t kCollectionPathLimit = 257;

// Entry i of CollectedNames, CollectedSizes and CollectedDirectories describe the same file.
extern char CollectedNames[kCollectionCapacity][kCollectedNameSize];
extern char CollectedDirectories[kCollectionCapacity][kCollectedDirectorySize];
extern std::uint32_t CollectedSizes[kCollectionCapacity];  // 4 GiB and more read 0xFFFFFFFF
extern char SubdirectoryNames[kCollectionCapacity][kCollectedNameSize];
// Entries of the last collection (also set by the growing tables).
extern std::int32_t CollectedCount;
// Sum of the sizes of the files taken since the last collection that started at index 0 (also
// the growing tables'); it wraps at 2 GiB like the 32-bit value it is.
extern std::int32_t CollectedBytes;
// Set whenever a collection or gathering left out an entry it should have taken, or could not
// look into a folder that might hold one: the tables were full, a name or path did not fit, a
// folder below the start could not be entered, memory ran out. Never cleared by the library; a
// host clears it before the collections it wants to judge.
extern bool CollectionTruncated;

// The files of `directory` matching `extensions`, sorted by name (stem, then extension; upper-
// cased with the umlauts), into CollectedNames and CollectedSizes from startIndex on (0 starts a
// new collection and sets CollectedBytes to 0; kCollectionCapacity is the full table and takes
// nothing). Files found beyond the room are left out (in the order of the groups and of the
// directory search) and set CollectionTruncated. Returns the number taken, also in
// CollectedCount; CollectedDirectories is not touched.
std::int32_t CollectFiles(const char* directory, const char* extensions, std::int32_t startIndex);

// As CollectFiles for the whole tree below `directory`, the directory of each file in
// CollectedDirectories: a directory's own files (sorted) come before its subdirectories' files,
// the subdirectories in the order of their names (upper-cased a-z only). When the tables are full
// the walk goes on only until it meets a matching file that is left out.
std::int32_t CollectTreeFiles(const char* directory, const char* extensions,
                              std::int32_t startIndex);

// The names of the subdirectories of `directory` (no links, not "." and ".."), sorted by the name
// upper-cased a-z only, into SubdirectoryNames from index 0. At most kCollectionCapacity are
// taken (the first found; more set CollectionTruncated). A directory that cannot be read leaves
// the table as it was. CollectedCount is not touched.
std::int32_t CollectSubdirectories(const char* directory);

// The number of files of `directory` matching `extensions`, a file counted once per group that
// selects it. No table is touched.
std::int32_t CountFiles(const char* directory, const char* extensions);

}  // namespace support
