#include "support/trees/tree_copy_walk.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "support/fileops/directories.h"
#include "support/fileops/file_copy.h"
#include "support/platform/folder_handle.h"
#include "support/trees/tree_guard.h"
#include "support/trees/tree_specification.h"
#include "support/walk/skip_counts.h"
#include "support/walk/tree_walk.h"

namespace support::trees {
namespace {

using platform::FindRecord;
using walk::WalkFolder;
using walk::WalkStep;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsLink(const FindRecord& record) { return (record.attrib & platform::AttrReparsePoint) != 0; }

// By the platform's case folding: negative, 0 (the same name in the target's case-free view) or
// positive.
int CompareFolded(const char* a, const char* b) {
  const unsigned char* fold = platform::NameCaseFoldTable();
  const auto* x = reinterpret_cast<const unsigned char*>(a);
  const auto* y = reinterpret_cast<const unsigned char*>(b);
  for (; *x != 0 && fold[*x] == fold[*y]; ++x, ++y) {}
  return static_cast<int>(fold[*x]) - static_cast<int>(fold[*y]);
}

// By the platform's case folding, then by the bytes, so case twins ("MIX.txt", "Mix.txt") stand
// side by side in one foreseeable order.
bool NamePrecedes(const char* a, const char* b) {
  const int folded = CompareFolded(a, b);
  return folded != 0 ? folded < 0 : std::strcmp(a, b) < 0;
}

// "folder\name" in `out`, one separator between; false when it would not fit `capacity`.
bool JoinInto(const std::string& folder, const char* name, std::size_t capacity, std::string* out) {
  out->assign(folder);
  if (!out->empty() && !IsSeparator(out->back())) out->push_back('\\');
  out->append(name);
  return out->size() < capacity;
}

class CopyingVisitor : public walk::TreeVisitor {
 public:
  CopyingVisitor(const char* source, const char* target, FileSelection& selection,
                 const CopyWalkOptions& options)
      : selection_(selection),
        options_(options),
        source_(source),
        targetRoot_(target),
        target_(target) {
    // A source inside the target: a target subfolder may then be the source or a folder of it
    // (copying D:\a\b to D:\a makes b's subfolder b land on b itself), so each is checked.
    sourceInTarget_ = LandsInside(source, target[0] != '\0' ? target : ".");
    target_.reserve(options.pathCapacity * 2);
    sourceFile_.reserve(options.pathCapacity * 2);
    targetFile_.reserve(options.pathCapacity * 2);
  }

  ~CopyingVisitor() { CloseTargetsBelow(0); }

  CopyWalkOutcome outcome;

  WalkStep EnterFolder(const WalkFolder& folder) override {
    if (folder.depth == 0) outcome.sourceRead = true;
    previousSubfolder_.resize(static_cast<std::size_t>(folder.depth) + 1);
    previousSubfolder_.back().clear();
    SelectFiles(folder);
    if (files_.empty()) return WalkStep::Continue;
    const std::string folderPath(folder.path, folder.pathLength);
    // A target folder that is the source itself or one of its folders: both copies refuse it and
    // stop there, whatever stopAtFailure says, since going on would read what it writes.
    if (LandsOnSource()) {
      failed_ = true;
      return WalkStep::Stop;
    }
    if (!MakeTargetFolder(folder.depth)) return Failed();
    for (const FindRecord* record : files_) {
      if (!CopyFile(folder, folderPath, *record) && options_.stopAtFailure) return WalkStep::Stop;
    }
    return WalkStep::Continue;
  }

  // Name order, so that a copy that stops, stops at a foreseeable place, and case twins follow
  // each other.
  void ArrangeSubfolders(const WalkFolder& folder, std::int32_t* order,
                         std::int32_t count) override {
    std::sort(order, order + count, [&](std::int32_t a, std::int32_t b) {
      return NamePrecedes(folder.entries[a].name, folder.entries[b].name);
    });
  }

  // The second spelling of a folder ("DIR" after "Dir") would land on the first one's target
  // folder and write over its files: it is left out.
  WalkStep BeforeSubfolder(const WalkFolder& parent, const FindRecord& entry) override {
    lengths_.push_back(target_.size());
    std::string& previous = previousSubfolder_[static_cast<std::size_t>(parent.depth)];
    const bool twin = !previous.empty() && CompareFolded(previous.c_str(), entry.name) == 0;
    previous = entry.name;
    if (twin) {
      walk::CountSkippedFolder();
      failed_ = true;
      return WalkStep::SkipSubfolders;
    }
    if (!target_.empty() && !IsSeparator(target_.back())) target_.push_back('\\');
    target_.append(entry.name);
    targetNames_.resize(static_cast<std::size_t>(parent.depth) + 2);
    targetNames_.back() = entry.name;
    return WalkStep::Continue;
  }

  WalkStep AfterSubfolder(const WalkFolder& parent, const FindRecord&) override {
    target_.resize(lengths_.back());
    lengths_.pop_back();
    CloseTargetsBelow(static_cast<std::size_t>(parent.depth) + 1);
    return WalkStep::Continue;
  }

  void FolderSkipped(const walk::SkippedFolder&) override {
    walk::CountSkippedFolder();
    failed_ = true;
  }

  bool failed() const { return failed_; }

