#pragma once
// The walk behind both tree copies: each source folder is read once, the files a selection takes
// are copied to the same relative place below the target, and a target folder is made once, just
// before its first file. Links are never copied and never entered: a link to a file would copy
// what lies outside the tree, a link to a folder would copy another tree.
//
// The target is held by folder handles: its root is opened by the caller's path, every folder
// below it is made or opened relative to its held parent, never through a link (a link standing
// where a target folder belongs is refused, and the copy is incomplete), and every file is
// written relative to its held target folder.
//
// Internal to the library.
#include <cstddef>
#include <cstdint>

#include "support/fileops/folder_file_copy.h"
#include "support/platform/folder_handle.h"
#include "support/platform/platform.h"

namespace support::trees {

// Which files of a folder are copied.
class FileSelection {
 public:
  virtual ~FileSelection() = default;
  // Called once per folder, before Selects is asked about its entries.
  virtual void BeginFolder(const char* /*folderPath*/) {}
  // `record` is a file (no directory, no link).
  virtual bool Selects(const platform::FindRecord& record) const = 0;
  // How much of a file Selects looks at: the walk reads no more (NamesAndKinds when it looks at
  // nothing but the name).
  virtual platform::FolderDetail DetailNeeded() const { return platform::FolderDetail::Full; }
};

// One file to copy: the source where the walk found it (its record, its held folder) and the
// held target folder that receives it under the same name. `copy` fills in the rest.
using CopyOneFile = bool (*)(detail::FileIntoFolder& file, const platform::FindRecord& record);

// The copy of one file that keeps its times and attributes and checks no size.
bool CopyKeepingTimes(detail::FileIntoFolder& file, const platform::FindRecord& record);

// Makes `target` and the folders above it when it is not an existing folder yet.
void MakeTargetFolder(char* target);

struct CopyWalkOptions {
  CopyOneFile copy = nullptr;
  // The capacity (terminator included) that every source and target path must fit; a file whose
  // path would not is not copied, and that counts as a failure.
  std::size_t pathCapacity = 500;
  bool stopAtFailure = false;
  // How much of the record `copy` reads: the source folders are read for that and what the
  // selection needs, no more.
  platform::FolderDetail copyNeeds = platform::FolderDetail::Full;
};

struct CopyWalkOutcome {
  bool sourceRead = false;  // the source folder itself could be read
  bool complete = false;    // every selected file was copied and every folder was read
  std::int32_t copied = 0;
};

// The target folders a copy makes are filled by it alone: their names need not be read again for
// every file put in. Held around the making of the target itself too, or every file put into a
// target the copy made reads that ever-growing folder again.
class FillingNewFolders {
 public:
  FillingNewFolders() { platform::BeginFillingNewFolders(); }
  ~FillingNewFolders() { platform::EndFillingNewFolders(); }
  FillingNewFolders(const FillingNewFolders&) = delete;
  FillingNewFolders& operator=(const FillingNewFolders&) = delete;
};

// Each folder's files, then its subfolders, are taken in name order (without regard to case), so
// that a copy that stops, stops at a foreseeable place. A file name that cannot be joined into a
// path (walk::IsUsableName) and the second spelling of a file or folder name that differs from
// another of its folder only in case are left out, counted (TreeWalkSkippedNames,
// TreeWalkSkippedFolders) and make the copy incomplete.
// `source` as the walker reads it (see FolderToWalk); `target` the folder that receives the
// source's own files, "" for the working directory.
CopyWalkOutcome CopyMatchingFiles(const char* source, const char* target, FileSelection& selection,
                                  const CopyWalkOptions& options);

}  // namespace support::trees
