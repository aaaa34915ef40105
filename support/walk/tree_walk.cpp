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

bool IsWalkableDirectory(const platform::FindRecord& entry) {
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
// read in one pass and the allocation hook reaches every block the walk obtains.
class EntryBuffer {
 public:
  EntryBuffer() = default;
  ~EntryBuffer() {
    platform::LocalFreeBlock(handle_);
    platform::LocalFreeBlock(orderHandle_);
  }
  EntryBuffer(const EntryBuffer&) = delete;
  EntryBuffer& operator=(const EntryBuffer&) = delete;

  // False when no room could be obtained; the entries held so far stay.
  bool Add(const platform::FindRecord& record) {
    if (count_ == capacity_ && !Enlarge()) return false;
    records_[count_++] = record;
    return true;
  }
  const platform::FindRecord* records() const { return records_; }
  std::int32_t count() const { return count_; }

  // The indices of the walkable subdirectories, in the folder's order; false when there is no
  // room for them.
  bool ListSubfolders() {
    std::int32_t subfolders = 0;
    for (std::int32_t i = 0; i < count_; ++i) subfolders += IsWalkableDirectory(records_[i]);
    if (subfolders == 0) return true;
    orderHandle_ = platform::LocalAllocZeroed(subfolders * sizeof(std::int32_t));
    if (!orderHandle_) return false;
    order_ = static_cast<std::int32_t*>(platform::LocalLockBlock(orderHandle_));
    for (std::int32_t i = 0; i < count_; ++i) {
      if (IsWalkableDirectory(records_[i])) order_[subfolderCount_++] = i;
    }
    return true;
  }
  std::int32_t* order() { return order_; }
  std::int32_t subfolderCount() const { return subfolderCount_; }

 private:
  bool Enlarge() {
    const std::int32_t wanted = capacity_ == 0 ? 64 : capacity_ * 2;
    if (wanted <= capacity_) return false;
    platform::LocalHandle bigger =
        platform::LocalAllocZeroed(static_cast<std::size_t>(wanted) * sizeof(platform::FindRecord));
    if (!bigger) return false;
    auto* moved = static_cast<platform::FindRecord*>(platform::LocalLockBlock(bigger));
    if (count_ > 0) std::memcpy(moved, records_, count_ * sizeof(platform::FindRecord));
    platform::LocalFreeBlock(handle_);
    handle_ = bigger;
    records_ = moved;
    capacity_ = wanted;
    return true;
  }

  platform::LocalHandle handle_ = nullptr;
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

enum class ReadOutcome { Read, Unreadable, OutOfMemory };

class Walker {
 public:
  Walker(TreeVisitor& visitor, const WalkLimits& limits)
      : visitor_(visitor),
        maxPathLength_(std::min(limits.maxPathLength, kWalkPathLimit)),
        maxDepth_(limits.maxDepth),
        reconnect_(limits.reconnect),
        namesAndKindsOnly_(limits.namesAndKindsOnly) {}

  WalkResult Run(const char* root) {
    const std::size_t length = std::strlen(root);
    if (!RootFits(root, length)) {
      Skip(nullptr, root, 0, FolderProblem::PathTooLong);
    } else if (maxDepth_ < 0) {
      Skip(nullptr, root, 0, FolderProblem::TooDeep);
    } else {
      std::memcpy(path_, root, length + 1);
      Visit(length, 0, nullptr, nullptr);
    }
    return result_;
  }

 private:
  // The folder's path and its pattern "path\*" (or "path*" after a separator) both fit.
  bool RootFits(const char* root, std::size_t length) const {
    const std::size_t patternLength = length + (EndsWithSeparator(root, length) ? 1 : 2);
    return length <= maxPathLength_ && patternLength < platform::MaxPath;
  }

  void Skip(const char* parent, const char* name, std::int32_t depth, FolderProblem problem) {
    ++result_.foldersSkipped;
    visitor_.FolderSkipped(SkippedFolder{parent, name, depth, problem});
  }

  bool Stop(WalkStep step) {
    if (step == WalkStep::Stop) result_.stopped = true;
    return result_.stopped;
  }

  // Walks the folder whose path is the first `length` characters of path_; parent and name are
  // null for the root.
  void Visit(std::size_t length, std::int32_t depth, const WalkFolder* parent, const char* name) {
    EntryBuffer entries;
    const ReadOutcome read = ReadFolder(length, &entries);
    path_[length] = '\0';
    if (read != ReadOutcome::Read) {
      const FolderProblem problem =
          read == ReadOutcome::OutOfMemory ? FolderProblem::OutOfMemory : FolderProblem::Unreadable;
      if (!parent) return Skip(nullptr, path_, depth, problem);
      path_[parent->pathLength] = '\0';
      return Skip(parent->path, name, depth, problem);
    }
    ++result_.foldersEntered;
    const WalkFolder folder{path_, length, depth, entries.records(), entries.count()};
    const WalkStep entered = visitor_.EnterFolder(folder);
    if (Stop(entered)) return;
    if (entered != WalkStep::SkipSubfolders) {
      visitor_.ArrangeSubfolders(folder, entries.order(), entries.subfolderCount());
      for (std::int32_t i = 0; i < entries.subfolderCount() && !result_.stopped; ++i) {
        Descend(folder, entries.records()[entries.order()[i]]);
        path_[length] = '\0';
      }
      if (result_.stopped) return;
    }
    Stop(visitor_.LeaveFolder(folder));
  }

  void Descend(const WalkFolder& parent, const platform::FindRecord& entry) {
    const WalkStep before = visitor_.BeforeSubfolder(parent, entry);
    if (Stop(before)) return;
    if (before == WalkStep::Continue) EnterSubfolder(parent, entry.name);
    if (result_.stopped) return;
    Stop(visitor_.AfterSubfolder(parent, entry));
  }

  void EnterSubfolder(const WalkFolder& parent, const char* name) {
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
    char* end = path_ + parent.pathLength;
    if (!separated) *end++ = '\\';
    std::memcpy(end, name, nameLength + 1);
    Visit(length, depth, &parent, name);
  }

  ReadOutcome ReadFolder(std::size_t length, EntryBuffer* entries) {
    char* patternEnd = path_ + length;
    if (!EndsWithSeparator(path_, length)) *patternEnd++ = '\\';
    patternEnd[0] = '*';
    patternEnd[1] = '\0';
    platform::FindRecord record;
    platform::FindHandle search = Search(&record);
    if (search == platform::InvalidFindHandle && reconnect_) {
      ReconnectBeforeRetry();
      search = Search(&record);
    }
    path_[length] = '\0';
    if (search == platform::InvalidFindHandle) {
      return IsEmptyRoot(length) ? ReadOutcome::Read : ReadOutcome::Unreadable;
    }
    ReadOutcome outcome = ReadOutcome::Read;
    do {
      if (!IsDotName(record.name) && !entries->Add(record)) {
        outcome = ReadOutcome::OutOfMemory;
        break;
      }
    } while (platform::FindNext(search, &record) == 0);
    platform::FindClose(search);
    if (outcome == ReadOutcome::Read && !entries->ListSubfolders())
      outcome = ReadOutcome::OutOfMemory;
    return outcome;
  }

  platform::FindHandle Search(platform::FindRecord* record) const {
    return namesAndKindsOnly_ ? platform::FindFirstNamesAndKinds(path_, record)
                              : platform::FindFirst(path_, record);
  }

  void ReconnectBeforeRetry() const {
    if (path_[0] != '\0' && path_[1] == ':') ReconnectNetworkDrive(UpperCaseLetter(path_[0]));
  }

  // A search that finds nothing at all, not even "." and "..", is an empty drive root (a root
  // has no such entries) or a folder that cannot be read: no right to list it, or gone. An
  // unreadable folder is never taken for an empty one.
  bool IsEmptyRoot(std::size_t length) {
    char probe[kWalkPathCapacity];
    std::memcpy(probe, path_, length + 1);
    if (length == 0 || probe[length - 1] == ':') {
      probe[length] = '\\';
      probe[length + 1] = '\0';
    }
    const std::uint32_t attributes = platform::GetFileAttributesA(probe);
    return attributes != platform::InvalidAttributes &&
           (attributes & platform::AttrDirectory) != 0 && platform::IsDriveRoot(probe);
  }

  TreeVisitor& visitor_;
  const std::size_t maxPathLength_;
  const std::int32_t maxDepth_;
  const bool reconnect_;
  const bool namesAndKindsOnly_;
  WalkResult result_;
  char path_[kWalkPathCapacity + 2] = {};
};

}  // namespace

WalkResult WalkTree(const char* root, TreeVisitor& visitor, const WalkLimits& limits) {
  Walker walker(visitor, limits);
  return walker.Run(root ? root : "");
}

}  // namespace support::walk
