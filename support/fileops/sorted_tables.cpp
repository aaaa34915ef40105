#include "support/fileops/sorted_tables.h"

#include <algorithm>
#include <cstring>

#include "support/fileops/packed_extensions.h"
#include "support/fileops/table_reading.h"
#include "support/foundation/paths.h"
#include "support/walk/tree_walk.h"

namespace support {

char CollectedNames[kCollectionCapacity][kCollectedNameSize];
char CollectedDirectories[kCollectionCapacity][kCollectedDirectorySize];
std::uint32_t CollectedSizes[kCollectionCapacity];
char SubdirectoryNames[kCollectionCapacity][kCollectedNameSize];
std::int32_t CollectedCount;
std::int32_t CollectedBytes;
bool CollectionTruncated;

static_assert(sizeof(CollectedNames) == 2000 * 200);
static_assert(sizeof(CollectedDirectories) == 2000 * 260);
static_assert(sizeof(CollectedSizes) == 2000 * 4);
static_assert(sizeof(SubdirectoryNames) == 2000 * 200);
static_assert(sizeof(CollectedCount) == 4 && sizeof(CollectedBytes) == 4);
static_assert(sizeof(CollectionTruncated) == 1);

namespace {

using platform::FindRecord;
using walk::WalkFolder;
using walk::WalkStep;

// "%-190s.%s" of the upper-cased stem and extension, whole: a stem of up to 199 characters, the
// point and an extension of up to 198.
constexpr std::size_t kFileKeySize = 400;

// The call's own list of one folder's taken files, with their keys. Static: one thread, and no
// collection runs inside another.
struct FolderScratch {
  const FindRecord* taken[kCollectionCapacity];
  char keys[kCollectionCapacity][kFileKeySize];
  std::int32_t order[kCollectionCapacity];
};
FolderScratch scratch;

constexpr std::size_t kKeyStemWidth = 190;

// Names reaching here fit their slot (below 200 characters), so every part fits the key.
void FileSortKey(const char* name, char* key) {
  char upper[kCollectedNameSize];
  tables::CopyText(upper, sizeof(upper), name);
  const char* folded = UpperCaseGerman(upper);
  const char* stem = PathStem(folded);
  const std::size_t stemLength = std::strlen(stem);
  std::memcpy(key, stem, stemLength);
  std::size_t at = std::max(stemLength, kKeyStemWidth);
  std::memset(key + stemLength, ' ', at - stemLength);
  key[at++] = '.';
  const char* extension = PathExtension(folded);
  std::memcpy(key + at, extension, std::strlen(extension) + 1);
}

// Byte by byte as unsigned values, a-z upper-cased; a shorter name first on a common prefix.
bool SubdirectoryPrecedes(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const unsigned char x = static_cast<unsigned char>(UpperCaseLetter(*a));
    const unsigned char y = static_cast<unsigned char>(UpperCaseLetter(*b));
    if (x != y) return x < y;
    if (x == 0) return false;
  }
}

bool FitsNameSlot(const char* name) {
  return walk::IsUsableName(name) && std::strlen(name) < kCollectedNameSize;
}

bool ValidStart(std::int32_t startIndex) {
  return startIndex >= 0 && startIndex <= kCollectionCapacity;
}

// Takes the matching files of each folder it is shown into the file tables.
class FileCollector : public walk::TreeVisitor {
 public:
  FileCollector(const PackedExtensionList& list, std::int32_t start, bool withDirectories)
      : list_(list), next_(start), withDirectories_(withDirectories) {}

  WalkStep EnterFolder(const WalkFolder& folder) override {
    if (next_ == kCollectionCapacity) return NoteLeftOut(folder);
    std::int32_t taken = 0;
    tables::ForEachMatchingFile(folder, list_, [&](const FindRecord& entry) {
      if (!FitsNameSlot(entry.name)) {
        CollectionTruncated = true;
        return true;
      }
      if (next_ + taken == kCollectionCapacity) {
        CollectionTruncated = true;
        return false;
      }
      scratch.taken[taken++] = &entry;
      tables::AddToCollectedBytes(entry.size);
      return true;
    });
    Store(folder, taken);
    return CollectionTruncated && next_ == kCollectionCapacity ? WalkStep::Stop
                                                               : WalkStep::Continue;
  }

  void ArrangeSubfolders(const WalkFolder& folder, std::int32_t* order,
                         std::int32_t count) override {
    std::stable_sort(order, order + count, [&](std::int32_t a, std::int32_t b) {
      return SubdirectoryPrecedes(folder.entries[a].name, folder.entries[b].name);
    });
  }

  // A folder below the start that could not be looked into may hold files that belong here.
  void FolderSkipped(const walk::SkippedFolder&) override { CollectionTruncated = true; }

  std::int32_t taken() const { return taken_; }

