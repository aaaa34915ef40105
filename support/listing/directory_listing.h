#pragma once
// The directory listing: the files of one folder that match a list of extensions, or its
// subdirectories, collected into fixed 1060-byte entry records with filters, five orders and a
// running total of sizes; a step-by-step search through one folder with counting; and walks that
// collect or count whole trees.
//
// Host programs read ListingEntry and the public fields of DirectoryListing directly, so their
// layouts are fixed (see the static_asserts). One listing is used from one thread.
//
// Every folder is read with one directory search and split in memory; the results are those of
// searching it once per extension. Walks never descend through a symbolic link (an entry with
// the reparse-point bit 0x400); the link itself is listed like any other entry of its folder.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "support/containers/record_array.h"
#include "support/datetime/stamp.h"
#include "support/platform/platform.h"
#include "support/walk/entry_filters.h"

namespace support {

// One collected file or directory. Zero-filled before it is written, so every byte behind a
// text's terminator is 0.
struct ListingEntry {
  char name[260];       // as the directory search returned it
  char directory[260];  // the folder searched, as the scan used it
  char path[520];       // directory "\" name; the name alone when directory is empty
  std::uint32_t size;   // bytes; 0 for a directory; 4 GiB and more show as 4294967295
  bool isDirectory;
  std::int32_t level;   // depth below the root of a walk; the level given to a file scan
  DateTimeStamp stamp;  // last write, local time
};

inline constexpr std::uint32_t ListingEntrySize = 1060;
static_assert(sizeof(bool) == 1);
static_assert(std::is_standard_layout_v<ListingEntry>);
static_assert(sizeof(ListingEntry) == ListingEntrySize);
static_assert(offsetof(ListingEntry, name) == 0);
static_assert(offsetof(ListingEntry, directory) == 260);
static_assert(offsetof(ListingEntry, path) == 520);
static_assert(offsetof(ListingEntry, size) == 1040);
static_assert(offsetof(ListingEntry, isDirectory) == 1044);
static_assert(offsetof(ListingEntry, level) == 1048);
static_assert(offsetof(ListingEntry, stamp) == 1052);

// sortMode values: the order in which one scan places its entries.
enum SortMode : std::int32_t {
  SortByName = 0,       // stem, then extension
  SortByExtension = 1,  // extension, then stem
  SortByDate = 2,       // oldest last write first
  SortBySize = 3,       // smallest first
  SortNone = 4,         // the order of the directory search
};

// filterFlags bits: ListingFilter (SkipHidden, SkipSystem, SkipEmpty, SkipDotNames) of
// support/walk/entry_filters.h.

inline constexpr std::size_t BaseDirectoryCapacity = 300;
inline constexpr std::size_t SearchDirectoryCapacity = 600;
inline constexpr std::size_t PatternCapacity = 600;
inline constexpr int ExtensionSlotCount = 100;
inline constexpr int ExtensionSlotWidth = 10;  // 9 characters and the terminator

class DirectoryListing {
 public:
  RecordArray entries;  // ListingEntry records
  double totalSize;     // sizes taken since the last scan that began at index 0
  char baseDirectory[BaseDirectoryCapacity];  // root of the last walk or search
  char extensionSlots[ExtensionSlotCount][ExtensionSlotWidth];
  char searchDirectory[SearchDirectoryCapacity];
  bool filesFirst;
  std::int32_t sortMode;
  std::int32_t extensionCount;
  std::int32_t extensionIndex;
  std::uint32_t filterFlags;
  std::int32_t expectedCount;  // a hint only: a scan takes every matching file whatever it says
  platform::FindHandle searchHandle;  // 0 when no search is running
  platform::FindRecord findData;
  ListingEntry current;

  DirectoryListing();
  // Ends a search left running, then releases the entries.
  ~DirectoryListing();
  DirectoryListing(const DirectoryListing&) = delete;
  DirectoryListing& operator=(const DirectoryListing&) = delete;

  // Closes the running search, if any. Always 0.
  int EndSearch();
  // Ends a running search, drops the entries and restores the default settings (sortMode 4,
  // everything else 0/false). baseDirectory, the extension slots, searchDirectory and current
  // stay as they are.
  void Reset();

  // Parses a comma-separated extension list into the slots. A comma ends a slot; an empty slot
  // stands for names without an extension; a list without any character besides commas means
  // "*" (every file). Refused, with the slots cleared and extensionCount 0, when the list has
  // more than 100 extensions, an extension of more than 9 characters, one holding "\", "/"
  // or "..", which could point the search into another folder, or one holding a character the
  // platform's search refuses (a control character or < > : " |), which no search could use.
  bool ParseExtensions(const char* list);

  // ---- Entries (an index outside 0 .. EntryCount() - 1 gives null, or 0 for EntrySize) ----
  std::int32_t EntryCount() const;
  char* EntryName(std::int32_t index);
  char* EntryDirectory(std::int32_t index);
  char* EntryPath(std::int32_t index);
  // The path without baseDirectory and the one separator after it.
  char* EntryRelativePath(std::int32_t index);
  std::uint32_t EntrySize(std::int32_t index);
  DateTimeStamp* EntryStamp(std::int32_t index);

  char* CurrentName();
  char* CurrentDirectory();
  char* CurrentPath();
  char* CurrentRelativePath();
  std::uint32_t CurrentSize();
  DateTimeStamp* CurrentStamp();

