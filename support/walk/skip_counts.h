#pragma once
// What the last tree operation left out, for TreeWalkSkippedFolders and TreeWalkSkippedNames:
// every walk that collects, measures, purges, copies or removes a tree starts both counts at 0,
// and so does every scan, search and count of one folder for the names.
//
// Internal to the library.
#include "support/platform/platform.h"

namespace support::walk {

void BeginSkipCounts();
// A scan, search or count of one folder: the names' count alone starts again.
void BeginNameCount();
void CountSkippedFolder();
void CountSkippedName();
// The counts so far, read by TreeWalkSkippedFolders and TreeWalkSkippedNames.
int SkippedFolderCount();
int SkippedNameCount();

// True when the entry's name can be joined to its folder's path and still names that entry
// (walk::IsUsableName); any other name is counted as left out. Every listing, table, copy and
// removal asks this before it takes a name.
bool TakesName(const platform::FindRecord& record);

}  // namespace support::walk
