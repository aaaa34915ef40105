/*
 * Runs the walks that fill the collection tables and supplies the text and counter helpers used
 * with them. WalkDirectory puts a RootWatch between the walk and the caller's visitor: folder
 * events pass through it to that visitor, except that a skipped root is held back and becomes the
 * Missing result. The two text helpers compare the full length with the capacity before they write
 * a byte.
 */
#include "support/fileops/table_reading.h"

#include <cstring>

#include "support/fileops/sorted_tables.h"

namespace support::tables {
namespace {

// Lets a single-folder read stop at the folder and remembers what became of the root.
class RootWatch : public walk::TreeVisitor {
 public:
  RootWatch(walk::TreeVisitor& inner, bool wholeTree) : inner_(inner), wholeTree_(wholeTree) {}

  walk::WalkStep EnterFolder(const walk::WalkFolder& folder) override {
    const walk::WalkStep step = inner_.EnterFolder(folder);
    // Only Continue is narrowed to this one folder; a Stop or SkipSubfolders from the inner
    // visitor passes on unchanged.
    if (!wholeTree_ && step == walk::WalkStep::Continue) return walk::WalkStep::SkipSubfolders;
    return step;
  }
  void ArrangeSubfolders(const walk::WalkFolder& folder, std::int32_t* order,
                         std::int32_t count) override {
    inner_.ArrangeSubfolders(folder, order, count);
  }
  walk::WalkStep BeforeSubfolder(const walk::WalkFolder& parent,
                                 const platform::FindRecord& entry) override {
    return inner_.BeforeSubfolder(parent, entry);
  }
  walk::WalkStep AfterSubfolder(const walk::WalkFolder& parent,
                                const platform::FindRecord& entry) override {
    return inner_.AfterSubfolder(parent, entry);
  }
  walk::WalkStep LeaveFolder(const walk::WalkFolder& folder) override {
    return inner_.LeaveFolder(folder);
  }
  void FolderSkipped(const walk::SkippedFolder& skipped) override {
    // A null parentPath marks the root. It is not passed on, because a visitor such as
    // FileCollector sets CollectionTruncated for each skipped folder, and an absent root is not a
    // loss.
    if (!skipped.parentPath) {
      rootMissing_ = true;
      // A root whose entries could not be held did hold something: that is a loss.
      if (skipped.problem == walk::FolderProblem::OutOfMemory) CollectionTruncated = true;
      return;
    }
    inner_.FolderSkipped(skipped);
  }
  bool rootMissing() const { return rootMissing_; }

 private:
  walk::TreeVisitor& inner_;
  const bool wholeTree_;
  bool rootMissing_ = false;
};

}  // namespace

bool HoldsMatchingFile(const walk::WalkFolder& folder, const PackedExtensionList& list) {
  bool found = false;
  ForEachMatchingFile(folder, list, [&](const platform::FindRecord&) {
    found = true;
    // One match settles the answer, so false ends the pass at once.
    return false;
  });
  return found;
}

RootOutcome WalkDirectory(const char* directory, walk::TreeVisitor& visitor, bool wholeTree) {
  // Null is tested first because strlen needs a real string. A path of 257 characters still
  // passes: with "\*" it makes 259.
  if (!directory || std::strlen(directory) > kCollectionPathLimit) return RootOutcome::Refused;
  RootWatch watch(visitor, wholeTree);
  walk::WalkLimits limits;
  limits.maxPathLength = kCollectionPathLimit;
  // The tables hold names, sizes and times: no stored attribute bit is looked at.
  limits.detail = platform::FolderDetail::WithoutStoredBits;
  walk::WalkTree(directory, watch, limits);
  return watch.rootMissing() ? RootOutcome::Missing : RootOutcome::Read;
}

void AddToCollectedBytes(std::uint32_t size) {
  // Added as unsigned because signed overflow is undefined: 2147483647 plus 1 reads as
  // -2147483648.
  CollectedBytes = static_cast<std::int32_t>(static_cast<std::uint32_t>(CollectedBytes) + size);
}

bool CopyText(char* out, std::size_t capacity, const char* text) {
  const std::size_t length = std::strlen(text);
  if (length >= capacity) return false;
  std::memcpy(out, text, length + 1);
  return true;
}

bool JoinPath(const char* directory, const char* name, char* out, std::size_t capacity) {
  const std::size_t directoryLength = std::strlen(directory);
  const bool separated = directoryLength > 0 && (directory[directoryLength - 1] == '\\' ||
                                                 directory[directoryLength - 1] == '/');
  const std::size_t nameLength = std::strlen(name);
  // For "D:\" and "a.txt" this is 3 + 0 + 5 = 8, which needs a capacity of at least 9 for the
  // terminator.
  const std::size_t length = directoryLength + (separated ? 0 : 1) + nameLength;
  if (length >= capacity) return false;
  std::memcpy(out, directory, directoryLength);
  std::size_t at = directoryLength;
  if (!separated) out[at++] = '\\';
  std::memcpy(out + at, name, nameLength + 1);
  return true;
}

}  // namespace support::tables