  // ---- Scans of one folder ----
  // The directory is a modifiable buffer: a bare "D:" is completed to "D:\" in it. A directory
  // that does not fit an entry's field (259 characters) is refused with 0. Entries are written at
  // start .. start + taken - 1 after `entries` has grown by the number taken; a start below the
  // number held overwrites earlier entries, a negative start or one beyond the number held is
  // refused with 0. The result is the number of entries placed: 0 when `entries` cannot grow, and
  // then the entries held stay intact and totalSize gains nothing.
  int ListFiles(char* directory, std::int32_t start = 0);
  int ListFilesByExtensions(char* directory, const char* list, std::int32_t start = 0,
                            std::int32_t level = 0);
  // One extension (without dot; "*" every file, "" names without an extension).
  int ScanFiles(char* directory, std::int32_t start, const char* extension, std::int32_t level);
  int ListSubdirectories(char* directory, std::int32_t start = 0);

  // ---- Step-by-step search of one folder ----
  // A new search first ends one still running. The directory must fit baseDirectory (299
  // characters), or the search is refused with false.
  bool FirstFile(char* directory, const char* list = "");
  bool NextFile();
  bool FirstDirectory(char* directory);
  bool NextDirectory();
  int CountSubdirectories(char* directory);
  // Matching files, counted once per extension of the list; their sizes go to totalSize. An
  // empty extension in the list counts every file.
  int MeasureFiles(char* directory, const char* list = "*");
  int MeasureExtension(char* directory, const char* extension);

  // ---- Walks of a tree ----
  // The collecting walks append after the entries already held and set baseDirectory to the root
  // (refused with 0 when the root does not fit it). They never descend through a link; a folder
  // too deep for the platform's search (its search pattern would reach 260 characters) is not
  // read: its own entry is listed, its contents are missing, and TreeWalkSkippedFolders() counts
  // it. A file or folder whose name cannot be joined into a path is never listed
  // (TreeWalkSkippedNames, TreeWalkSkippedFolders). The result is the number placed: 0 when
  // `entries` cannot grow (nothing held is lost).
  int ListTreeFiles(char* root, const char* list = "");
  int ListTreeDirectories(char* root);
  int ListTree(char* root, const char* list = "");
  // Matching files of the whole tree, counted as MeasureFiles counts; totalSize is not reset.
  int MeasureTree(char* root, const char* list = "*");

  // ---- Purge and copy of a tree (each folder read once, links never entered) ----
  // Removes the tree's files that the list and filterFlags select (read-only ones too), then
  // every folder below the root left empty, and with removeRoot the root when it is empty then.
  // A link inside the tree is removed as a link, never what it points to; a root that is itself a
  // link is only removed (with removeRoot), never emptied. Returns 1 and touches nothing when the
  // root is a drive root or "/" (by identity, whatever names it) or a text of 260 characters or
  // more (the platform cannot look at it, so it is not known to be missing), 0 when it is no
  // directory (also "", "." and "..", which name no tree to purge, or the list is refused), else
  // the number of files selected for removal. Files and folders left out (a name that cannot be
  // used in a path, a folder that cannot be read) are not counted there:
  // TreeWalkSkippedNames() and TreeWalkSkippedFolders() tell. baseDirectory is the root
  // afterwards and the listing is Reset.
  int PurgeTree(char* root);
  int PurgeTree(char* root, bool removeRoot);
  int PurgeTree(char* root, const char* list);
  int PurgeTree(char* root, const char* list, bool removeRoot);
  // Copies the tree's files that the list and filterFlags select to the same relative places
  // below target (made when missing; "" is the working directory), keeping times and attributes;
  // a target folder is made only for files that need it. Links are not copied. Returns 0 when
  // every selected file was copied, 1 when the source is no directory, the list is refused, the
  // target lies inside the source (nothing made), or any file or folder was left out (see
  // CopyTree for names that cannot be used in a path and names that differ only in case). A drive
  // root is a source like any other. baseDirectory is the source afterwards and the listing is
  // Reset.
  int CopyTreeFiles(char* source, char* target, const char* list = "");

 private:
  int CollectTree(char* root, const char* list, int what);
  bool BeginSearchIn(char* directory);
  bool OpenSlotSearch();
  bool AdvanceFileSearch();
  bool TakeFileOrAdvance(bool haveRecord);
  bool TakeDirectoryOrAdvance(bool haveRecord);
};

// Folders the last tree operation (a collecting walk, MeasureTree, PurgeTree, CopyTreeFiles,
// CopyTree of support/fileops/tree_copy.h and RemoveTreeFiles of support/fileops/tree_removal.h)
// did not enter: too deep for the platform's search, unreadable (its search failed: no right to
// list it, vanished), a name that cannot be used in a path, no memory for its entries, or in a
// copy the second spelling of a folder name that differs from another only in case.
int TreeWalkSkippedFolders();
// Files the last tree operation, or the last scan, search or count of one folder, left out
// although it would have taken them: a name that cannot be joined into a path (it holds '\\', ':',
// a wildcard or another character no Windows name holds, so "..\\x.txt" would name a file beside
// the folder), and in a copy the second spelling of a file name that differs from another only
// in case. Counted each time an extension of the list would have taken the name. The one-folder
// listings of subdirectories (ListSubdirectories, FirstDirectory) count the folders they leave
// out here too; a walk counts such a folder in TreeWalkSkippedFolders.
int TreeWalkSkippedNames();

}  // namespace support
