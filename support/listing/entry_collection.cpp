#include "support/listing/entry_collection.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <numeric>

#include "support/listing/listing_order.h"

namespace support::listing {

std::int32_t PendingEntries::AddFolder(const char* directory) {
  folders.emplace_back(directory);
  return static_cast<std::int32_t>(folders.size() - 1);
}

void PendingEntries::Add(const platform::FindRecord& record, std::int32_t folder,
                         std::int32_t level, bool isDirectory) {
  const auto offset = static_cast<std::uint32_t>(names.size());
  names.append(record.name, strnlen(record.name, sizeof(record.name) - 1));
  names.push_back('\0');
  items.push_back(PendingEntry{offset, isDirectory ? 0 : record.size, record.timeWrite, folder,
                               level, isDirectory});
  if (!isDirectory) fileBytes += record.size;
}

namespace {

// The local stamps of one batch of entries, each distinct second converted once: the files of a
// folder are mostly written within a few seconds of each other, and the conversion asks the
// C library's time-zone rules every time. The zone cannot change within one call, so a second
// always gives the stamp it gave before.
class BatchStamps {
 public:
  const DateTimeStamp& Of(TimeValue time) {
    Slot& slot = slots_[static_cast<std::uint32_t>(time) % kSlots];
    if (!slot.filled || slot.time != time) {
      StampFromTime(&slot.stamp, time);
      slot.time = time;
      slot.filled = true;
    }
    return slot.stamp;
  }

 private:
  static constexpr std::uint32_t kSlots = 64;
  struct Slot {
    TimeValue time = 0;
    bool filled = false;
    DateTimeStamp stamp{};
  };
  Slot slots_[kSlots];
};

}  // namespace

void AppendGroup(const walk::SelectedRecords& records, std::int32_t folder, std::int32_t level,
                 bool isDirectory, std::int32_t sortMode, PendingEntries* pending) {
  std::vector<std::size_t> order(records.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  if (sortMode != SortNone && records.size() > 1) {
    // One key per entry, then a stable sort: the same order as selecting the smallest remaining
    // key again and again, with ties kept in found order instead of skipped.
    std::vector<std::string> keys(records.size());
    BatchStamps stamps;
    for (std::size_t i = 0; i < records.size(); ++i) {
      const DateTimeStamp& stamp = stamps.Of(records[i]->timeWrite);
      FormKeyLine(records[i]->name, stamp, records[i]->size, isDirectory, sortMode, &keys[i]);
    }
    std::stable_sort(order.begin(), order.end(),
                     [&keys](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  }
  for (const std::size_t index : order) pending->Add(*records[index], folder, level, isDirectory);
}

void FillEntry(const platform::FindRecord& record, const char* directory, std::int32_t level,
               bool isDirectory, ListingEntry* entry) {
  std::memset(entry, 0, sizeof(*entry));
  std::snprintf(entry->name, sizeof(entry->name), "%s", record.name);
  std::snprintf(entry->directory, sizeof(entry->directory), "%s", directory);
  if (directory[0]) {
    std::snprintf(entry->path, sizeof(entry->path), "%s\\%s", directory, record.name);
  } else {
    std::snprintf(entry->path, sizeof(entry->path), "%s", record.name);
  }
  entry->size = isDirectory ? 0 : record.size;
  entry->isDirectory = isDirectory;
  entry->level = level;
  StampFromTime(&entry->stamp, record.timeWrite);
}

namespace {

// Writes an entry, known to be zero-filled already, from its parts; every text fits its field.
void WriteEntry(const char* name, std::uint32_t size, const DateTimeStamp& stamp,
                const std::string& directory, std::int32_t level, bool isDirectory,
                ListingEntry* entry) {
  const std::size_t nameLength = std::strlen(name);
  std::memcpy(entry->name, name, nameLength);
  std::memcpy(entry->directory, directory.data(), directory.size());
  char* path = entry->path;
  if (!directory.empty()) {
    std::memcpy(path, directory.data(), directory.size());
    path += directory.size();
    *path++ = '\\';
  }
  std::memcpy(path, name, nameLength);
  entry->size = size;
  entry->isDirectory = isDirectory;
  entry->level = level;
  entry->stamp = stamp;
}

}  // namespace

int PlacePending(const PendingEntries& pending, std::int32_t start, RecordArray* entries) {
  if (pending.items.empty()) return 0;
  if (pending.items.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() -
                                                      std::max(start, entries->count))) {
    return 0;
  }
  const auto taken = static_cast<std::int32_t>(pending.items.size());
  const std::int32_t held = entries->count;
  if (!entries->GrowUnfilled(taken, ListingEntrySize)) return 0;
  BatchStamps stamps;
  for (std::int32_t i = 0; i < taken; ++i) {
    const PendingEntry& item = pending.items[static_cast<std::size_t>(i)];
    auto* entry = reinterpret_cast<ListingEntry*>(entries->At(start + i));
    // Every entry is cleared just before it is written, while it is in the cache: the records
    // added are not zero-filled beforehand, and those written over hold older entries.
    std::memset(entry, 0, sizeof(*entry));
    WriteEntry(pending.names.c_str() + item.nameOffset, item.size, stamps.Of(item.timeWrite),
               pending.folders[static_cast<std::size_t>(item.folder)], item.level, item.isDirectory,
               entry);
  }
  // A scan that starts inside the entries leaves added records beyond the ones it writes: they
  // read as zero, as records added by Grow do.
  const std::int32_t firstUnwritten = std::max(held, start + taken);
  const std::int32_t end = held + taken;
  if (firstUnwritten < end) {
    std::memset(entries->At(firstUnwritten), 0,
                static_cast<std::size_t>(end - firstUnwritten) * ListingEntrySize);
  }
  return taken;
}

}  // namespace support::listing
