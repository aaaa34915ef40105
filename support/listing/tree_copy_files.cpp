// CopyTreeFiles: copying a tree's selected files to the same relative places below a target.
#include <cstdio>
#include <cstring>

#include "support/foundation/paths.h"
#include "support/listing/directory_listing.h"
#include "support/listing/tree_selection.h"
#include "support/trees/tree_copy_walk.h"
#include "support/trees/tree_guard.h"
#include "support/trees/tree_specification.h"
#include "support/walk/skip_counts.h"

namespace support {
namespace {

// Target paths are formed in 600 characters.
constexpr std::size_t kTargetPathCapacity = 600;

}  // namespace

int DirectoryListing::CopyTreeFiles(char* source, char* target, const char* list) {
  char directory[trees::kTreeDirectoryLimit + 2];
  walk::BeginSkipCounts();
  if (source == nullptr || target == nullptr || std::strlen(source) > trees::kTreeDirectoryLimit ||
      std::strlen(target) > trees::kTreeDirectoryLimit) {
    return 1;
  }
  AppendRootBackslash(source);
  AppendRootBackslash(target);
  int result = 1;
  if (trees::FolderToWalk(source, directory) && trees::IsExistingFolder(directory) &&
      ParseExtensions(list) && !trees::LandsInside(target, directory)) {
    if (std::strlen(source) < BaseDirectoryCapacity) {
      std::snprintf(baseDirectory, sizeof baseDirectory, "%s", source);
    }
    // A target the copy makes is filled by it alone from the start.
    const trees::FillingNewFolders filling;
    trees::MakeTargetFolder(target);
    listing::ListingSelection selection(*this);
    trees::CopyWalkOptions options;
    options.copy = trees::CopyKeepingTimes;
    options.copyNeeds = platform::FolderDetail::NamesAndKinds;
    options.pathCapacity = kTargetPathCapacity;
    result = trees::CopyMatchingFiles(directory, target, selection, options).complete ? 0 : 1;
  }
  Reset();
  return result;
}

}  // namespace support
