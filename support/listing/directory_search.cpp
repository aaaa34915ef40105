// Stepping through one folder entry by entry, and counting files and subdirectories.
#include <cstdio>
#include <cstring>

#include "support/drives/reconnect.h"
#include "support/foundation/paths.h"
#include "support/listing/directory_listing.h"
#include "support/listing/entry_collection.h"
#include "support/listing/search_counting.h"
#include "support/walk/folder_read.h"
#include "support/walk/skip_counts.h"

namespace support {
namespace {

using walk::FolderRecords;

// The searched directory is kept in baseDirectory too, so it must fit there whole.
bool SearchDirectoryFits(const char* directory) {
  // The strict comparison keeps one byte for the terminator, so the snprintf copies in
  // BeginSearchIn cannot cut the text.
  return std::strlen(directory) < BaseDirectoryCapacity;
}

// A folder that yields nothing at all may lie on a network drive that is not connected.
void ProbeFolder(const char* directory) {
  char pattern[PatternCapacity];
  if (!walk::FormPattern(directory, "*", pattern, sizeof(pattern))) return;
  platform::FindRecord record;
  const platform::FindHandle handle = platform::FindFirst(pattern, &record);
  if (handle != platform::InvalidFindHandle) {
    platform::FindClose(handle);
    return;
  }
  // The letter is taken from the formed pattern; without one there is no drive to reconnect.
  const char letter = PathDriveLetter(pattern);
  if (letter != '\0') ReconnectNetworkDrive(letter);
}

}  // namespace

// The fit is checked after AppendRootBackslash has had the caller's buffer, so the length measured
// is the one that gets copied. When it does not fit, both stored directories keep their former
// text, though the previous search has been ended and a new name count begun.
bool DirectoryListing::BeginSearchIn(char* directory) {
  EndSearch();
  walk::BeginNameCount();
  AppendRootBackslash(directory);
  if (!SearchDirectoryFits(directory)) return false;
  std::snprintf(searchDirectory, sizeof(searchDirectory), "%s", directory);
  std::snprintf(baseDirectory, sizeof(baseDirectory), "%s", directory);
  return true;
}

// Resumes at extensionIndex and leaves it on the slot that opened. True means findData already
// holds that slot's first record, not yet tested. Slots whose pattern does not fit or finds
// nothing are passed over: if slot 0 has no match and slot 1 has, the index stays at 1. On false
// it equals extensionCount.
bool DirectoryListing::OpenSlotSearch() {
  for (; extensionIndex < extensionCount; ++extensionIndex) {
    char pattern[PatternCapacity];
    if (!walk::FormPattern(searchDirectory, extensionSlots[extensionIndex], pattern,
                           sizeof(pattern))) {
      continue;
    }
    const platform::FindHandle handle = platform::FindFirst(pattern, &findData);
    if (handle != platform::InvalidFindHandle) {
      searchHandle = handle;
      return true;
    }
  }
  return false;
}

bool DirectoryListing::AdvanceFileSearch() {
  if (searchHandle == 0) return false;
  if (platform::FindNext(searchHandle, &findData) == 0) return true;
  // The finished slot's search is ended before OpenSlotSearch stores another handle in
  // searchHandle.
  EndSearch();
  // Without this step OpenSlotSearch would open the same slot again and return its files a second
  // time.
  ++extensionIndex;
  return OpenSlotSearch();
}

// haveRecord tells whether findData holds a record still to be tested. FirstFile passes the result
// of opening a search and NextFile that of advancing one, so both share this loop.
bool DirectoryListing::TakeFileOrAdvance(bool haveRecord) {
  for (; haveRecord; haveRecord = AdvanceFileSearch()) {
    // The filter comes first, so a record it rejects never reaches TakesName.
    if (walk::PassesFileTest(findData, filterFlags) && walk::TakesName(findData)) {
      listing::FillEntry(findData, searchDirectory, 0, false, &current);
      return true;
    }
  }
  return false;
}

bool DirectoryListing::FirstFile(char* directory, const char* list) {
  EndSearch();
  if (!ParseExtensions(list)) return false;
  if (!BeginSearchIn(directory)) return false;
  // A miss on one extension's pattern cannot tell an absent drive from a folder without such
  // files, so the folder is probed with "*" before the slots are tried.
  ProbeFolder(searchDirectory);
  extensionIndex = 0;
  return TakeFileOrAdvance(OpenSlotSearch());
}

bool DirectoryListing::NextFile() { return TakeFileOrAdvance(AdvanceFileSearch()); }

// One pattern covers the whole folder, so stepping stays on a single handle and no slots are
// involved. Running out of records does not end the search here; CountSubdirectories does that
// itself.
bool DirectoryListing::TakeDirectoryOrAdvance(bool haveRecord) {
  for (; haveRecord; haveRecord = platform::FindNext(searchHandle, &findData) == 0) {
    if (walk::PassesFolderTest(findData, filterFlags) && walk::TakesName(findData)) {
      listing::FillEntry(findData, searchDirectory, 0, true, &current);
      return true;
    }
  }
  return false;
}

bool DirectoryListing::FirstDirectory(char* directory) {
  if (!BeginSearchIn(directory)) return false;
  ProbeFolder(searchDirectory);
  char pattern[PatternCapacity];
  if (!walk::FormPattern(searchDirectory, "*", pattern, sizeof(pattern))) return false;
  const platform::FindHandle handle = platform::FindFirst(pattern, &findData);
  if (handle == platform::InvalidFindHandle) return false;
  // Stored only after the check, so InvalidFindHandle never lands in searchHandle, where 0 stands
  // for no open search.
  searchHandle = handle;
  return TakeDirectoryOrAdvance(true);
}

bool DirectoryListing::NextDirectory() {
  if (searchHandle == 0) return false;
  return TakeDirectoryOrAdvance(platform::FindNext(searchHandle, &findData) == 0);
}

int DirectoryListing::CountSubdirectories(char* directory) {
  int count = 0;
  for (bool found = FirstDirectory(directory); found; found = NextDirectory()) ++count;
  EndSearch();
  return count;
}

// The extensions are parsed before the folder is read because the count works from extensionSlots.
// The folder is read once and its records serve all slots.
int DirectoryListing::MeasureExtension(char* directory, const char* extension) {
  EndSearch();
  if (!ParseExtensions(extension) || !BeginSearchIn(directory)) return 0;
  FolderRecords folder;
  walk::ReadFolder(searchDirectory, &folder);
  return listing::CountParsedExtensions(*this, folder.data(), folder.size());
}

int DirectoryListing::MeasureFiles(char* directory, const char* list) {
  EndSearch();
  if (!ParseExtensions(list) || !BeginSearchIn(directory)) return 0;
  FolderRecords folder;
  walk::ReadFolder(searchDirectory, &folder);
  return listing::CountListedExtensions(*this, folder.data(), folder.size());
}

}  // namespace support

