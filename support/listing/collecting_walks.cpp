// Collecting and counting whole trees on the shared tree walker: each folder is read once, the
// walk never descends through a link, and the collected entries are placed with one growth of
// the listing's entries at the end.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/foundation/paths.h"
#include "support/listing/directory_listing.h"
#include "support/listing/entry_collection.h"
#include "support/listing/search_counting.h"
#include "support/walk/folder_read.h"
#include "support/walk/skip_counts.h"
#include "support/walk/tree_walk.h"

namespace support {
namespace {

using listing::PendingEntries;
using platform::FindRecord;
using walk::FolderRecords;

// The empty root is the working directory, which the walker names ".".
const char* WalkerRoot(const char* root) { return root[0] ? root : "."; }

enum class Collect { Files, Directories, Tree };

// Whether the folder's own search, as the listing forms it ("path\*.*"), stays within the
// platform's limit. The walker may enter a folder one or two characters deeper than that.
bool FolderSearchable(const std::string& path) {
  return walk::PatternWithinLimit(path.c_str(), "*");
}

bool IsListedDirectory(const FindRecord& record) { return walk::PassesFolderTest(record, 0); }

walk::WalkLimits LimitsForFilters(std::uint32_t filterFlags) {
  walk::WalkLimits limits;
  limits.detail = walk::DetailForFilters(filterFlags);
  return limits;
}

// The listing's paths of the folders being walked. They differ from the walker's own below a
// drive root: the listing joins "C:\" and "DATEN" as "C:\\DATEN", which EntryRelativePath
// expects.
class FolderStack {
 public:
  explicit FolderStack(const char* root) { paths_.emplace_back(root); }
  const std::string& Top() const { return paths_.back(); }
  // A folder listed relative to the working directory names its subfolders bare.
  std::string ChildPath(const char* name) const {
    return Top().empty() ? std::string(name) : Top() + "\\" + name;
  }
  void Push(std::string path) { paths_.push_back(std::move(path)); }
  void Pop() { paths_.pop_back(); }

 private:
  std::vector<std::string> paths_;
};

class CollectingVisitor : public walk::TreeVisitor {
 public:
  CollectingVisitor(DirectoryListing& listing, const char* root, Collect what)
      : listing_(listing), folders_(root), what_(what) {}

  PendingEntries pending;

  walk::WalkStep EnterFolder(const walk::WalkFolder& folder) override {
    if (!FolderSearchable(folders_.Top())) {
      walk::CountSkippedFolder();
      unsearchable_.push_back(true);
      return walk::WalkStep::SkipSubfolders;
    }
    unsearchable_.push_back(false);
    frames_.push_back(Frame{pending.AddFolder(folders_.Top().c_str()), 0});
    if (what_ != Collect::Directories && listing_.filesFirst) AddFiles(folder);
    return walk::WalkStep::Continue;
  }

  walk::WalkStep BeforeSubfolder(const walk::WalkFolder& parent, const FindRecord& entry) override {
    const std::size_t index = static_cast<std::size_t>(&entry - parent.entries);
    // A folder whose name cannot be used is not listed either; the walk counts it as skipped.
    if (what_ != Collect::Files) {
      AddLinksBefore(parent, index);
      if (!PostOrder() && walk::IsUsableName(entry.name)) AddDirectory(entry, parent.depth);
    }
    frames_.back().nextDirectory = index + 1;
    folders_.Push(folders_.ChildPath(entry.name));
    return walk::WalkStep::Continue;
  }

  walk::WalkStep AfterSubfolder(const walk::WalkFolder& parent, const FindRecord& entry) override {
    folders_.Pop();
    if (what_ != Collect::Files && PostOrder() && walk::IsUsableName(entry.name)) {
      AddDirectory(entry, parent.depth);
    }
    return walk::WalkStep::Continue;
  }

  walk::WalkStep LeaveFolder(const walk::WalkFolder& folder) override {
    const bool skipped = unsearchable_.back();
    unsearchable_.pop_back();
    if (skipped) return walk::WalkStep::Continue;
    if (what_ != Collect::Files) AddLinksBefore(folder, static_cast<std::size_t>(folder.count));
    if (what_ != Collect::Directories && !listing_.filesFirst) AddFiles(folder);
    frames_.pop_back();
    return walk::WalkStep::Continue;
  }

  void FolderSkipped(const walk::SkippedFolder&) override { walk::CountSkippedFolder(); }

 private:
  struct Frame {
    std::int32_t folderIndex;
    std::size_t nextDirectory;  // the folder's entries before this one are listed
  };

  // ListTreeDirectories with filesFirst lists each directory after its contents.
  bool PostOrder() const { return what_ == Collect::Directories && listing_.filesFirst; }

  void AddDirectory(const FindRecord& entry, std::int32_t level) {
    pending.Add(entry, frames_.back().folderIndex, level, true);
  }

