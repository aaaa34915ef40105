#pragma once
// Process-wide tables in local memory without a fixed capacity, filled in the order of the
// directory search (nothing is sorted): TreeRecords of a whole tree, or the names or full paths
// of one directory's files, or the names of its subdirectories. Host programs read them through
// the table's handle and address.
//
// Count and capacity. A table's block grows geometrically (it doubles), so appending n entries
// costs time proportional to n. The block therefore has room for `capacity` entries, of which the
// first `count` are the entries appended in the current run; the rest are zero-filled. Entry i
// (i < count) lies at RecordAt(data, i, width). Hosts take the number of entries from `count`,
// from CollectedCount after a run's last call, or from the calls' results, never from the block's
// size. The block is re-allocated as the table grows (it may move: read `data` after the call,
// not before); a failed growth leaves it as it was.
//
// Nothing is lost silently and nothing leaves the tree. The walks never descend through a link
// (an entry with the reparse-point bit): a link to a file is gathered as a file, a link to a
// folder appears in no table. An append whose block cannot be obtained ends the call; every
// entry appended before stays, `count` and the result say how many, and CollectionTruncated is
// set. So is it for an entry whose name or path does not fit its text (or could not be used in a
// path) and for a folder below the start that cannot be entered; such entries are left out, never
// cut. A call whose directory is longer than kCollectionPathLimit characters, whose extension
// list is refused, or whose start index is not the table's count in the same width (0 begins a
// new run) appends nothing, returns 0, sets CollectedCount to 0 (where the call sets it) and
// changes nothing else.
#include <cstddef>
#include <cstdint>

#include "support/platform/platform.h"

namespace support {

inline constexpr std::size_t kGatheredTextSize = 260;  // terminator included

// The handle and locked address of a table's block (both null at start), then its bookkeeping.
struct GatheredBlock {
  platform::LocalHandle handle;
  std::uint8_t* data;
  std::int32_t count;     // entries of the current run
  std::int32_t capacity;  // entries the block has room for; count <= capacity
  std::int32_t width;     // bytes per entry: sizeof(TreeRecord) or kGatheredTextSize
};

struct TreeRecord {
  char name[260];       // file name with extension, or subdirectory name
  char directory[260];  // the folder the entry was found in: the start, then "parent\name"
  char root[260];       // GatherRoot at the time of the append
  std::uint32_t size;   // bytes; 0 for a subdirectory; 4 GiB and more read 0xFFFFFFFF
  bool isDirectory;     // 1 for a subdirectory's record
  std::int32_t depth;   // nesting of `directory`: 0 for the start directory
};
static_assert(sizeof(bool) == 1 && sizeof(TreeRecord) == 792);
static_assert(offsetof(TreeRecord, directory) == 260 && offsetof(TreeRecord, root) == 520);
static_assert(offsetof(TreeRecord, size) == 780 && offsetof(TreeRecord, isDirectory) == 784);
static_assert(offsetof(TreeRecord, depth) == 788);

// TreeRecords (GatherTree, GatherTreeFiles) or texts of 260 characters (GatherFileNames,
// GatherFilePaths).
extern GatheredBlock GatheredTable;
// Texts of 260 characters, filled only by GatherSubdirectories.
extern GatheredBlock GatheredSubdirectories;
// The directory the current tree run started from.
extern char GatherRoot[kGatheredTextSize];
// Sum of the sizes of the files the tree operations appended in the current run, exact beyond
// the 2 GiB at which CollectedBytes wraps.
extern double CollectedBytesReal;

// Appends a TreeRecord for every file of the tree below `directory` that `extensions` selects
// (group by group, in the search's order) and for every subdirectory, pre-order: a folder's own
// files, then each subdirectory's record followed at once by its subtree's. Start index 0 begins
// a run: CollectedBytes, CollectedBytesReal and `depth` become 0 and GatherRoot the directory.
// A larger start index continues the run: GatherRoot, the totals and `depth` stay, and records
// take their depth from `depth`. `depth` is the same after the call as before it. Returns the
// number of records appended, also in CollectedCount.
std::int32_t GatherTree(const char* directory, const char* extensions, std::int32_t startIndex,
                        std::int32_t& depth);
// GatherTree without the subdirectories' own records.
std::int32_t GatherTreeFiles(const char* directory, const char* extensions, std::int32_t startIndex,
                             std::int32_t& depth);
// The names of the files of `directory` that `extensions` selects, as texts of 260 characters.
// Start index 0 begins a run and sets CollectedBytes to 0; the sizes are added to it. Returns
// the number appended, also in CollectedCount.
std::int32_t GatherFileNames(const char* directory, const char* extensions,
                             std::int32_t startIndex);
// As GatherFileNames with the full paths "directory\name" (a separator the directory ends with is
// not doubled); a path of 260 characters or more is left out.
std::int32_t GatherFilePaths(const char* directory, const char* extensions,
                             std::int32_t startIndex);
// The names of the subdirectories of `directory` (no links), in the search's order, as a new
// GatheredSubdirectories table. When it finds none, the previous table stays as it was. Returns
// the number of names; CollectedCount is not touched.
std::int32_t GatherSubdirectories(const char* directory);

}  // namespace support
