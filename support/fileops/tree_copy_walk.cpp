/*
 * Copies the selected files of a source tree to the matching places of a target tree, one folder
 * at a time. The walk drives CopyingVisitor: EnterFolder picks a folder's files, has the target
 * folder made and copies them, while BeforeSubfolder and AfterSubfolder lengthen and shorten
 * target_ so that it names the counterpart of the folder being read. Failures gather in failed_,
 * which together with sourceRead decides whether the outcome is complete.
 */
#include "support/fileops/tree_copy_walk.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "support/fileops/directories.h"
#include "support/fileops/tree_guard.h"
#include "support/listing/tree_walk.h"

namespace support::trees {
namespace {

using platform::FindRecord;
using walk::WalkFolder;
using walk::WalkStep;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsLink(const FindRecord& record) {
  return (record.attrib & platform::AttrReparsePoint) != 0;
}

// By the platform's case folding, then by the bytes, so equal folded names keep one order.
bool NamePrecedes(const char* a, const char* b) {
  const unsigned char* fold = platform::NameCaseFoldTable();
  const auto* x = reinterpret_cast<const unsigned char*>(a);
  const auto* y = reinterpret_cast<const unsigned char*>(b);
  for (; *x != 0 && fold[*x] == fold[*y]; ++x, ++y) {
  }
  if (fold[*x] != fold[*y]) return fold[*x] < fold[*y];
  // Reached when the folded names agree: "MIX" precedes "Mix" because 'I' (0x49) is below 'i'
  // (0x69). Identical names give false, as std::sort requires of its comparison.
  return std::strcmp(a, b) < 0;
}

// "folder\name" in `out`, one separator between; false when it would not fit `capacity`.
bool JoinInto(const std::string& folder, const char* name, std::size_t capacity,
              std::string* out) {
  out->assign(folder);
  if (!out->empty() && !IsSeparator(out->back())) out->push_back('\\');
  out->append(name);
  // The size leaves out the terminator, so a capacity of 500 takes 499 characters. `out` has been
  // overwritten even when the result is false.
  return out->size() < capacity;
}

class CopyingVisitor : public walk::TreeVisitor {
 public:
  CopyingVisitor(const char* source, const char* target, FileSelection& selection,
                 const CopyWalkOptions& options)
      : selection_(selection), options_(options), source_(source), target_(target) {
    // A source inside the target: a target subfolder may then be the source or a folder of it
    // (copying D:\a\b to D:\a makes b's subfolder b land on b itself), so each is checked.
    sourceInTarget_ = LandsInside(source, target[0] != '\0' ? target : ".");
    target_.reserve(options.pathCapacity * 2);
    sourceFile_.reserve(options.pathCapacity * 2);
    targetFile_.reserve(options.pathCapacity * 2);
  }

  CopyWalkOutcome outcome;

  WalkStep EnterFolder(const WalkFolder& folder) override {
    if (folder.depth == 0) outcome.sourceRead = true;
    selection_.BeginFolder(folder.path);
    files_.clear();
    for (std::int32_t i = 0; i < folder.count; ++i) {
      const FindRecord& record = folder.entries[i];
      if ((record.attrib & platform::AttrDirectory) != 0 || IsLink(record)) continue;
      // These pointers refer to folder.entries and are used only during this call; the next folder
      // starts by clearing them.
      if (selection_.Selects(record)) files_.push_back(&record);
    }
    // Returning before MakeTargetFolder keeps a folder without selected files from making a target
    // folder; its subfolders are still walked.
    if (files_.empty()) return WalkStep::Continue;
    if (options_.inNameOrder) {
      std::sort(files_.begin(), files_.end(),
                [](const FindRecord* a, const FindRecord* b) { return NamePrecedes(a->name, b->name); });
    }
    const std::string folderPath(folder.path, folder.pathLength);
    // Without stopAtFailure, a target folder that cannot be made costs this folder's files, but
    // the walk goes on to its subfolders.
    if (!MakeTargetFolder()) return Failed();
    for (const FindRecord* record : files_) {
      if (!CopyFile(folderPath, *record) && options_.stopAtFailure) return WalkStep::Stop;
    }
    return WalkStep::Continue;
  }

