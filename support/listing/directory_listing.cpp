// The listing object, its extension list and the scans of one folder.
#include "support/listing/directory_listing.h"

#include <cstdio>
#include <cstring>

#include "support/foundation/paths.h"
#include "support/listing/entry_collection.h"
#include "support/walk/folder_read.h"
#include "support/walk/name_pattern.h"
#include "support/walk/skip_counts.h"

namespace support {
namespace {

using listing::PendingEntries;
using walk::FolderRecords;

constexpr std::size_t EntryDirectoryCapacity = sizeof(ListingEntry::directory);

// True for the empty list as well, which is how "" comes to mean every file.
bool OnlyCommas(const char* list) {
  for (; *list; ++list) {
    if (*list != ',') return false;
  }
  return true;
}

// An extension that could name another folder than the one searched.
bool LeavesFolder(const char* extension) {
  // Two dots in a row are refused wherever they stand, so "a..b" fails too; a single dot passes.
  return std::strpbrk(extension, "\\/") != nullptr || std::strstr(extension, "..") != nullptr;
}

// An extension no search could use: one that leaves the folder, or holds a character the
// platform's search refuses (which would find nothing there, while a selection in memory would
// still take names holding it).
bool UnusableExtension(const char* extension) {
  return LeavesFolder(extension) ||
         walk::HoldsCharacterSearchRefuses(extension, std::strlen(extension));
}

// A scan's directory must fit the entries' directory field whole.
bool ScanDirectoryFits(const char* directory) {
  return std::strlen(directory) < EntryDirectoryCapacity;
}

}  // namespace

// searchHandle must be 0 before Reset runs, because Reset calls EndSearch, which closes whatever
// nonzero handle it finds.
DirectoryListing::DirectoryListing()
    : totalSize(0),
      baseDirectory{},
      extensionSlots{},
      searchDirectory{},
      filesFirst(false),
      sortMode(SortNone),
      extensionCount(0),
      extensionIndex(0),
      filterFlags(0),
      expectedCount(0),
      searchHandle(0),
      findData{},
      current{} {
  Reset();
}

// A search left running would keep the platform's snapshot of its folder for good.
DirectoryListing::~DirectoryListing() { EndSearch(); }

int DirectoryListing::EndSearch() {
  if (searchHandle != 0) {
    platform::FindClose(searchHandle);
    // Clearing the handle makes a second call harmless: Reset and the destructor can both call
    // this without closing a search twice.
    searchHandle = 0;
  }
  return 0;
}

void DirectoryListing::Reset() {
  EndSearch();
  entries.Free();
  entries.SetRecordSize(ListingEntrySize);
  totalSize = 0;
  filesFirst = false;
  sortMode = SortNone;
  filterFlags = 0;
  expectedCount = 0;
}

bool DirectoryListing::ParseExtensions(const char* list) {
  // Clearing first means that a refusal further down leaves empty slots and a count of 0, not the
  // previous list.
  std::memset(extensionSlots, 0, sizeof(extensionSlots));
  extensionCount = 0;
  if (list == nullptr || OnlyCommas(list)) {
    std::snprintf(extensionSlots[0], ExtensionSlotWidth, "*");
    extensionCount = 1;
    return true;
  }
  // Slots are built in a local copy and taken over only when the whole list is accepted. The zero
  // fill supplies each slot's terminator.
  char parsed[ExtensionSlotCount][ExtensionSlotWidth] = {};
  int count = 0;
  int position = 0;
  for (const char* c = list;; ++c) {
    // The end of the text closes a slot only if it holds characters, while a comma closes even an
    // empty one. "txt,,doc" gives "txt", "" and "doc"; "txt," gives just "txt"; ",txt" gives ""
    // and "txt".
    const bool endsSlot = *c == ',' || (*c == '\0' && position > 0);
    if (endsSlot) {
      // A 101st slot, even an empty one, does not fit the settings.
      if (count >= ExtensionSlotCount || UnusableExtension(parsed[count])) return false;
      ++count;
      position = 0;
    }
    if (*c == '\0') break;
    if (*c == ',') continue;
    // A character beyond the 9 a slot holds, or beyond the 100th slot, refuses the whole list:
    // a cut extension would match other files than the one asked for.
    if (count >= ExtensionSlotCount || position >= ExtensionSlotWidth - 1) return false;
    parsed[count][position++] = *c;
  }
  std::memcpy(extensionSlots, parsed, sizeof(extensionSlots));
  extensionCount = count;
  return true;
}

// ---- Entries --------------------------------------------------------------------------------

std::int32_t DirectoryListing::EntryCount() const { return entries.count; }

char* DirectoryListing::EntryName(std::int32_t index) {
  auto* entry = reinterpret_cast<ListingEntry*>(entries.At(index));
  return entry ? entry->name : nullptr;
}

char* DirectoryListing::EntryDirectory(std::int32_t index) {
  auto* entry = reinterpret_cast<ListingEntry*>(entries.At(index));
  return entry ? entry->directory : nullptr;
}

char* DirectoryListing::EntryPath(std::int32_t index) {
  auto* entry = reinterpret_cast<ListingEntry*>(entries.At(index));
  return entry ? entry->path : nullptr;
}

namespace {
// Skips the base and one separator by length, without comparing the text, so the result is
// meaningful only for paths collected below the present baseDirectory. With base "C:\data" (7
// characters), "C:\data\sub\a.txt" is entered at offset 8 and gives "sub\a.txt".
char* RelativePart(char* path, const char* baseDirectory) {
  const std::size_t base = strnlen(baseDirectory, BaseDirectoryCapacity);
  // Without a base there is no separator to skip; going on would cut "a.txt" to ".txt".
  if (base == 0) return path;
  const std::size_t length = std::strlen(path);
  // A path no longer than base and separator yields its own terminator, an empty text, instead of
  // a pointer beyond it.
  return path + (length <= base + 1 ? length : base + 1);
}
}  // namespace

char* DirectoryListing::EntryRelativePath(std::int32_t index) {
  char* path = EntryPath(index);
  return path ? RelativePart(path, baseDirectory) : nullptr;
}

// An empty file and a directory also give 0, so a caller who must detect a bad index needs
// EntryCount or one of the pointer functions.
std::uint32_t DirectoryListing::EntrySize(std::int32_t index) {
  auto* entry = reinterpret_cast<ListingEntry*>(entries.At(index));
  return entry ? entry->size : 0;
}

DateTimeStamp* DirectoryListing::EntryStamp(std::int32_t index) {
  auto* entry = reinterpret_cast<ListingEntry*>(entries.At(index));
  return entry ? &entry->stamp : nullptr;
}

// Unlike the Entry functions, these never return null: they lead into the member current, which
// the constructor zero-fills, so before any search the texts are empty.
char* DirectoryListing::CurrentName() { return current.name; }
char* DirectoryListing::CurrentDirectory() { return current.directory; }
char* DirectoryListing::CurrentPath() { return current.path; }
char* DirectoryListing::CurrentRelativePath() { return RelativePart(current.path, baseDirectory); }
std::uint32_t DirectoryListing::CurrentSize() { return current.size; }
DateTimeStamp* DirectoryListing::CurrentStamp() { return &current.stamp; }

// ---- Scans ----------------------------------------------------------------------------------

int DirectoryListing::ListFiles(char* directory, std::int32_t start) {
  return ScanFiles(directory, start, "*", 0);
}

int DirectoryListing::ListFilesByExtensions(char* directory, const char* list, std::int32_t start,
                                            std::int32_t level) {
  walk::BeginNameCount();
  // The list is checked before the directory is touched, so a refused list leaves a bare "D:" as
  // it was, though the slots are already cleared.
  if (!ParseExtensions(list)) return 0;
  AppendRootBackslash(directory);
  // A start equal to the count is allowed and appends. The length is tested after the completion
  // above, which may have added a character.
  if (start < 0 || start > entries.count || !ScanDirectoryFits(directory)) return 0;
  FolderRecords folder;
  walk::ReadFolder(directory, &folder);
  PendingEntries pending;
  const std::int32_t folderIndex = pending.AddFolder(directory);
  walk::SelectedRecords selected;
  // Each slot's selection is handed on as a group of its own, so the list's order comes before
  // sortMode: with "txt,doc" the txt files precede the doc files.
  for (int slot = 0; slot < extensionCount; ++slot) {
    walk::SelectFiles(folder.data(), folder.size(), directory, extensionSlots[slot], filterFlags,
                      &selected);
    listing::AppendGroup(selected, folderIndex, level, false, sortMode, &pending);
  }
  // The total restarts even if nothing is placed afterwards. With a later start the sizes are
  // added on top, and those of entries being overwritten are not taken off.
  if (start == 0) totalSize = 0;
  const int placed = listing::PlacePending(pending, start, &entries);
  if (placed > 0) totalSize += pending.fileBytes;
  return placed;
}

int DirectoryListing::ScanFiles(char* directory, std::int32_t start, const char* extension,
                                std::int32_t level) {
  walk::BeginNameCount();
  AppendRootBackslash(directory);
  // This extension does not come through ParseExtensions, so null and folder-leaving texts are
  // refused here, while the limit of 9 characters does not apply.
  if (extension == nullptr || LeavesFolder(extension)) return 0;
  if (start < 0 || start > entries.count || !ScanDirectoryFits(directory)) return 0;
  char pattern[PatternCapacity];
  // Forming the pattern serves as a check: if it fails, the scan ends before the folder is read.
  // The text itself is not passed on.
  if (!walk::FormPattern(directory, extension, pattern, sizeof(pattern))) return 0;
  FolderRecords folder;
  walk::ReadFolder(directory, &folder);
  walk::SelectedRecords selected;
  walk::SelectFiles(folder.data(), folder.size(), directory, extension, filterFlags, &selected);
  PendingEntries pending;
  listing::AppendGroup(selected, pending.AddFolder(directory), level, false, sortMode, &pending);
  if (start == 0) totalSize = 0;
  const int placed = listing::PlacePending(pending, start, &entries);
  if (placed > 0) totalSize += pending.fileBytes;
  return placed;
}

int DirectoryListing::ListSubdirectories(char* directory, std::int32_t start) {
  walk::BeginNameCount();
  AppendRootBackslash(directory);
  if (start < 0 || start > entries.count || !ScanDirectoryFits(directory)) return 0;
  FolderRecords folder;
  walk::ReadFolder(directory, &folder);
  walk::SelectedRecords selected;
  for (const platform::FindRecord& record : folder) {
    // The folder test comes first, so TakesName is asked only about entries that would otherwise
    // be listed.
    if (walk::PassesFolderTest(record, filterFlags) && walk::TakesName(record)) {
      // The selection holds addresses inside folder, so the loop must run by reference and folder
      // must stay unchanged until the group is appended.
      selected.push_back(&record);
    }
  }
  PendingEntries pending;
  listing::AppendGroup(selected, pending.AddFolder(directory), 0, true, sortMode, &pending);
  // A listing from index 0 restarts the total here too, but nothing is added afterwards, since
  // directories count as 0 bytes.
  if (start == 0) totalSize = 0;
  return listing::PlacePending(pending, start, &entries);
}

// Neither count is tied to a listing object, so read them before another listing starts its own
// scan or walk.
int TreeWalkSkippedFolders() { return walk::SkippedFolderCount(); }
int TreeWalkSkippedNames() { return walk::SkippedNameCount(); }

}  // namespace support
