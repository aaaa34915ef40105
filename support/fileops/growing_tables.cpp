/*
 * Collects the files and folders of a directory as fixed-width entries in one contiguous block
 * that doubles when full. A gathering call checks its arguments, begins a run or continues the
 * last one, and walks the directory with a visitor that appends the entries. The tree and file
 * gatherings share GatheredTable and the collected totals, so a new run of one replaces the result
 * of the other; the subdirectory gathering has a table of its own. Since the tables, totals and
 * extension lists are static, calls must not overlap.
 */
#include "support/fileops/growing_tables.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "support/containers/record_array.h"
#include "support/fileops/gathered_append.h"
#include "support/fileops/packed_extensions.h"
#include "support/fileops/sorted_tables.h"
#include "support/fileops/table_reading.h"
#include "support/walk/tree_walk.h"

namespace support {

// Holds either TreeRecords or plain texts; width tells which. The block stays owned here until a
// later run's first entry replaces it.
GatheredBlock GatheredTable;
GatheredBlock GatheredSubdirectories;
char GatherRoot[kGatheredTextSize];
double CollectedBytesReal;

static_assert(sizeof(GatherRoot) == 260 && sizeof(CollectedBytesReal) == 8);

namespace {

using platform::FindRecord;
using walk::WalkFolder;
using walk::WalkStep;

constexpr std::int32_t kTextWidth = static_cast<std::int32_t>(kGatheredTextSize);
constexpr std::int32_t kTreeWidth = static_cast<std::int32_t>(sizeof(TreeRecord));

// 0 begins a run; anything else must continue the table as it stands, in the same width.
bool AcceptsStart(const GatheredBlock& table, std::int32_t startIndex, std::int32_t width) {
  // With 40 entries in the table, 40 continues it, while 39 or 41 is refused. The width test keeps
  // texts from being appended to a table of TreeRecords and the reverse.
  return startIndex == 0 || (startIndex > 0 && startIndex == table.count && table.width == width);
}

bool Refuse() {
  CollectedCount = 0;
  return false;
}

// Runs before anything is reset, so a refused call leaves the gathered entries as they were and
// only sets CollectedCount to 0.
bool AcceptsCall(const char* directory, const char* extensions, std::int32_t startIndex,
                 std::int32_t width, PackedExtensionList* list) {
  if (!AcceptsStart(GatheredTable, startIndex, width)) return Refuse();
  if (!ReadPackedExtensions(extensions, list)) return Refuse();
  if (!directory || std::strlen(directory) > kCollectionPathLimit) return Refuse();
  return true;
}

void AddFileSize(std::uint32_t size) {
  tables::AddToCollectedBytes(size);
  // The double counts whole bytes exactly up to 2^53, far beyond what 32 bits can hold.
  CollectedBytesReal += size;
}

// Appends the TreeRecords of every folder it is shown.
class TreeGatherer : public walk::TreeVisitor {
 public:
  TreeGatherer(const PackedExtensionList& list, bool withDirectories, std::int32_t baseDepth)
      : list_(list), withDirectories_(withDirectories), baseDepth_(baseDepth) {}

  WalkStep EnterFolder(const WalkFolder& folder) override {
    tables::ForEachMatchingFile(folder, list_, [&](const FindRecord& entry) {
      if (!walk::IsUsableName(entry.name)) {
        CollectionTruncated = true;
        // An unusable name costs only its own entry: the run is marked as truncated and goes on. A
        // failed append returns false instead, and failed_ then stops the whole walk.
        return true;
      }
      if (!AppendRecord(entry, folder, false)) return false;
      AddFileSize(entry.size);
      return true;
    });
    return failed_ ? WalkStep::Stop : WalkStep::Continue;
  }

  // A subdirectory's record stands right before its subtree. One whose name cannot be used
  // is not entered either; the walk reports it.
  WalkStep BeforeSubfolder(const WalkFolder& parent, const FindRecord& entry) override {
    // Without directory records the subfolder is still walked; it just gets no entry of its own.
    if (!withDirectories_ || !walk::IsUsableName(entry.name)) return WalkStep::Continue;
    return AppendRecord(entry, parent, true) ? WalkStep::Continue : WalkStep::Stop;
  }

  void FolderSkipped(const walk::SkippedFolder&) override { CollectionTruncated = true; }

  std::int32_t appended() const { return appended_; }