  void ArrangeSubfolders(const WalkFolder& folder, std::int32_t* order,
                         std::int32_t count) override {
    if (!options_.inNameOrder) return;
    std::sort(order, order + count, [&](std::int32_t a, std::int32_t b) {
      return NamePrecedes(folder.entries[a].name, folder.entries[b].name);
    });
  }

  WalkStep BeforeSubfolder(const WalkFolder&, const FindRecord& entry) override {
    // The length is saved before the separator is added, so AfterSubfolder removes both parts:
    // "D:\b" (4) becomes "D:\b\x" (6) and is cut back to 4. Each push needs its matching pop, or
    // later files would land in the wrong folder.
    lengths_.push_back(target_.size());
    if (!target_.empty() && !IsSeparator(target_.back())) target_.push_back('\\');
    target_.append(entry.name);
    return WalkStep::Continue;
  }

  WalkStep AfterSubfolder(const WalkFolder&, const FindRecord&) override {
    target_.resize(lengths_.back());
    lengths_.pop_back();
    return WalkStep::Continue;
  }

  // This marks the copy as incomplete but returns nothing, so it cannot itself stop the walk,
  // whatever stopAtFailure says.
  void FolderSkipped(const walk::SkippedFolder&) override { failed_ = true; }

  bool failed() const { return failed_; }

 private:
  // The target folder of the folder being read; the working directory for the empty text.
  bool MakeTargetFolder() {
    // Tested for each folder that has files to copy, since target_ changes with the walk. A hit
    // counts as a folder that cannot be made, and EnterFolder handles it through Failed().
    if (sourceInTarget_ && LandsInside(target_.empty() ? "." : target_.c_str(), source_)) {
      return false;
    }
    if (target_.empty()) return true;
    if (target_.size() >= options_.pathCapacity) return false;
    return EnsureDirectoryPath(target_.c_str()) == 0;
  }

  bool CopyFile(const std::string& folderPath, const FindRecord& record) {
    const bool fits = JoinInto(folderPath, record.name, options_.pathCapacity, &sourceFile_) &&
                      JoinInto(target_, record.name, options_.pathCapacity, &targetFile_);
    // The copy function is called only when both paths fit, so it never receives an overlong one.
    if (!fits || !options_.copy(sourceFile_.c_str(), targetFile_.c_str(), record)) {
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
  // The options, the selection and the source text are borrowed, not copied, and must outlive the
  // walk.
  const CopyWalkOptions& options_;
  const char* source_;
  bool sourceInTarget_ = false;
  std::string target_;
  std::string sourceFile_;
  std::string targetFile_;
  // One saved target_ length for each subfolder level now open, the innermost last.
  std::vector<std::size_t> lengths_;
  std::vector<const FindRecord*> files_;
  bool failed_ = false;
};

// The target folders this walk makes are filled by it alone: their names need not be read again
// for every file put in.
class FillingNewFolders {
 public:
  FillingNewFolders() { platform::BeginFillingNewFolders(); }
  // Ending in the destructor pairs each begin with one end however the scope is left; the deleted
  // copies keep a second end from happening.
  ~FillingNewFolders() { platform::EndFillingNewFolders(); }
  FillingNewFolders(const FillingNewFolders&) = delete;
  FillingNewFolders& operator=(const FillingNewFolders&) = delete;
};

}  // namespace

CopyWalkOutcome CopyMatchingFiles(const char* source, const char* target,
                                  FileSelection& selection, const CopyWalkOptions& options) {
  // Declared before the visitor and the walk, so it spans all the copying and ends only when the
  // function returns.
  const FillingNewFolders filling;
  CopyingVisitor visitor(source, target, selection, options);
  walk::WalkLimits limits;
  // The reduced read is chosen only when neither the copy function nor the selection needs more
  // than names and kinds.
  limits.namesAndKindsOnly = options.copyNeedsNameOnly && !selection.NeedsAttributes();
  walk::WalkTree(source, visitor, limits);
  CopyWalkOutcome outcome = visitor.outcome;
  // A source that was read but held no matching file is complete with copied at 0; a source that
  // could not be read is not.
  outcome.complete = outcome.sourceRead && !visitor.failed();
  return outcome;
}

}  // namespace support::trees
