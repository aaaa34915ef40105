// CopyTree of support/fileops/tree_copy.h.
#include "support/fileops/tree_copy.h"

#include <cstring>

#include "support/fileops/file_copy.h"
#include "support/trees/tree_copy_walk.h"
#include "support/trees/tree_specification.h"
#include "support/walk/skip_counts.h"

namespace support {
namespace {

// The size the walk found is the size the copy must reach. A size the record cannot hold (4 GiB
// and more reads 0xFFFFFFFF) is not asked for, so such a file is copied whole rather than refused.
bool CopyKeepingAll(detail::FileIntoFolder& file, const platform::FindRecord& record) {
  file.expectedSize = record.size == 0xFFFFFFFFu ? 0 : record.size;
  return detail::CopyFileIntoFolder(file) == CopyDone;
}

}  // namespace

int CopyTree(const char* sourceSpecification, const char* targetDirectory) {
  static trees::TreeSpecification tree;
  walk::BeginSkipCounts();
  if (targetDirectory == nullptr || std::strlen(targetDirectory) > trees::kTreeDirectoryLimit) {
    return 1;
  }
  if (!trees::ReadTreeSpecification(sourceSpecification, &tree)) return 1;
  // A source the platform cannot look at is not known to be missing.
  if (!trees::CanLookAt(tree.directory)) return 1;
  if (!trees::IsExistingFolder(tree.directory)) return 0;
  if (trees::LandsInside(targetDirectory, tree.directory)) return 1;
  trees::CopyWalkOptions options;
  options.copy = CopyKeepingAll;
  options.copyNeeds = platform::FolderDetail::WithoutStoredBits;  // the size
  options.pathCapacity = 500;
  options.stopAtFailure = true;
  return trees::CopyMatchingFiles(tree.directory, targetDirectory, tree.selection, options).complete
             ? 0
             : 1;
}

}  // namespace support