namespace support::listing {

// Adds to totalSize without resetting it. Slots are counted separately: a record selected for two
// slots adds 2 to the count and its size twice.
int CountParsedExtensions(DirectoryListing& listing, const platform::FindRecord* folder,
                          std::size_t folderCount) {
  int count = 0;
  walk::SelectedRecords selected;
  for (int slot = 0; slot < listing.extensionCount; ++slot) {
    walk::SelectFiles(folder, folderCount, listing.searchDirectory, listing.extensionSlots[slot],
                      listing.filterFlags, &selected);
    for (const platform::FindRecord* record : selected) {
      ++count;
      listing.totalSize += record->size;
    }
    // A slot without matches leaves findData and current alone, so they end up describing the last
    // file of the last slot that had one.
    if (!selected.empty()) {
      listing.findData = *selected.back();
      FillEntry(*selected.back(), listing.searchDirectory, 0, false, &listing.current);
    }
  }
  // Marks the slots as used up, so OpenSlotSearch would find none left to open.
  listing.extensionIndex = listing.extensionCount;
  return count;
}

int CountListedExtensions(DirectoryListing& listing, const platform::FindRecord* folder,
                          std::size_t folderCount) {
  char extensions[ExtensionSlotCount][ExtensionSlotWidth];
  // ParseExtensions works on the listing's own slots, so the list is saved before each saved slot
  // is parsed again by itself. Afterwards the listing holds the parse of the last slot, not the
  // whole list.
  std::memcpy(extensions, listing.extensionSlots, sizeof(extensions));
  const int extensionTotal = listing.extensionCount;
  int count = 0;
  for (int slot = 0; slot < extensionTotal; ++slot) {
    listing.ParseExtensions(extensions[slot]);
    count += CountParsedExtensions(listing, folder, folderCount);
  }
  return count;
}

}  // namespace support::listing
