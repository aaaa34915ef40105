/*
 * Keeps two counts shared by the whole program, which run on until a Begin call zeroes them;
 * TakesName tests a name and counts it in the same step when it is rejected.
 */
#include "support/walk/skip_counts.h"

#include "support/walk/tree_walk.h"

namespace support::walk {
namespace {

int skippedFolders = 0;
int skippedNames = 0;

}  // namespace

void BeginSkipCounts() {
  skippedFolders = 0;
  skippedNames = 0;
}

void BeginNameCount() { skippedNames = 0; }

void CountSkippedFolder() { ++skippedFolders; }
void CountSkippedName() { ++skippedNames; }

int SkippedFolderCount() { return skippedFolders; }
int SkippedNameCount() { return skippedNames; }

bool TakesName(const platform::FindRecord& record) {
  if (walk::IsUsableName(record.name)) return true;
  CountSkippedName();
  return false;
}

}  // namespace support::walk