  // Links to directories are listed at their place among the folder's directories, but the
  // walker never enters them, so no callback marks their turn.
  void AddLinksBefore(const walk::WalkFolder& folder, std::size_t end) {
    Frame& frame = frames_.back();
    for (std::size_t i = frame.nextDirectory; i < end; ++i) {
      const FindRecord& record = folder.entries[i];
      if (IsListedDirectory(record) && walk::IsLink(record) && walk::TakesName(record)) {
        AddDirectory(record, folder.depth);
      }
    }
    frame.nextDirectory = std::max(frame.nextDirectory, end);
  }

  void AddFiles(const walk::WalkFolder& folder) {
    const std::string& path = folders_.Top();
    walk::SelectedRecords selected;
    for (int slot = 0; slot < listing_.extensionCount; ++slot) {
      if (listing_.entries.count == 0 && pending.items.empty()) pending.restartsTotal = true;
      walk::SelectFiles(folder.entries, static_cast<std::size_t>(folder.count), path.c_str(),
                        listing_.extensionSlots[slot], listing_.filterFlags, &selected);
      listing::AppendGroup(selected, frames_.back().folderIndex, folder.depth, false,
                           listing_.sortMode, &pending);
    }
  }

  DirectoryListing& listing_;
  FolderStack folders_;
  const Collect what_;
  std::vector<Frame> frames_;
  std::vector<bool> unsearchable_;
};

class MeasuringVisitor : public walk::TreeVisitor {
 public:
  MeasuringVisitor(DirectoryListing& listing, const char* root, const char* list)
      : listing_(listing), folders_(root), list_(list) {}

  int count = 0;

  walk::WalkStep EnterFolder(const walk::WalkFolder& folder) override {
    const std::string& path = folders_.Top();
    if (!FolderSearchable(path)) {
      walk::CountSkippedFolder();
      return walk::WalkStep::SkipSubfolders;
    }
    // The counting of each folder leaves the search fields on that folder, as a search would.
    std::snprintf(listing_.searchDirectory, sizeof(listing_.searchDirectory), "%s", path.c_str());
    std::snprintf(listing_.baseDirectory, sizeof(listing_.baseDirectory), "%s", path.c_str());
    listing_.ParseExtensions(list_);
    count += listing::CountListedExtensions(listing_, folder.entries,
                                            static_cast<std::size_t>(folder.count));
    return walk::WalkStep::Continue;
  }
  walk::WalkStep BeforeSubfolder(const walk::WalkFolder&, const FindRecord& entry) override {
    folders_.Push(folders_.ChildPath(entry.name));
    return walk::WalkStep::Continue;
  }
  walk::WalkStep AfterSubfolder(const walk::WalkFolder&, const FindRecord&) override {
    folders_.Pop();
    return walk::WalkStep::Continue;
  }
  void FolderSkipped(const walk::SkippedFolder&) override { walk::CountSkippedFolder(); }

 private:
  DirectoryListing& listing_;
  FolderStack folders_;
  const char* list_;
};

}  // namespace

int DirectoryListing::CollectTree(char* root, const char* list, int what) {
  walk::BeginSkipCounts();
  const auto collect = static_cast<Collect>(what);
  if (collect != Collect::Directories && !ParseExtensions(list)) return 0;
  AppendRootBackslash(root);
  if (std::strlen(root) >= BaseDirectoryCapacity) return 0;
  std::snprintf(baseDirectory, sizeof(baseDirectory), "%s", root);
  CollectingVisitor visitor(*this, root, collect);
  walk::WalkTree(WalkerRoot(root), visitor, LimitsForFilters(filterFlags));
  if (visitor.pending.restartsTotal) totalSize = 0;
  const int placed = listing::PlacePending(visitor.pending, entries.count, &entries);
  if (placed > 0) totalSize += visitor.pending.fileBytes;
  return placed;
}

int DirectoryListing::ListTreeFiles(char* root, const char* list) {
  return CollectTree(root, list, static_cast<int>(Collect::Files));
}

int DirectoryListing::ListTreeDirectories(char* root) {
  return CollectTree(root, "", static_cast<int>(Collect::Directories));
}

int DirectoryListing::ListTree(char* root, const char* list) {
  return CollectTree(root, list, static_cast<int>(Collect::Tree));
}

int DirectoryListing::MeasureTree(char* root, const char* list) {
  walk::BeginSkipCounts();
  EndSearch();
  if (!ParseExtensions(list)) return 0;
  AppendRootBackslash(root);
  if (std::strlen(root) >= BaseDirectoryCapacity) return 0;
  MeasuringVisitor visitor(*this, root, list);
  walk::WalkTree(WalkerRoot(root), visitor, LimitsForFilters(filterFlags));
  return visitor.count;
}

}  // namespace support