 private:
  // With the tables full, the walk only looks for a file that it has to leave out.
  WalkStep NoteLeftOut(const WalkFolder& folder) {
    if (!tables::HoldsMatchingFile(folder, list_)) return WalkStep::Continue;
    CollectionTruncated = true;
    return WalkStep::Stop;
  }

  // Sorts the folder's taken files by their keys (equal keys keep their found order) and writes
  // them at the next places of the tables.
  void Store(const WalkFolder& folder, std::int32_t taken) {
    for (std::int32_t k = 0; k < taken; ++k) {
      FileSortKey(scratch.taken[k]->name, scratch.keys[k]);
      scratch.order[k] = k;
    }
    // Names of equal keys (Linux tells "Mix.txt" from "MIX.txt") go by their bytes, so that
    // a file a list selects twice has its two entries side by side.
    std::stable_sort(scratch.order, scratch.order + taken, [](std::int32_t a, std::int32_t b) {
      const int byKey = std::strcmp(scratch.keys[a], scratch.keys[b]);
      if (byKey != 0) return byKey < 0;
      return std::strcmp(scratch.taken[a]->name, scratch.taken[b]->name) < 0;
    });
    for (std::int32_t k = 0; k < taken; ++k) {
      const FindRecord& entry = *scratch.taken[scratch.order[k]];
      const std::int32_t slot = next_ + k;
      tables::CopyText(CollectedNames[slot], kCollectedNameSize, entry.name);
      CollectedSizes[slot] = entry.size;
      if (withDirectories_) {
        tables::CopyText(CollectedDirectories[slot], kCollectedDirectorySize, folder.path);
      }
    }
    next_ += taken;
    taken_ += taken;
  }

  const PackedExtensionList& list_;
  std::int32_t next_;
  std::int32_t taken_ = 0;
  const bool withDirectories_;
};

std::int32_t Collect(const char* directory, const char* extensions, std::int32_t startIndex,
                     bool wholeTree) {
  static PackedExtensionList list;
  if (!ValidStart(startIndex) || !ReadPackedExtensions(extensions, &list) || !directory ||
      std::strlen(directory) > kCollectionPathLimit) {
    CollectedCount = 0;
    return 0;
  }
  if (startIndex == 0) CollectedBytes = 0;
  FileCollector collector(list, startIndex, wholeTree);
  tables::WalkDirectory(directory, collector, wholeTree);
  CollectedCount = collector.taken();
  return CollectedCount;
}

// Takes the subdirectory names of the one folder it is shown.
class SubdirectoryCollector : public walk::TreeVisitor {
 public:
  WalkStep EnterFolder(const WalkFolder& folder) override {
    for (std::int32_t i = 0; i < folder.count; ++i) {
      const FindRecord& entry = folder.entries[i];
      if (!walk::IsWalkableFolder(entry)) continue;
      if (!FitsNameSlot(entry.name) || count_ == kCollectionCapacity) {
        CollectionTruncated = true;
        continue;
      }
      scratch.taken[count_++] = &entry;
    }
    std::stable_sort(scratch.taken, scratch.taken + count_,
                     [](const FindRecord* a, const FindRecord* b) {
                       return SubdirectoryPrecedes(a->name, b->name);
                     });
    for (std::int32_t k = 0; k < count_; ++k) {
      tables::CopyText(SubdirectoryNames[k], kCollectedNameSize, scratch.taken[k]->name);
    }
    return WalkStep::SkipSubfolders;
  }
  std::int32_t count() const { return count_; }

 private:
  std::int32_t count_ = 0;
};

class FileCounter : public walk::TreeVisitor {
 public:
  explicit FileCounter(const PackedExtensionList& list) : list_(list) {}
  WalkStep EnterFolder(const WalkFolder& folder) override {
    tables::ForEachMatchingFile(folder, list_, [&](const FindRecord&) {
      ++count_;
      return true;
    });
    return WalkStep::SkipSubfolders;
  }
  std::int32_t count() const { return count_; }

 private:
  const PackedExtensionList& list_;
  std::int32_t count_ = 0;
};

}  // namespace

std::int32_t CollectFiles(const char* directory, const char* extensions, std::int32_t startIndex) {
  return Collect(directory, extensions, startIndex, false);
}

std::int32_t CollectTreeFiles(const char* directory, const char* extensions,
                              std::int32_t startIndex) {
  return Collect(directory, extensions, startIndex, true);
}

std::int32_t CollectSubdirectories(const char* directory) {
  SubdirectoryCollector collector;
  tables::WalkDirectory(directory, collector, false);
  return collector.count();
}

std::int32_t CountFiles(const char* directory, const char* extensions) {
  static PackedExtensionList list;
  if (!ReadPackedExtensions(extensions, &list)) return 0;
  FileCounter counter(list);
  tables::WalkDirectory(directory, counter, false);
  return counter.count();
}

}  // namespace support
