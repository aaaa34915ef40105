// RemoveTreeFiles and RemoveFilesInOrder of support/fileops/tree_removal.h.
#include "support/fileops/tree_removal.h"
#include "support/fileops/sorted_tables.h"
#include "support/platform/folder_handle.h"
#include "support/trees/tree_guard.h"
#include "support/trees/tree_removal_walk.h"
#include "support/trees/tree_specification.h"
#include "support/walk/skip_counts.h"

namespace support {

int RemoveTreeFiles(const char* specification, bool removeSubdirectories, bool removeTop) {
  static trees::TreeSpecification tree;
  walk::BeginSkipCounts();
  if (!trees::ReadTreeSpecification(specification, &tree)) return 1;
  switch (trees::LookBeforeRemoval(tree.directory)) {
    case trees::RemovalStart::ProtectedRoot:
    case trees::RemovalStart::CannotTell: return 1;
    // "", "." and ".." (also as "..\*.*") name no tree to empty: as a missing directory.
    case trees::RemovalStart::NoTree:
    case trees::RemovalStart::Missing: return 0;
    // A link given as the directory is not the tree it points to: only the link itself may go.
    case trees::RemovalStart::Link:
      if (!removeTop) return 1;
      platform::RemoveDirectory(tree.directory);
      return trees::IsExistingFolder(tree.directory) ? 1 : 0;
    case trees::RemovalStart::Tree: break;
  }
  trees::RemovalOptions options;
  options.removeSubfolders = removeSubdirectories || removeTop;
  options.removeTop = removeTop;
  const trees::RemovalOutcome outcome =
      trees::RemoveSelectedFiles(tree.directory, tree.selection, options);
  return outcome.complete ? 0 : 1;
}

// The sorted table holds 2000 names at a time: a larger folder is taken in rounds, each round
// the first 2000 names still there, until a round finds no more than the table holds or
// removes nothing. Each name is removed in the folder that was listed, held open from the start:
// a name or the folder's path swapped meanwhile reaches nothing outside it. A directory given as
// a link is not the folder it points to (as for the tree removals): nothing is removed, nor when
// "", "." or ".." name no folder to empty.
int RemoveFilesInOrder(const char* directory) {
  if (directory == nullptr || trees::NamesNoTree(directory)) return 0;
  platform::HeldRoot held;
  if (platform::OpenTreeRoot(directory, &held, platform::RootLink::Refuse) !=
      platform::ErrorSuccess) {
    return 0;
  }
  for (;;) {
    const std::int32_t taken = CollectFiles(directory, "", 0);
    std::int32_t removed = 0;
    for (std::int32_t i = 0; i < taken; ++i) {
      removed += platform::RemoveFileIn(held.folder, CollectedNames[i],
                                        platform::ReadOnlyFiles::Refuse) == 0;
    }
    if (taken < kCollectionCapacity || removed == 0) break;
  }
  platform::CloseTreeRoot(&held);
  return 0;
}

}  // namespace support
