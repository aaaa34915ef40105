// RemoveTreeFiles and RemoveFilesInOrder of support/fileops/tree_copy.h.
#include <cstring>
#include <string>

#include "support/fileops/sorted_tables.h"
#include "support/fileops/tree_copy.h"
#include "support/trees/tree_removal_walk.h"
#include "support/trees/tree_guard.h"
#include "support/trees/tree_specification.h"
#include "support/walk/skip_counts.h"

namespace support {

int RemoveTreeFiles(const char* specification, bool removeSubdirectories, bool removeTop) {
  static trees::TreeSpecification tree;
  listing::BeginSkipCounts();
  if (!trees::ReadTreeSpecification(specification, &tree)) return 1;
  if (trees::IsProtectedRoot(tree.directory)) return 1;
  // "", "." and ".." (also as "..\*.*") name no tree to empty: as a missing directory.
  if (trees::NamesNoTree(tree.directory)) return 0;
  if (!trees::CanLookAt(tree.directory)) return 1;
  if (!trees::IsExistingDirectory(tree.directory)) return 0;
  // A link given as the directory is not the tree it points to: only the link itself may go.
  if (trees::IsLinkPath(tree.directory)) {
    if (!removeTop) return 1;
    platform::RemoveDirectory(tree.directory);
    return trees::IsExistingDirectory(tree.directory) ? 1 : 0;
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
// removes nothing. Each name is removed in the folder that was listed: the directory joined as
// the listing's walk joins it. "", "." and ".." name no folder to empty (as for the tree
// removals): nothing is listed or removed.
int RemoveFilesInOrder(const char* directory) {
  if (directory == nullptr || trees::NamesNoTree(directory)) return 0;
  std::string path;
  for (;;) {
    const std::int32_t taken = CollectFiles(directory, "", 0);
    std::int32_t removed = 0;
    for (std::int32_t i = 0; i < taken; ++i) {
      path.assign(directory);
      if (!path.empty() && path.back() != '\\' && path.back() != '/') path.push_back('\\');
      path.append(CollectedNames[i]);
      if (path.size() < platform::MaxPath && platform::RemoveFile(path.c_str()) == 0) ++removed;
    }
    if (taken < kCollectionCapacity || removed == 0) return 0;
  }
}

}  // namespace support