 private:
  bool AppendRecord(const FindRecord& entry, const WalkFolder& folder, bool isDirectory) {
    TreeRecord record{};
    tables::CopyText(record.name, sizeof(record.name), entry.name);
    tables::CopyText(record.directory, sizeof(record.directory), folder.path);
    // GatherRoot is set only when a run begins, so records added by a continuing call carry the
    // first call's directory as their root.
    tables::CopyText(record.root, sizeof(record.root), GatherRoot);
    record.size = isDirectory ? 0 : entry.size;
    record.isDirectory = isDirectory;
    // A directory's record gets its parent's path and depth, like the files beside it. The base
    // shifts continued walks: with depth 2 passed in, a folder at walk depth 1 gives 3.
    record.depth = baseDepth_ + folder.depth;
    if (!tables::AppendGathered(GatheredTable, &record)) {
      CollectionTruncated = true;
      failed_ = true;
      return false;
    }
    ++appended_;
    return true;
  }

  // Held by reference, so the list must outlive the visitor; the callers keep it in a static.
  const PackedExtensionList& list_;
  const bool withDirectories_;
  const std::int32_t baseDepth_;
  std::int32_t appended_ = 0;
  bool failed_ = false;
};

// Returns what this call added, not the table's total: 5 new entries after 40 give 5, and the next
// call must start at 45. The caller's depth is reset to 0 at the start of a run and otherwise only
// read.
std::int32_t GatherTreeRecords(const char* directory, const char* extensions,
                               std::int32_t startIndex, std::int32_t& depth, bool withDirectories) {
  static PackedExtensionList list;
  if (!AcceptsCall(directory, extensions, startIndex, kTreeWidth, &list)) return 0;
  if (startIndex == 0) {
    CollectedBytesReal = 0;
    CollectedBytes = 0;
    depth = 0;
    tables::CopyText(GatherRoot, sizeof(GatherRoot), directory);
    tables::BeginGatheredRun(GatheredTable, kTreeWidth);
  }
  TreeGatherer gatherer(list, withDirectories, depth);
  tables::WalkDirectory(directory, gatherer, true);
  CollectedCount = gatherer.appended();
  return CollectedCount;
}

// Appends the names or the full paths of the files of the one folder it is shown.
class FileGatherer : public walk::TreeVisitor {
 public:
  FileGatherer(const PackedExtensionList& list, bool fullPaths)
      : list_(list), fullPaths_(fullPaths) {}

  WalkStep EnterFolder(const WalkFolder& folder) override {
    tables::ForEachMatchingFile(folder, list_, [&](const FindRecord& entry) {
      char text[kGatheredTextSize] = {};
      const bool fits = walk::IsUsableName(entry.name) &&
                        (fullPaths_ ? tables::JoinPath(folder.path, entry.name, text, sizeof(text))
                                    : tables::CopyText(text, sizeof(text), entry.name));
      // A path that does not fit is left out rather than cut, since a cut path would name
      // something else.
      if (!fits) {
        CollectionTruncated = true;
        return true;
      }
      if (!tables::AppendGathered(GatheredTable, text)) {
        CollectionTruncated = true;
        return false;
      }
      ++appended_;
      tables::AddToCollectedBytes(entry.size);
      return true;
    });
    // Returned after a failed append as well, because this visitor handles a single folder either
    // way.
    return WalkStep::SkipSubfolders;
  }
  std::int32_t appended() const { return appended_; }

 private:
  const PackedExtensionList& list_;
  const bool fullPaths_;
  std::int32_t appended_ = 0;
};

std::int32_t GatherFiles(const char* directory, const char* extensions, std::int32_t startIndex,
                         bool fullPaths) {
  static PackedExtensionList list;
  if (!AcceptsCall(directory, extensions, startIndex, kTextWidth, &list)) return 0;
  if (startIndex == 0) {
    // CollectedBytesReal is left alone here and keeps the sum of the last tree gathering.
    CollectedBytes = 0;
    tables::BeginGatheredRun(GatheredTable, kTextWidth);
  }
  FileGatherer gatherer(list, fullPaths);
  tables::WalkDirectory(directory, gatherer, false);
  CollectedCount = gatherer.appended();
  return CollectedCount;
}

// Builds a table of its own, which replaces GatheredSubdirectories only when it holds a name.
class SubdirectoryGatherer : public walk::TreeVisitor {
 public:
  SubdirectoryGatherer() { tables::BeginGatheredRun(table_, kTextWidth); }
  ~SubdirectoryGatherer() override { platform::LocalFreeBlock(table_.handle); }

