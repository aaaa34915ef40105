/*
 * Deletes the files a selection picks out of a directory tree and, when asked, the folders that
 * held them. RemoveSelectedFiles runs one walk with a visitor: files go when a folder is entered,
 * the folder itself when it is left, since a directory must be empty to be removed. The visitor
 * carries on after a failure and sets one flag, which makes the outcome incomplete.
 */
#include "support/fileops/tree_removal_walk.h"

#include <string>

#include "support/fileops/long_path.h"
#include "support/listing/tree_walk.h"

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

  WalkStep EnterFolder(const WalkFolder& folder) override {
    selection_.BeginFolder(folder.path);
    for (std::int32_t i = 0; i < folder.count; ++i) {
      const FindRecord& record = folder.entries[i];
      if (IsDirectory(record) || !selection_.Selects(record)) continue;
      // Counted before the attempt, so the total includes files that could not be removed.
      ++selected;
      if (!RemoveFile(folder, record)) failed = true;
    }
    return WalkStep::Continue;
  }

  WalkStep LeaveFolder(const WalkFolder& folder) override {
    const bool wanted = folder.depth == 0 ? options_.removeTop : options_.removeSubfolders;
    if (!wanted) return WalkStep::Continue;
    // Directory links go first, as entries of this folder. Their result is not checked: a link
    // that stays makes the folder's own removal below fail.
    for (std::int32_t i = 0; i < folder.count; ++i) {
      const FindRecord& record = folder.entries[i];
      if (IsDirectory(record) && IsLink(record) && !walk::IsDotName(record.name)) {
        platform::RemoveDirectory(Join(folder, record.name));
      }
    }
    if (options_.clearAttributes) platform::SetFileAttributes(folder.path, 0);
    // A file the selection passed over keeps the folder non-empty: with *.txt, one leftover .doc
    // makes the outcome incomplete.
    if (platform::RemoveDirectory(folder.path) != 0) failed = true;
    return WalkStep::Continue;
  }

  void FolderSkipped(const walk::SkippedFolder&) override { failed = true; }

 private:
  // The result points into path_ and holds only until the next call.
  const char* Join(const WalkFolder& folder, const char* name) {
    path_.assign(folder.path, folder.pathLength);
    if (path_.back() != '\\' && path_.back() != '/') path_.push_back('\\');
    path_.append(name);
    return path_.c_str();
  }

  // The found record already tells whether the file is read-only, so a writable one costs a
  // single call and nothing is looked up again after it.
  bool RemoveFile(const WalkFolder& folder, const FindRecord& record) {
    const char* path = Join(folder, record.name);
    const bool clear = options_.clearAttributes && !IsLink(record);
    // An over-long path is attempted only when attributes may be cleared and the record is no
    // link; otherwise it counts as a failure.
    if (path_.size() >= platform::MaxPath) return clear && RemoveFileLong(path);
    if (clear && (record.attrib & platform::AttrReadOnly) != 0) {
      platform::SetFileAttributes(path, 0);
    }
    return platform::RemoveFile(path) == 0;
  }

  FileSelection& selection_;
  const RemovalOptions& options_;
  std::string path_;
};

}  // namespace

RemovalOutcome RemoveSelectedFiles(const char* directory, FileSelection& selection,
                                   const RemovalOptions& options) {
  RemovingVisitor visitor(selection, options);
  walk::WalkTree(directory, visitor);
  RemovalOutcome outcome;
  outcome.selected = visitor.selected;
  outcome.complete = !visitor.failed;
  return outcome;
}

}  // namespace support::trees
