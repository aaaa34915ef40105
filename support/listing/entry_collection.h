#pragma once
// Entries gathered before they are placed: a scan or a whole walk first collects the find
// records it takes, each group already in the order of sortMode, and then grows the listing's
// entries once and writes every entry in place. Nothing is placed unless all of it can be.
#include <cstdint>
#include <string>
#include <vector>

#include "support/listing/directory_listing.h"
#include "support/walk/folder_read.h"

namespace support::listing {

// What an entry needs of its find record, kept small: a walk holds one per entry of the tree.
struct PendingEntry {
  std::uint32_t nameOffset;  // into PendingEntries::names, terminated there
  std::uint32_t size;
  TimeValue timeWrite;
  std::int32_t folder;  // index into PendingEntries::folders
  std::int32_t level;
  bool isDirectory;
};

struct PendingEntries {
  std::vector<PendingEntry> items;
  std::vector<std::string> folders;
  std::string names;
  // Sizes of the files among items.
  double fileBytes = 0;
  // True when a file scan began while nothing had been taken: such a scan starts totalSize anew.
  bool restartsTotal = false;

  std::int32_t AddFolder(const char* directory);
  void Add(const platform::FindRecord& record, std::int32_t folder, std::int32_t level,
           bool isDirectory);
};

// Appends the records as one group, ordered by sortMode (found order for SortNone; equal key
// lines keep their found order).
void AppendGroup(const walk::SelectedRecords& records, std::int32_t folder, std::int32_t level,
                 bool isDirectory, std::int32_t sortMode, PendingEntries* pending);

// Zero-fills the entry and writes it from the record.
void FillEntry(const platform::FindRecord& record, const char* directory, std::int32_t level,
               bool isDirectory, ListingEntry* entry);

// Grows `entries` by the number pending and writes them at start ... The number placed: all of
// them, or 0 when `entries` could not grow (then it is exactly as before).
int PlacePending(const PendingEntries& pending, std::int32_t start, RecordArray* entries);

}  // namespace support::listing