  WalkStep EnterFolder(const WalkFolder& folder) override {
    for (std::int32_t i = 0; i < folder.count; ++i) {
      const FindRecord& entry = folder.entries[i];
      if (!walk::IsWalkableFolder(entry)) continue;
      char text[kGatheredTextSize] = {};
      if (!walk::IsUsableName(entry.name) || !tables::CopyText(text, sizeof(text), entry.name)) {
        CollectionTruncated = true;
        continue;
      }
      if (!tables::AppendGathered(table_, text)) {
        CollectionTruncated = true;
        // The names gathered before the failure are kept and still published.
        break;
      }
    }
    return WalkStep::SkipSubfolders;
  }

  // Hands the block over to GatheredSubdirectories. When no name was found the earlier table stays
  // in place, so callers must go by the returned 0 and not by that table's count.
  std::int32_t Publish() {
    if (table_.count == 0) return 0;
    platform::LocalFreeBlock(GatheredSubdirectories.handle);
    GatheredSubdirectories = table_;
    // Emptying the member gives up ownership; otherwise the destructor would free the block just
    // published.
    table_ = GatheredBlock{};
    return GatheredSubdirectories.count;
  }

 private:
  GatheredBlock table_{};
};

}  // namespace

std::int32_t GatherTree(const char* directory, const char* extensions, std::int32_t startIndex,
                        std::int32_t& depth) {
  return GatherTreeRecords(directory, extensions, startIndex, depth, true);
}

std::int32_t GatherTreeFiles(const char* directory, const char* extensions, std::int32_t startIndex,
                             std::int32_t& depth) {
  return GatherTreeRecords(directory, extensions, startIndex, depth, false);
}

std::int32_t GatherFileNames(const char* directory, const char* extensions,
                             std::int32_t startIndex) {
  return GatherFiles(directory, extensions, startIndex, false);
}

std::int32_t GatherFilePaths(const char* directory, const char* extensions,
                             std::int32_t startIndex) {
  return GatherFiles(directory, extensions, startIndex, true);
}

std::int32_t GatherSubdirectories(const char* directory) {
  if (!directory || std::strlen(directory) > kCollectionPathLimit) return 0;
  SubdirectoryGatherer gatherer;
  tables::WalkDirectory(directory, gatherer, false);
  return gatherer.Publish();
}

namespace tables {

namespace {

constexpr std::int32_t kFirstCapacity = 16;

// Room for twice as many entries. A run's first block is obtained before the previous run's
// block goes; later the block is re-allocated, which keeps it as it was when it fails.
bool Enlarge(GatheredBlock& table) {
  // Beyond 1073741823 entries the doubled capacity would overflow 32 bits.
  if (table.capacity > INT_MAX / 2) return false;
  // Capacity runs 16, 32, 64 and so on, the maximum serving the first block, where capacity is 0.
  // For texts of 260 bytes the first block takes 4160 bytes and the 17th entry raises it to 8320.
  const std::int32_t wanted = std::max(kFirstCapacity, table.capacity * 2);
  const auto width = static_cast<std::size_t>(table.width);
  const std::size_t bytes = static_cast<std::size_t>(wanted) * width;
  platform::LocalHandle handle =
      table.capacity == 0
          ? platform::LocalAllocZeroed(bytes)
          : platform::LocalReAllocZeroed(table.handle, table.capacity * width, bytes);
  if (!handle) return false;
  // Capacity 0 with a handle means the block still belongs to the previous run. This test must
  // come before capacity is updated below.
  if (table.capacity == 0) platform::LocalFreeBlock(table.handle);
  table.handle = handle;
  // The block may have moved, so pointers into the table do not survive an append that enlarges
  // it.
  table.data = static_cast<std::uint8_t*>(platform::LocalLockBlock(handle));
  table.capacity = wanted;
  return true;
}

}  // namespace

// The entry must supply table.width bytes and must not lie in the table's own block, which growing
// may move before the copy.
bool AppendGathered(GatheredBlock& table, const void* entry) {
  if (table.count == table.capacity && !Enlarge(table)) return false;
  std::memcpy(RecordAt(table.data, table.count, table.width), entry, table.width);
  ++table.count;
  return true;
}

// The handle and data are kept on purpose: capacity 0 makes the next append obtain a new block and
// free the old one. A run that gathers nothing therefore keeps the old block with a count of 0.
void BeginGatheredRun(GatheredBlock& table, std::int32_t width) {
  table.count = 0;
  table.capacity = 0;
  table.width = width;
}

}  // namespace tables

}  // namespace support
