#include "support/trees/tree_removal_walk.h"

#include "support/walk/skip_counts.h"
#include "support/walk/tree_walk.h"

namespace support::trees {
namespace {

using platform::FindRecord;
using walk::WalkFolder;
using walk::WalkStep;

bool IsLink(const FindRecord& record) { return (record.attrib & platform::AttrReparsePoint) != 0; }

bool IsDirectory(const FindRecord& record) {
  return (record.attrib & platform::AttrDirectory) != 0;
}

class RemovingVisitor : public walk::TreeVisitor {
 public:
  RemovingVisitor(FileSelection& selection, const RemovalOptions& options)
      : selection_(selection), options_(options) {}

  std::int32_t selected = 0;
  bool failed = false;

  // The folder's selected files go through the folder's handle: a name swapped for a link since
  // the read goes as the link, and nothing outside the held folder is reached.
  WalkStep EnterFolder(const WalkFolder& folder) override {
    selection_.BeginFolder(folder.path);
    // Read-only files go without their attributes being cleared one by one first; a link's are
    // never touched, since that would reach its target.
    const platform::ReadOnlyFiles readOnly = options_.clearAttributes
                                                 ? platform::ReadOnlyFiles::Remove
                                                 : platform::ReadOnlyFiles::Refuse;
    for (std::int32_t i = 0; i < folder.count; ++i) {
      const FindRecord& record = folder.entries[i];
      if (IsDirectory(record) || !selection_.Selects(record)) continue;
      // Kept alike in every tree operation: a name that cannot be joined into a path stays.
      if (!walk::TakesName(record)) {
        failed = true;
        continue;
      }
      ++selected;
      if (platform::RemoveFileIn(folder.handle, record.name, readOnly) != 0) failed = true;
    }
    return WalkStep::Continue;
  }

  // The folder's links to folders go as links, then the folder itself, through the folder that
  // holds it (the root's through the folder the walk opened it in).
  WalkStep LeaveFolder(const WalkFolder& folder) override {
    const bool wanted = folder.depth == 0 ? options_.removeTop : options_.removeSubfolders;
    if (!wanted) return WalkStep::Continue;
    for (std::int32_t i = 0; i < folder.count; ++i) {
      const FindRecord& record = folder.entries[i];
      if (IsDirectory(record) && IsLink(record) && walk::IsUsableName(record.name)) {
        platform::RemoveSubfolderIn(folder.handle, record.name, false);
      }
    }
    if (options_.clearAttributes) platform::SetFolderAttributes(folder.handle, 0);
    if (platform::RemoveSubfolderIn(folder.parentHandle, folder.name, false) != 0) failed = true;
    return WalkStep::Continue;
  }

  void FolderSkipped(const walk::SkippedFolder&) override {
    walk::CountSkippedFolder();
    failed = true;
  }

 private:
  FileSelection& selection_;
  const RemovalOptions& options_;
};

}  // namespace

RemovalOutcome RemoveSelectedFiles(const char* directory, FileSelection& selection,
                                   const RemovalOptions& options) {
  RemovingVisitor visitor(selection, options);
  walk::WalkLimits limits;
  limits.detail = selection.DetailNeeded();
  // The root as it is held, never a link or a drive root put in its place after the caller's
  // checks.
  limits.rootLink = platform::RootLink::Refuse;
  limits.refuseProtectedRoot = true;
  walk::WalkTree(directory, visitor, limits);
  RemovalOutcome outcome;
  outcome.selected = visitor.selected;
  outcome.complete = !visitor.failed;
  return outcome;
}

}  // namespace support::trees
