#include "support/walk/tree_walk.h"

#include <algorithm>
#include <cstring>

#include "support/drives/reconnect.h"
#include "support/foundation/paths.h"

namespace support::walk {

WalkStep TreeVisitor::EnterFolder(const WalkFolder&) { return WalkStep::Continue; }
void TreeVisitor::ArrangeSubfolders(const WalkFolder&, std::int32_t*, std::int32_t) {}
WalkStep TreeVisitor::BeforeSubfolder(const WalkFolder&, const platform::FindRecord&) {
  return WalkStep::Continue;
}
WalkStep TreeVisitor::AfterSubfolder(const WalkFolder&, const platform::FindRecord&) {
  return WalkStep::Continue;
}
WalkStep TreeVisitor::LeaveFolder(const WalkFolder&) { return WalkStep::Continue; }
void TreeVisitor::FolderSkipped(const SkippedFolder&) {}

bool IsDotName(const char* name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

bool IsWalkableFolder(const platform::FindRecord& entry) {
  return (entry.attrib & platform::AttrDirectory) != 0 &&
         (entry.attrib & platform::AttrReparsePoint) == 0 && !IsDotName(entry.name);
}

// Characters that a Windows name never holds: joined into a path they would change its meaning
// (a separator, a wildcard, a drive or stream colon).
bool IsUsableName(const char* name) {
  for (const char* at = name; *at; ++at) {
    const unsigned char c = static_cast<unsigned char>(*at);
    if (c < 0x20 || std::strchr("\\/:*?\"<>|", c)) return false;
  }
  return name[0] != '\0' && !IsDotName(name);
}

namespace {

// One folder's entries in local memory, grown geometrically, so that a folder of any size is
// read in one pass and the allocation hook reaches every block the walk obtains. The identities
// the read saw lie in the same block, parallel to the records.
class EntryBuffer : public platform::FolderEntrySink {
 public:
  EntryBuffer() = default;
  ~EntryBuffer() override {
    platform::LocalFreeBlock(handle_);
    platform::LocalFreeBlock(orderHandle_);
  }
  EntryBuffer(const EntryBuffer&) = delete;
  EntryBuffer& operator=(const EntryBuffer&) = delete;

  // False when no room could be obtained; the entries held so far stay.
  bool Add(const platform::FindRecord& record, const platform::FileIdentity& identity) override {
    if (IsDotName(record.name)) return true;
    if (count_ == capacity_ && !Enlarge()) return false;
    identities_[count_] = identity;
    records_[count_++] = record;
    return true;
  }
  const platform::FindRecord* records() const { return records_; }
  const platform::FileIdentity* identities() const { return identities_; }
  std::int32_t count() const { return count_; }

  // The indices of the walkable subfolders, in the folder's order; false when there is no
  // room for them.
  bool ListSubfolders() {
    std::int32_t subfolders = 0;
    for (std::int32_t i = 0; i < count_; ++i) subfolders += IsWalkableFolder(records_[i]);
    if (subfolders == 0) return true;
    orderHandle_ = platform::LocalAllocZeroed(subfolders * sizeof(std::int32_t));
    if (!orderHandle_) return false;
    order_ = static_cast<std::int32_t*>(platform::LocalLockBlock(orderHandle_));
    for (std::int32_t i = 0; i < count_; ++i) {
      if (IsWalkableFolder(records_[i])) order_[subfolderCount_++] = i;
    }
    return true;
  }
  std::int32_t* order() { return order_; }
  std::int32_t subfolderCount() const { return subfolderCount_; }

 private:
  static constexpr std::size_t kEntryBytes =
      sizeof(platform::FileIdentity) + sizeof(platform::FindRecord);

  // The identities first, so that both arrays keep their alignment.
  bool Enlarge() {
    const std::int32_t wanted = capacity_ == 0 ? 64 : capacity_ * 2;
    if (wanted <= capacity_) return false;
    platform::LocalHandle bigger =
        platform::LocalAllocZeroed(static_cast<std::size_t>(wanted) * kEntryBytes);
    if (!bigger) return false;
    auto* block = static_cast<unsigned char*>(platform::LocalLockBlock(bigger));
    auto* identities = reinterpret_cast<platform::FileIdentity*>(block);
    auto* records = reinterpret_cast<platform::FindRecord*>(
        block + static_cast<std::size_t>(wanted) * sizeof(platform::FileIdentity));
    if (count_ > 0) {
      std::memcpy(identities, identities_, count_ * sizeof(platform::FileIdentity));
      std::memcpy(records, records_, count_ * sizeof(platform::FindRecord));
    }
    platform::LocalFreeBlock(handle_);
    handle_ = bigger;
    identities_ = identities;
    records_ = records;
    capacity_ = wanted;
    return true;
  }

  platform::LocalHandle handle_ = nullptr;
  platform::FileIdentity* identities_ = nullptr;
  platform::FindRecord* records_ = nullptr;
  std::int32_t count_ = 0;
  std::int32_t capacity_ = 0;
  platform::LocalHandle orderHandle_ = nullptr;
  std::int32_t* order_ = nullptr;
  std::int32_t subfolderCount_ = 0;
};

bool EndsWithSeparator(const char* path, std::size_t length) {
  return length > 0 && (path[length - 1] == '\\' || path[length - 1] == '/');
}

// Why a folder could not be opened, from the platform's last error.
FolderProblem OpenProblem(std::uint32_t error) {
  return error == platform::ErrorTooManyOpenFiles ? FolderProblem::NoHandleLeft
                                                  : FolderProblem::Unreadable;
}

// The tree's root held while the walk is inside it.
class RootHold {
 public:
  RootHold() = default;
  ~RootHold() { platform::CloseTreeRoot(&root); }
  RootHold(const RootHold&) = delete;
  RootHold& operator=(const RootHold&) = delete;
  platform::HeldRoot root;
};

// Where the folder being visited hangs: its parent's handle and its name there, and for a
// subfolder the parent as the visitor saw it.
struct Place {
  const WalkFolder* parent;  // null for the root
  const char* name;
  platform::FolderHandle parentHandle;
};

class Walker {
 public:
  Walker(TreeVisitor& visitor, const WalkLimits& limits)
      : visitor_(visitor),
        maxPathLength_(std::min(limits.maxPathLength, kWalkPathLimit)),
        maxDepth_(limits.maxDepth),
        reconnect_(limits.reconnect),
        detail_(limits.detail),
        rootLink_(limits.rootLink),
        refuseProtectedRoot_(limits.refuseProtectedRoot) {}

  WalkResult Run(const char* root) {
    const std::size_t length = std::strlen(root);
    if (!RootFits(root, length)) {
      Skip(nullptr, root, 0, FolderProblem::PathTooLong);
    } else if (maxDepth_ < 0) {
      Skip(nullptr, root, 0, FolderProblem::TooDeep);
    } else {
      std::memcpy(path_, root, length + 1);
      WalkRoot(length);
    }
    return result_;
  }

 private:
  // The folder's path and its pattern "path\*" (or "path*" after a separator) both fit.
  bool RootFits(const char* root, std::size_t length) const {
    const std::size_t patternLength = length + (EndsWithSeparator(root, length) ? 1 : 2);
    return length <= maxPathLength_ && patternLength < platform::MaxPath;
  }

  // The root is opened as the caller's path names it. On a drive-letter path that cannot be
  // opened, or that is a drive root and reads empty (a network drive whose mount is gone), the
  // drive is reconnected and the root opened and read once more.
  void WalkRoot(std::size_t length) {
    RootHold hold;
    std::uint32_t error = platform::OpenTreeRoot(path_, &hold.root, rootLink_);
    if (reconnect_ && error != platform::ErrorSuccess) {
      ReconnectBeforeRetry();
      error = platform::OpenTreeRoot(path_, &hold.root, rootLink_);
    }
    if (error != platform::ErrorSuccess) return Skip(nullptr, path_, 0, OpenProblem(error));
    if (refuseProtectedRoot_ && platform::IsProtectedFolder(hold.root.folder)) {
      return Skip(nullptr, path_, 0, FolderProblem::ProtectedRoot);
    }
    EntryBuffer entries;
    const platform::FolderRead read = ReadFolder(hold.root.folder, &entries);
    if (!reconnect_ || !IsEmptyDriveRoot(hold.root, read, entries)) {
      return Enter(length, 0, Place{nullptr, hold.root.name, hold.root.parent}, hold.root.folder,
                   entries, read);
    }
    platform::CloseTreeRoot(&hold.root);
    ReconnectBeforeRetry();
    error = platform::OpenTreeRoot(path_, &hold.root, rootLink_);
    if (error != platform::ErrorSuccess) return Skip(nullptr, path_, 0, OpenProblem(error));
    Visit(length, 0, Place{nullptr, hold.root.name, hold.root.parent}, hold.root.folder);
  }

  bool IsEmptyDriveRoot(const platform::HeldRoot& root, platform::FolderRead read,
                        const EntryBuffer& entries) const {
    return read == platform::FolderRead::Read && entries.count() == 0 &&
           root.parent == platform::InvalidFolderHandle && path_[0] != '\0' && path_[1] == ':';
  }

  void Skip(const char* parent, const char* name, std::int32_t depth, FolderProblem problem) {
    ++result_.foldersSkipped;
    visitor_.FolderSkipped(SkippedFolder{parent, name, depth, problem});
  }

  bool Stop(WalkStep step) {
    if (step == WalkStep::Stop) result_.stopped = true;
    return result_.stopped;
  }

  // Walks the held folder whose path is the first `length` characters of path_.
  void Visit(std::size_t length, std::int32_t depth, const Place& place,
             platform::FolderHandle handle) {
    EntryBuffer entries;
    const platform::FolderRead read = ReadFolder(handle, &entries);
    Enter(length, depth, place, handle, entries, read);
  }

  // The folder once read: entered, or reported as not entered when the read failed.
  void Enter(std::size_t length, std::int32_t depth, const Place& place,
             platform::FolderHandle handle, EntryBuffer& entries, platform::FolderRead read) {
    path_[length] = '\0';
    if (read != platform::FolderRead::Read) {
      const FolderProblem problem = read == platform::FolderRead::OutOfMemory
                                        ? FolderProblem::OutOfMemory
                                        : FolderProblem::Unreadable;
      if (!place.parent) return Skip(nullptr, path_, depth, problem);
      path_[place.parent->pathLength] = '\0';
      return Skip(place.parent->path, place.name, depth, problem);
    }
    ++result_.foldersEntered;
    const WalkFolder folder{path_,
                            length,
                            depth,
                            entries.records(),
                            entries.count(),
                            handle,
                            entries.identities(),
                            place.parentHandle,
                            place.name};
    const WalkStep entered = visitor_.EnterFolder(folder);
    if (Stop(entered)) return;
    if (entered != WalkStep::SkipSubfolders) {
      visitor_.ArrangeSubfolders(folder, entries.order(), entries.subfolderCount());
      for (std::int32_t i = 0; i < entries.subfolderCount() && !result_.stopped; ++i) {
        Descend(folder, entries.order()[i]);
        path_[length] = '\0';
      }
      if (result_.stopped) return;
    }
    Stop(visitor_.LeaveFolder(folder));
  }

  void Descend(const WalkFolder& parent, std::int32_t index) {
    const platform::FindRecord& entry = parent.entries[index];
    const WalkStep before = visitor_.BeforeSubfolder(parent, entry);
    if (Stop(before)) return;
    if (before == WalkStep::Continue) EnterSubfolder(parent, entry.name, parent.identities[index]);
    if (result_.stopped) return;
    Stop(visitor_.AfterSubfolder(parent, entry));
  }

  void EnterSubfolder(const WalkFolder& parent, const char* name,
                      const platform::FileIdentity& identity) {
    const std::int32_t depth = parent.depth + 1;
    if (!IsUsableName(name)) return Skip(parent.path, name, depth, FolderProblem::NameNotUsable);
    if (depth > maxDepth_) return Skip(parent.path, name, depth, FolderProblem::TooDeep);
    const bool separated = EndsWithSeparator(parent.path, parent.pathLength);
    const std::size_t nameLength = std::strlen(name);
    const std::size_t length = parent.pathLength + (separated ? 0 : 1) + nameLength;
    // A subfolder's path never ends with a separator: its pattern adds "\\*".
    if (length > maxPathLength_ || length + 2 >= platform::MaxPath) {
      return Skip(parent.path, name, depth, FolderProblem::PathTooLong);
    }
    // Only the folder the parent's read saw, never a link or another folder put in its place.
    const platform::FolderHandle handle = platform::OpenSubfolder(parent.handle, name, &identity);
    if (handle == platform::InvalidFolderHandle) {
      return Skip(parent.path, name, depth, OpenProblem(platform::FolderError()));
    }
    char* end = path_ + parent.pathLength;
    if (!separated) *end++ = '\\';
    std::memcpy(end, name, nameLength + 1);
    Visit(length, depth, Place{&parent, name, parent.handle}, handle);
    platform::CloseFolder(handle);
  }

  platform::FolderRead ReadFolder(platform::FolderHandle handle, EntryBuffer* entries) {
    platform::FolderRead outcome = platform::ReadFolder(handle, detail_, *entries);
    if (outcome == platform::FolderRead::Read && !entries->ListSubfolders()) {
      outcome = platform::FolderRead::OutOfMemory;
    }
    return outcome;
  }

  void ReconnectBeforeRetry() const {
    if (path_[0] != '\0' && path_[1] == ':') ReconnectNetworkDrive(UpperCaseLetter(path_[0]));
  }

  TreeVisitor& visitor_;
  const std::size_t maxPathLength_;
  const std::int32_t maxDepth_;
  const bool reconnect_;
  const platform::FolderDetail detail_;
  const platform::RootLink rootLink_;
  const bool refuseProtectedRoot_;
  WalkResult result_;
  char path_[kWalkPathCapacity + 2] = {};
};

}  // namespace

WalkResult WalkTree(const char* root, TreeVisitor& visitor, const WalkLimits& limits) {
  Walker walker(visitor, limits);
  return walker.Run(root ? root : "");
}

}  // namespace support::walk