 private:
  // The folder's selected files in name order. A name that cannot be joined into a path
  // ("..\\x.txt" would read and write beside both trees) and the second spelling of a name
  // that differs from another only in case (the target holds one of them) are left out.
  void SelectFiles(const WalkFolder& folder) {
    selection_.BeginFolder(folder.path);
    files_.clear();
    for (std::int32_t i = 0; i < folder.count; ++i) {
      const FindRecord& record = folder.entries[i];
      if ((record.attrib & platform::AttrDirectory) != 0 || IsLink(record)) continue;
      if (!selection_.Selects(record)) continue;
      if (walk::TakesName(record)) {
        files_.push_back(&record);
      } else {
        failed_ = true;
      }
    }
    std::sort(files_.begin(), files_.end(), [](const FindRecord* a, const FindRecord* b) {
      return NamePrecedes(a->name, b->name);
    });
    const auto twin = [](const FindRecord* a, const FindRecord* b) {
      return CompareFolded(a->name, b->name) == 0;
    };
    const std::size_t before = files_.size();
    files_.erase(std::unique(files_.begin(), files_.end(), twin), files_.end());
    for (std::size_t left = files_.size(); left < before; ++left) {
      walk::CountSkippedName();
      failed_ = true;
    }
  }

  // The target folder of the folder being read at `depth`, held: the target's root opened by
  // the caller's path (made first when missing; the working directory for the empty text), each
  // folder below made or opened relative to the one above it, never through a link.
  bool LandsOnSource() const {
    return sourceInTarget_ && LandsInside(target_.empty() ? "." : target_.c_str(), source_);
  }

  bool MakeTargetFolder(std::int32_t depth) {
    if (target_.size() >= options_.pathCapacity) return false;
    if (heldTargets_.empty()) {
      // Made only when it cannot be opened: a drive root is no folder EnsureDirectoryPath makes.
      platform::FolderHandle root = platform::OpenTargetFolder(targetRoot_);
      if (root == platform::InvalidFolderHandle && EnsureDirectoryPath(targetRoot_) == 0) {
        root = platform::OpenTargetFolder(targetRoot_);
      }
      if (root == platform::InvalidFolderHandle) return false;
      heldTargets_.push_back(root);
    }
    while (heldTargets_.size() <= static_cast<std::size_t>(depth)) {
      bool made = false;
      const platform::FolderHandle folder = platform::MakeOrOpenSubfolder(
          heldTargets_.back(), targetNames_[heldTargets_.size()].c_str(), &made);
      if (folder == platform::InvalidFolderHandle) return false;
      heldTargets_.push_back(folder);
    }
    return true;
  }

  // Closes the held target folders from `depth` on.
  void CloseTargetsBelow(std::size_t depth) {
    while (heldTargets_.size() > depth) {
      platform::CloseFolder(heldTargets_.back());
      heldTargets_.pop_back();
    }
  }

  // The source is read through the held folder that listed it, and only as the file its read
  // saw; a read for names and kinds only gives no file identity ({0, 0}), and then the open still
  // takes nothing but a regular file that is no link.
  bool CopyFile(const WalkFolder& folder, const std::string& folderPath, const FindRecord& record) {
    const bool fits = JoinInto(folderPath, record.name, options_.pathCapacity, &sourceFile_) &&
                      JoinInto(target_, record.name, options_.pathCapacity, &targetFile_);
    const platform::FileIdentity& listed = folder.identities[&record - folder.entries];
    detail::FileIntoFolder file;
    file.sourceFolder = folder.handle;
    file.identity = listed == platform::FileIdentity{} ? nullptr : &listed;
    file.name = record.name;
    file.targetFolder = heldTargets_.back();
    if (!fits || !options_.copy(file, record)) {
      failed_ = true;
      return false;
    }
    ++outcome.copied;
    return true;
  }

  WalkStep Failed() {
    failed_ = true;
    return options_.stopAtFailure ? WalkStep::Stop : WalkStep::Continue;
  }

  FileSelection& selection_;
  const CopyWalkOptions& options_;
  const char* source_;
  bool sourceInTarget_ = false;
  const char* targetRoot_;
  std::string target_;
  std::vector<std::string> targetNames_{1};          // per depth: the target folder's name
  std::vector<platform::FolderHandle> heldTargets_;  // per depth: the held target folder
  std::string sourceFile_;
  std::string targetFile_;
  std::vector<std::size_t> lengths_;
  std::vector<std::string> previousSubfolder_;  // per depth: the last subfolder entered there
  std::vector<const FindRecord*> files_;
  bool failed_ = false;
};

}  // namespace

CopyWalkOutcome CopyMatchingFiles(const char* source, const char* target, FileSelection& selection,
                                  const CopyWalkOptions& options) {
  const FillingNewFolders filling;
  CopyingVisitor visitor(source, target, selection, options);
  walk::WalkLimits limits;
  // The details are ordered from most to least: the walk reads the larger of the two needs.
  limits.detail = std::min(options.copyNeeds, selection.DetailNeeded());
  walk::WalkTree(source, visitor, limits);
  CopyWalkOutcome outcome = visitor.outcome;
  outcome.complete = outcome.sourceRead && !visitor.failed();
  return outcome;
}

bool CopyKeepingTimes(detail::FileIntoFolder& file, const platform::FindRecord&) {
  return detail::CopyFileIntoFolder(file) == CopyDone;
}

void MakeTargetFolder(char* target) {
  if (target[0] != '\0' && !IsExistingFolder(target)) CreateDirectoryPath(target);
}

}  // namespace support::trees
