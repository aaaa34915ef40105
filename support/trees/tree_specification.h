#pragma once
// A tree operation's specification, a directory and a file mask in one text, split into the
// directory to walk and the selection of files.
//
// Internal to the library.
#include "support/trees/tree_copy_walk.h"
#include "support/trees/tree_guard.h"
#include "support/walk/name_pattern.h"

namespace support::trees {

// The files a mask selects; see support/fileops/tree_copy.h for what a mask means.
class MaskSelection : public FileSelection {
 public:
  // False when the mask cannot be matched (too long for a name pattern).
  bool Set(const char* mask);
  bool Selects(const platform::FindRecord& record) const override;
  platform::FolderDetail DetailNeeded() const override {
    return platform::FolderDetail::NamesAndKinds;
  }

 private:
  bool everyFile_ = true;
  walk::NamePattern pattern_;
};

struct TreeSpecification {
  char directory[kTreeDirectoryLimit + 2];  // as the walker reads it (FolderToWalk)
  MaskSelection selection;
};

// False when the text does not fit or its mask cannot be used. A text that names an existing
// directory is that directory with every file, and so is a text whose last component holds no
// point and no wildcard (a missing directory); otherwise it is split at its last separator into
// the directory (the working directory when there is none) and the mask.
bool ReadTreeSpecification(const char* text, TreeSpecification* out);

// The path names an existing folder (a drive root included, which DirectoryExists never counts).
bool IsExistingFolder(const char* path);
// The path is itself a link (reparse-point bit).
bool IsLinkPath(const char* path);

}  // namespace support::trees
