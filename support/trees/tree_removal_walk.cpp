#include "support/trees/tree_removal_walk.h"

#include <string>
#include <vector>

#include "support/walk/skip_counts.h"
#include "support/walk/tree_walk.h"

namespace support::trees {
namespace {

using platform::FindRecord;
using walk::WalkFolder;
using walk::WalkStep;

bool IsLink(const FindRecord& record) {
  return (record.attrib & platform::AttrReparsePoint) != 0;
}

bool IsDirectory(const FindRecord& record) {
  return (record.attrib & platform::AttrDirectory) != 0;
}

class RemovingVisitor : public walk::TreeVisitor {
 public:
  RemovingVisitor(FileSelection& selection, const RemovalOptions& options)
      : selection_(selection), options_(options) {
    path_.reserve(1024);
  }

  std::int32_t selected = 0;
  bool failed = false;

  // The folder's selected files go in one call, which finds the folder once for all of them.
  WalkStep EnterFolder(const WalkFolder& folder) override {
    selection_.BeginFolder(folder.path);
    names_.clear();
    for (std::int32_t i = 0; i < folder.count; ++i) {
      const FindRecord& record = folder.entries[i];
      if (IsDirectory(record) || !selection_.Selects(record)) continue;
      // Kept alike in every tree operation: a name that cannot be joined into a path stays.
      if (!listing::TakesName(record)) {
        failed = true;
        continue;
      }
      ++selected;
      names_.push_back(record.name);
    }
    if (names_.empty()) return WalkStep::Continue;
    results_.resize(names_.size());
    // Read-only files go without their attributes being cleared one by one first; a link's are
    // never touched, since that would reach its target.
    const platform::ReadOnlyFiles readOnly = options_.clearAttributes
                                                 ? platform::ReadOnlyFiles::Remove
                                                 : platform::ReadOnlyFiles::Refuse;
    platform::RemoveFilesOfFolder(folder.path, names_.data(), names_.size(), results_.data(),
                                  readOnly);
    for (const int result : results_) {
      if (result != 0) failed = true;
    }
    return WalkStep::Continue;
  }

  WalkStep LeaveFolder(const WalkFolder& folder) override {
    const bool wanted = folder.depth == 0 ? options_.removeTop : options_.removeSubfolders;
    if (!wanted) return WalkStep::Continue;
    for (std::int32_t i = 0; i < folder.count; ++i) {
      const FindRecord& record = folder.entries[i];
      if (IsDirectory(record) && IsLink(record) && walk::IsUsableName(record.name)) {
        platform::RemoveDirectory(Join(folder, record.name));
      }
    }
    if (options_.clearAttributes) platform::SetFileAttributes(folder.path, 0);
    if (platform::RemoveDirectory(folder.path) != 0) failed = true;
    return WalkStep::Continue;
  }

  void FolderSkipped(const walk::SkippedFolder&) override {
    listing::CountSkippedFolder();
    failed = true;
  }

 private:
  const char* Join(const WalkFolder& folder, const char* name) {
    path_.assign(folder.path, folder.pathLength);
    if (path_.back() != '\\' && path_.back() != '/') path_.push_back('\\');
    path_.append(name);
    return path_.c_str();
  }

  FileSelection& selection_;
  const RemovalOptions& options_;
  std::string path_;
  std::vector<const char*> names_;
  std::vector<int> results_;
};

}  // namespace

RemovalOutcome RemoveSelectedFiles(const char* directory, FileSelection& selection,
                                   const RemovalOptions& options) {
  RemovingVisitor visitor(selection, options);
  walk::WalkLimits limits;
  limits.namesAndKindsOnly = !selection.NeedsAttributes();
  walk::WalkTree(directory, visitor, limits);
  RemovalOutcome outcome;
  outcome.selected = visitor.selected;
  outcome.complete = !visitor.failed;
  return outcome;
}

}  // namespace support::trees
