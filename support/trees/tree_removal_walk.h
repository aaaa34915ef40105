#pragma once
// The walk behind both tree removals: each folder is read once, the files a selection takes are
// removed as the walk enters the folder, and the emptied folders are removed bottom-up as it
// leaves them. Links are never entered: a link to a file is removed as a file would be (the
// link, never its target, and without touching attributes, which would reach the target), a link
// to a folder is removed as a link together with the folder that holds it.
//
// Internal to the library.
#include <cstdint>

#include "support/trees/tree_copy_walk.h"

namespace support::trees {

struct RemovalOptions {
  // Clear a file's or folder's attributes before removing it, so read-only ones go too.
  bool clearAttributes = false;
  bool removeSubfolders = false;
  bool removeTop = false;
};

struct RemovalOutcome {
  std::int32_t selected = 0;  // files selected for removal
  // Every selected file and every folder asked for is gone, and every folder could be read.
  bool complete = false;
};

// `directory` as the walker reads it, known to exist and to be neither a drive root nor a link.
RemovalOutcome RemoveSelectedFiles(const char* directory, FileSelection& selection,
                                   const RemovalOptions& options);

}  // namespace support::trees
