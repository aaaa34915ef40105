/*
 * Two tallies shared by the whole process grow until a Begin call zeroes them, so read them before
 * the next operation starts.
 */
#include "support/listing/skip_counts.h"

#include "support/listing/directory_listing.h"
#include "support/walk/tree_walk.h"

namespace support {
namespace {

int skippedFolders = 0;
int skippedNames = 0;

}  // namespace

int TreeWalkSkippedFolders() { return skippedFolders; }
int TreeWalkSkippedNames() { return skippedNames; }

namespace listing {

void BeginSkipCounts() {
  skippedFolders = 0;
  skippedNames = 0;
}

void BeginNameCount() { skippedNames = 0; }

void CountSkippedFolder() { ++skippedFolders; }
void CountSkippedName() { ++skippedNames; }

// Refusing a name also counts it, so ask once per record.
bool TakesName(const platform::FindRecord& record) {
  if (walk::IsUsableName(record.name)) return true;
  CountSkippedName();
  return false;
}

}  // namespace listing
}  // namespace support
