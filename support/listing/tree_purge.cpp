// PurgeTree: removing a tree's selected files and its emptied folders in one walk.
#include <cstdio>
#include <cstring>

#include "support/foundation/paths.h"
#include "support/listing/directory_listing.h"
#include "support/listing/tree_selection.h"
#include "support/trees/tree_guard.h"
#include "support/trees/tree_removal_walk.h"
#include "support/trees/tree_specification.h"
#include "support/walk/skip_counts.h"

namespace support {

int DirectoryListing::PurgeTree(char* root) { return PurgeTree(root, "", false); }

int DirectoryListing::PurgeTree(char* root, bool removeRoot) {
  return PurgeTree(root, "", removeRoot);
}

int DirectoryListing::PurgeTree(char* root, const char* list) {
  return PurgeTree(root, list, false);
}

int DirectoryListing::PurgeTree(char* root, const char* list, bool removeRoot) {
  char directory[trees::kTreeDirectoryLimit + 2];
  walk::BeginSkipCounts();
  if (root == nullptr) return 0;
  // A root the platform cannot look at (260 characters or more) is refused, never taken for a
  // missing directory.
  if (!trees::CanLookAt(root)) return 1;
  AppendRootBackslash(root);
  if (!trees::FolderToWalk(root, directory)) return 0;
  // A root is refused first, whether or not it counts as existing; "", "." and ".." name no
  // tree to purge (as a missing directory).
  const trees::RemovalStart start = trees::LookBeforeRemoval(directory);
  if (start == trees::RemovalStart::ProtectedRoot || start == trees::RemovalStart::CannotTell) {
    return 1;
  }
  if (trees::NamesNoTree(root) || start == trees::RemovalStart::NoTree ||
      start == trees::RemovalStart::Missing || !ParseExtensions(list)) {
    Reset();
    return 0;
  }
  // As after the walk that collects the tree's files.
  std::snprintf(baseDirectory, sizeof baseDirectory, "%s", root);
  int selected = 0;
  if (start == trees::RemovalStart::Link) {
    if (removeRoot) platform::RemoveDirectory(directory);
  } else {
    listing::ListingSelection selection(*this);
    trees::RemovalOptions options;
    options.clearAttributes = true;
    options.removeSubfolders = true;
    options.removeTop = removeRoot;
    selected = trees::RemoveSelectedFiles(directory, selection, options).selected;
  }
  Reset();
  return selected;
}

}  // namespace support
