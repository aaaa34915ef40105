// Scans of one folder: what is taken, the entry fields, filters, totals, the extension list and
// what happens at the edges (long arguments, start indexes, allocation failures, 4 GiB files).
#include "support/listing/directory_listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/platform/platform.h"
#include "support/platform/test_hooks.h"
#include "tests/testing/listing_fixture.h"
#include "tests/testing/wine.h"

namespace {

using namespace support;
using testing_support::DirText;
using Strings = std::vector<std::string>;

// The files hold 2, 1, 3, 0 and 2 bytes, 8 in all. Between them they cover an empty file, a name
// without an extension and a name that begins with a dot, and the filter and extension tests
// depend on each of these.
class ListingScan : public testing_support::ListingTest {
 protected:
  void SetUp() override {
    ListingTest::SetUp();
    temp.Write("d/b.txt", "bb");
    temp.Write("d/a.doc", "a");
    temp.Write("d/c.txt", "ccc");
    temp.Write("d/noext", "");
    temp.Write("d/.profil", "pp");
    temp.MakeDir("d/Sub1");
    temp.MakeDir("d/sub2");
  }
};

TEST_F(ListingScan, ListFilesTakesEveryFileWithItsFields) {
  DirText dir("T:\\d");
  ASSERT_EQ(listing.ListFiles(dir), 5);
  EXPECT_EQ(Names(), (Strings{".profil", "a.doc", "b.txt", "c.txt", "noext"}));
  const ListingEntry& entry = Entry(2);
  EXPECT_STREQ(entry.directory, "T:\\d");
  EXPECT_STREQ(entry.path, "T:\\d\\b.txt");
  EXPECT_EQ(entry.size, 2u);
  EXPECT_FALSE(entry.isDirectory);
  EXPECT_EQ(entry.level, 0);
  EXPECT_GT(entry.stamp.date.year, 2000);
  EXPECT_EQ(listing.totalSize, 8.0);
  // Zero-filled behind every text.
  for (std::size_t i = std::strlen(entry.path); i < sizeof(entry.path); ++i) {
    // The check begins at the terminating null and runs to the end of the field, so bytes left
    // behind by a longer text would be noticed.
    ASSERT_EQ(entry.path[i], 0);
  }
}

TEST_F(ListingScan, EmptyDirectoryTextListsTheWorkingDirectoryWithBareNames) {
  ChangeInto("d");
  DirText dir("");
  ASSERT_EQ(listing.ListFiles(dir), 5);
  // With no directory there is no separator either: the path is "a.doc" and not "\a.doc", which
  // would point to the root of the drive.
  EXPECT_STREQ(listing.EntryPath(1), "a.doc");
  EXPECT_STREQ(listing.EntryDirectory(1), "");
}

TEST_F(ListingScan, BareDriveIsCompletedInTheCallersBufferAndPathsDoubleTheBackslash) {
  temp.Write("root.txt", "r");
  // The scan writes the missing backslash into this text, so the argument must be a writable
  // buffer with room for it and not a string literal.
  DirText dir("T:");
  ASSERT_EQ(listing.ListFiles(dir), 1);
  EXPECT_STREQ(dir.buffer, "T:\\");
  EXPECT_STREQ(listing.EntryPath(0), "T:\\\\root.txt");
}

struct ListCase {
  const char* list;
  Strings names;
};
// GoogleTest finds this function through the type of its argument and uses it to show the
// parameter of a failing case. Without it the raw bytes of the struct would be printed.
void PrintTo(const ListCase& c, std::ostream* os) { *os << '"' << c.list << '"'; }

class ExtensionLists : public ListingScan, public ::testing::WithParamInterface<ListCase> {};

TEST_P(ExtensionLists, TakeEachExtensionInTurn) {
  DirText dir("T:\\d");
  // The return value must equal the number of names in the case, so files taken for one extension
  // are added to those of the one before.
  EXPECT_EQ(listing.ListFilesByExtensions(dir, GetParam().list),
            static_cast<int>(GetParam().names.size()));
  EXPECT_EQ(Names(), GetParam().names);
}

const Strings kEveryFile{".profil", "a.doc", "b.txt", "c.txt", "noext"};

// The order follows the list and not the folder: "txt,doc" puts a.doc last. Nothing removes
// duplicates, so "txt,txt" takes each file twice. An empty piece beside a named extension means
// files without one, while a list of nothing but commas means every file. The name .profil counts
// as having the extension profil.
INSTANTIATE_TEST_SUITE_P(
    Lists, ExtensionLists,
    ::testing::Values(ListCase{"txt,doc", {"b.txt", "c.txt", "a.doc"}},
                      ListCase{"TXT", {"b.txt", "c.txt"}}, ListCase{"txt,", {"b.txt", "c.txt"}},
                      ListCase{",txt", {"noext", "b.txt", "c.txt"}},  // empty: no extension
                      ListCase{"", kEveryFile}, ListCase{",", kEveryFile},
                      ListCase{",,,", kEveryFile}, ListCase{"*", kEveryFile},
                      ListCase{"t?t", {"b.txt", "c.txt"}},
                      ListCase{"txt,txt", {"b.txt", "c.txt", "b.txt", "c.txt"}},
                      ListCase{"profil", {".profil"}}, ListCase{"pdf", {}}));

TEST_F(ListingScan, ListSubdirectoriesNeverGivesDotEntries) {
  DirText dir("T:\\d");
  ASSERT_EQ(listing.ListSubdirectories(dir), 2);
  EXPECT_EQ(Names(), (Strings{"Sub1", "sub2"}));
  EXPECT_TRUE(Entry(0).isDirectory);
  EXPECT_EQ(Entry(0).size, 0u);
  EXPECT_STREQ(listing.EntryPath(1), "T:\\d\\sub2");
}

TEST_F(ListingScan, FiltersLeaveOutEmptyDotHiddenAndSystemEntries) {
  DirText dir("T:\\d");
  listing.filterFlags = SkipEmpty | SkipDotNames;
  // SkipEmpty removes noext and SkipDotNames removes .profil, which leaves three of the five
  // files.
  EXPECT_EQ(listing.ListFiles(dir), 3);
  EXPECT_EQ(Names(), (Strings{"a.doc", "b.txt", "c.txt"}));

  // The skip stands here and not at the top, so the two filters above, which need no attributes,
  // are still checked under Wine.
  SKIP_UNDER_WINE("names beginning with a dot read back as hidden");
  if (!SetAttributes("d\\b.txt", platform::AttrHidden) ||
      !SetAttributes("d\\c.txt", platform::AttrSystem) ||
      !SetAttributes("d\\Sub1", platform::AttrHidden | platform::AttrDirectory)) {
    GTEST_SKIP() << "no extended attributes here";
  }
  listing.Reset();
  listing.filterFlags = SkipHidden;
  EXPECT_EQ(listing.ListFiles(dir), 4);
  // The scan starts at 4, behind the four files just listed, so they are kept. Sub1 is hidden,
  // which leaves sub2 as the one folder found.
  EXPECT_EQ(listing.ListSubdirectories(dir, 4), 1);
  listing.Reset();
  EXPECT_EQ(listing.ListSubdirectories(dir), 2) << "hidden folders are listed unless skipped";
  listing.Reset();
  listing.filterFlags = SkipHidden | SkipSystem;
  // Each txt file is caught by a different flag, b.txt as hidden and c.txt as system, so both
  // flags have to work for the result to be 0.
  EXPECT_EQ(listing.ListFilesByExtensions(dir, "txt"), 0);
}

TEST_F(ListingScan, TotalSizeRestartsAtStartZeroAndAddsAfterwards) {
  temp.Write("e/x.bin", "12345");
  DirText dir("T:\\d");
  DirText other("T:\\e");
  listing.ListFiles(dir);
  // Passing the current number of entries as the start index appends: the first five stay and the
  // total goes on from 8 to 13.
  ASSERT_EQ(listing.ListFiles(other, listing.EntryCount()), 1);
  EXPECT_EQ(listing.totalSize, 13.0);
  EXPECT_EQ(Names(), (Strings{".profil", "a.doc", "b.txt", "c.txt", "noext", "x.bin"}));
  listing.ListSubdirectories(dir, 0);
  // Starting at 0 clears the total, and folders add nothing to it because their size is 0.
  EXPECT_EQ(listing.totalSize, 0.0);
}

// A scan that starts inside the entries writes over them from there; the entries it adds beyond
// the ones it writes are zero records, never left-over memory.
TEST_F(ListingScan, ScanStartingInsideTheEntriesLeavesTheAddedOnesZero) {
  DirText dir("T:\\d");
  ASSERT_EQ(listing.ListFiles(dir), 5);
  ASSERT_EQ(listing.ListSubdirectories(dir, 1), 2);
  // The array grows by the number of entries found, 5 + 2, wherever they are written. Sub1 and
  // sub2 replace entries 1 and 2, so the two records added at the end stay unused.
  ASSERT_EQ(listing.EntryCount(), 7);
  EXPECT_EQ(Names(), (Strings{".profil", "Sub1", "sub2", "c.txt", "noext", "", ""}));
  for (const std::int32_t index : {5, 6}) {
    // The record is compared byte by byte, so padding and the unused ends of text fields have to
    // be zero as well, not just the values an accessor would return.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&Entry(index));
    for (std::size_t i = 0; i < sizeof(ListingEntry); ++i) ASSERT_EQ(bytes[i], 0) << index;
  }
}

TEST_F(ListingScan, AccessorsGiveNothingOutsideTheEntries) {
  DirText dir("T:\\d");
  listing.ListFiles(dir);
  // The size accessor answers 0 outside the entries, which is also the size of an empty file or a
  // folder. A caller who must tell these apart has to check the index against EntryCount.
  EXPECT_EQ(listing.EntrySize(-1), 0u);
  EXPECT_EQ(listing.EntryPath(listing.EntryCount()), nullptr);
  EXPECT_EQ(listing.EntryName(-1), nullptr);
  EXPECT_EQ(listing.EntryStamp(99), nullptr);
  EXPECT_EQ(listing.EntryRelativePath(99), nullptr);
}

TEST_F(ListingScan, MissingDirectoryGivesNothing) {
  DirText dir("T:\\missing");
  // The value is set beforehand to show that a scan from 0 clears the total even when the folder
  // cannot be found.
  listing.totalSize = 5;
  EXPECT_EQ(listing.ListFiles(dir), 0);
  EXPECT_EQ(listing.EntryCount(), 0);
  EXPECT_EQ(listing.totalSize, 0.0);
}

TEST_F(ListingScan, ResetEndsARunningSearchAndRestoresTheSettings) {
  DirText dir("T:\\d");
  ASSERT_TRUE(listing.FirstFile(dir));
  // A handle other than 0 marks a search as running, and Reset must bring it back to 0.
  EXPECT_NE(listing.searchHandle, 0);
  listing.sortMode = 1;
  listing.filterFlags = 3;
  listing.expectedCount = 9;
  listing.filesFirst = true;
  listing.Reset();
  EXPECT_EQ(listing.searchHandle, 0);
  EXPECT_EQ(listing.sortMode, SortNone);
  EXPECT_EQ(listing.filterFlags, 0u);
  EXPECT_EQ(listing.expectedCount, 0);
  EXPECT_FALSE(listing.filesFirst);
  // The array must still know its record size after Reset, because the next scan adds records to
  // it without any further setup.
  EXPECT_EQ(listing.entries.recordSize, ListingEntrySize);
}

// expectedCount only saved a counting pass; whatever it says, every matching file is taken once.
TEST_F(ListingScan, ExpectedCountTooSmallOrNegativeStillTakesEveryFileWhole) {
  // Three files match. The values cover an estimate that is too low, one that is negative and one
  // that is far too high, and the result has to be the same for each.
  for (const int expected : {1, -5, 2, 100}) {
    listing.Reset();
    listing.expectedCount = expected;
    DirText dir("T:\\d");
    EXPECT_EQ(listing.ListFilesByExtensions(dir, "txt,doc"), 3) << expected;
    EXPECT_EQ(Names(), (Strings{"b.txt", "c.txt", "a.doc"})) << expected;
  }
}

TEST_F(ListingScan, StartIndexBeyondTheEntriesOrNegativeIsRefused) {
  DirText dir("T:\\d");
  listing.ListFiles(dir);
  // With five entries held, 5 is the highest start index accepted and means appending. Starting at
  // 6 would leave a gap at index 5.
  EXPECT_EQ(listing.ListFiles(dir, 6), 0);
  EXPECT_EQ(listing.ListFiles(dir, -1), 0);
  EXPECT_EQ(listing.EntryCount(), 5);
  // Below the number held, as documented, the scan writes over the entries from there.
  EXPECT_EQ(listing.ListFilesByExtensions(dir, "doc", 1), 1);
  // The one file found went into slot 1, replacing a.doc's neighbour there, yet the count still
  // grew by one, from 5 to 6.
  EXPECT_EQ(listing.EntryCount(), 6);
  EXPECT_STREQ(listing.EntryName(1), "a.doc");
}

TEST_F(ListingScan, DirectoryLongerThanAnEntryFieldIsRefusedNotCut) {
  // This text has 305 characters. Cutting it to fit would leave a path that names some other
  // folder.
  DirText dir("T:\\d\\" + std::string(300, 'x'));
  EXPECT_EQ(listing.ListFiles(dir), 0);
  EXPECT_EQ(listing.ListSubdirectories(dir), 0);
  EXPECT_EQ(listing.EntryCount(), 0);
}

// The list is a std::string because some cases are put together at run time, and why is the label
// shown when a case fails.
struct RefusedList {
  const char* why;
  std::string list;
};
void PrintTo(const RefusedList& c, std::ostream* os) { *os << c.why; }

class RefusedLists : public ListingScan, public ::testing::WithParamInterface<RefusedList> {};

// Builds a list of distinct extensions that no file in the fixture has: Extensions(3) gives
// "e0,e1,e2".
std::string Extensions(int count) {
  std::string list;
  for (int i = 0; i < count; ++i) list += (i ? ",e" : "e") + std::to_string(i);
  return list;
}

TEST_P(RefusedLists, ListNothingAndLeaveNoSlotsFilled) {
  // Both files are bait. If "verylongextension" were cut to the nine characters a slot holds,
  // b.verylonge would match, and if "\..\*" went into the search pattern, outside.txt one folder
  // up would be found.
  temp.Write("d/b.verylonge", "x");
  temp.Write("outside.txt", "x");
  DirText dir("T:\\d");
  EXPECT_FALSE(listing.ParseExtensions(GetParam().list.c_str()));
  // One bad piece refuses the whole list. In "txt,abcdefghij" the first piece is fine, but it must
  // not stay behind in a slot.
  EXPECT_EQ(listing.extensionCount, 0);
  EXPECT_EQ(listing.ListFilesByExtensions(dir, GetParam().list.c_str()), 0);
  EXPECT_EQ(listing.EntryCount(), 0);
  EXPECT_FALSE(listing.FirstFile(dir, GetParam().list.c_str()));
  EXPECT_EQ(listing.MeasureFiles(dir, GetParam().list.c_str()), 0);
}

// The limits are 100 slots and nine characters for each extension, and these cases go just beyond
// them. Separators and leading dots are refused because the text becomes part of a path pattern.
INSTANTIATE_TEST_SUITE_P(Lists, RefusedLists,
                         ::testing::Values(RefusedList{"long extension", "verylongextension"},
                                           RefusedList{"ten characters", "txt,abcdefghij"},
                                           RefusedList{"101 extensions", Extensions(101)},
                                           RefusedList{"101st slot empty", Extensions(100) + ",,"},
                                           RefusedList{"backslash", "txt,\\..\\*"},
                                           RefusedList{"slash", "/txt"},
                                           RefusedList{"dots", "..txt"}));

TEST_F(ListingScan, HundredExtensionsAndNineCharactersFit) {
  // The 99 made-up extensions and txt fill the slots exactly, and the comma at the end does not
  // ask for another one. Two commas after 100 extensions do, and that list is among the refused
  // ones.
  ASSERT_TRUE(listing.ParseExtensions((Extensions(99) + ",txt,").c_str()));
  EXPECT_EQ(listing.extensionCount, 100);
  EXPECT_STREQ(listing.extensionSlots[99], "txt");
  ASSERT_TRUE(listing.ParseExtensions("abcdefghi"));
  EXPECT_STREQ(listing.extensionSlots[0], "abcdefghi");
  temp.Write("d/z.abcdefghi", "z");
  DirText dir("T:\\d");
  // None of the made-up extensions matches a file, so the two hits, b.txt and c.txt, show that the
  // last slot is searched as well.
  EXPECT_EQ(listing.ListFilesByExtensions(dir, (Extensions(99) + ",txt,").c_str()), 2);
}

TEST_F(ListingScan, SingleExtensionThatLeavesTheFolderIsRefused) {
  temp.Write("outside.txt", "x");
  DirText dir("T:\\d");
  // ScanFiles takes its extension directly and not through ParseExtensions, so it has to refuse
  // separators by itself. Both kinds of slash are tried, as Windows accepts either in a path.
  EXPECT_EQ(listing.ScanFiles(dir, 0, "txt\\..\\..\\*", 0), 0);
  EXPECT_EQ(listing.ScanFiles(dir, 0, "../*", 0), 0);
  // A single extension is not held in a slot, so a long one is matched whole.
  temp.Write("d/b.verylonge", "x");
  temp.Write("d/c.verylongextension", "x");
  // The file b.verylonge must not be found: it would match if the extension were cut to nine
  // characters.
  EXPECT_EQ(listing.ScanFiles(dir, 0, "verylongextension", 0), 1);
  EXPECT_STREQ(listing.EntryName(0), "c.verylongextension");
}

// Every allocation a scan makes is failed in turn: the scan places all of its entries or none,
// the entries held before stay as they were, and totalSize counts only what was placed.
TEST_F(ListingScan, FailedAllocationPlacesAllOrNothingAndKeepsEarlierEntries) {
  temp.Write("e/x.bin", "12345");
  temp.Write("e/y.bin", "1");
  DirText dir("T:\\d");
  DirText other("T:\\e");
  bool sawFailure = false;
  // The loop has no upper limit. It ends at the first n beyond the number of allocations the scan
  // makes, because then nothing fails and both files are placed.
  for (int n = 1;; ++n) {
    listing.Reset();
    ASSERT_EQ(listing.ListFiles(dir), 5);
    // The names are taken before the hook is armed, so that making this copy is not part of what
    // is being tested.
    const Strings before = Names();
    platform::FailNthAllocation(n);
    const int placed = listing.ListFiles(other, listing.EntryCount());
    platform::FailNthAllocation(0);
    // A result of 1 would mean that a scan stopped halfway and left part of the folder in the
    // list.
    ASSERT_TRUE(placed == 0 || placed == 2) << n;
    ASSERT_EQ(listing.EntryCount(), 5 + placed) << n;
    const Strings after = Names();
    EXPECT_EQ(Strings(after.begin(), after.begin() + 5), before) << n;
    // The first folder holds 8 bytes and the second 5 + 1. A failed scan must leave the 8 as it
    // was.
    EXPECT_EQ(listing.totalSize, 8.0 + (placed ? 6.0 : 0.0)) << n;
    if (placed == 0) {
      sawFailure = true;
      continue;
    }
    EXPECT_EQ(Names().back(), "y.bin");
    break;
  }
  EXPECT_TRUE(sawFailure);
}

// Sizes beyond 32 bits are held at the largest 32-bit value rather than wrapping to a small one.
TEST_F(ListingScan, FourGibibyteFileShowsAsTheLargest32BitSize) {
  const std::string big = Posix("big/huge.img");
  std::filesystem::create_directories(Posix("big"));
  temp.Write("big/small.txt", "abc");
  { std::ofstream touch(big); }
  std::error_code error;
  // Five GiB is 5368709120 bytes. Keeping just the low 32 bits would show 1073741824, a believable
  // but wrong size. The form with an error code is used so that a file system which cannot do this
  // leads to a skip and not to an exception.
  std::filesystem::resize_file(big, 5ULL << 30, error);
  if (error) GTEST_SKIP() << "no sparse files here";
  DirText dir("T:\\big");
  ASSERT_EQ(listing.ListFiles(dir), 2);
  EXPECT_EQ(listing.EntrySize(0), 4294967295u);
  // The total adds the capped size and not the real one. As a double it holds 4294967298 exactly,
  // which a 32-bit sum could not.
  EXPECT_EQ(listing.totalSize, 4294967295.0 + 3);
}

TEST_F(ListingScan, ConstructedListingIsEmptyWithDefaults) {
  EXPECT_EQ(listing.EntryCount(), 0);
  EXPECT_EQ(listing.sortMode, SortNone);
  EXPECT_EQ(listing.searchHandle, 0);
  EXPECT_STREQ(listing.baseDirectory, "");
  EXPECT_EQ(listing.entries.recordSize, ListingEntrySize);
}

}  // namespace

namespace {

// The folder is read once and split in memory; for every kind of extension the files taken are
// exactly those the platform's own search over "folder\*.extension" yields, less the names no
// listing takes because they cannot be joined into a path (under Wine a name the code page
// cannot show comes back with a `?` in it).
class SplitInMemory : public testing_support::ListingTest,
                      public ::testing::WithParamInterface<const char*> {
 protected:
  // These are the path separators, the drive colon, the wildcards and the other characters Windows
  // does not allow in a file name.
  static bool CannotBeJoined(const std::string& name) {
    return name.find_first_of("\\/:*?\"<>|") != std::string::npos;
  }

  // Gives the expected result by asking the platform directly, without the listing. Folders are
  // dropped here because the pattern matches them too.
  Strings PlatformFiles(const std::string& pattern) {
    Strings names;
    platform::FindRecord record;
    const platform::FindHandle handle = platform::FindFirst(pattern.c_str(), &record);
    if (handle == platform::InvalidFindHandle) return names;
    // FindFirst has already filled the record, so it must be used before FindNext overwrites it.
    // FindNext returns 0 for as long as it finds another entry.
    do {
      if (!(record.attrib & platform::AttrDirectory) && !CannotBeJoined(record.name)) {
        names.emplace_back(record.name);
      }
    } while (platform::FindNext(handle, &record) == 0);
    platform::FindClose(handle);
    return names;
  }
};

// The extensions whose search Wine answers unlike Windows, and why.
const char* WineSearchDeviation(const std::string& extension) {
  if (extension.empty() || extension == "." || extension == " " || extension == "*." ||
      extension == "*.*") {
    return "final dots and blanks of a pattern are dropped, and `*.*.*` is read as `*`";
  }
  if (extension == "txt" || extension == "TXT" || extension == "t?t" || extension == "*t") {
    return "the search also matches the 8.3 name it makes up: `*.txt` finds `c.txtx`";
  }
  // A null pointer means that no deviation is known, and the case is then compared under Wine too.
  return nullptr;
}

TEST_P(SplitInMemory, TakesWhatThePlatformsSearchFinds) {
  // The skip takes effect under Wine alone, so on Windows every extension is compared.
  if (const char* deviation = WineSearchDeviation(GetParam())) SKIP_UNDER_WINE(deviation);
  for (const char* name :
       {"a.txt", "UPPER.TXT", "x.tar.gz", "noext", "a.b.c", "trailing.", "sp ace.a b", ".profil",
        "b.tx", "c.txtx", "\xC3\xA4pfel.\xC3\xA4pf", "z.\xC3\x84PF", "dot..two"}) {
    temp.Write(std::string("m/") + name, "x");
  }
  // A folder whose name matches *.txt has to be left out of a listing of files.
  temp.MakeDir("m/folder.txt");
  DirText dir("T:\\m");
  listing.ScanFiles(dir, 0, GetParam(), 0);
  // The vectors are compared as they come, so the order has to agree with the platform's search
  // and not just the set of names.
  EXPECT_EQ(Names(), PlatformFiles(std::string("T:\\m\\*.") + GetParam()));
}

// The star in "*.extension" may cover dots as well, so x.tar.gz belongs to both "gz" and "tar.gz",
// and a.b.c to both "c" and "b.c". A split at the last dot alone would miss the longer forms.
INSTANTIATE_TEST_SUITE_P(Extensions, SplitInMemory,
                         ::testing::Values("txt", "TXT", "", "*", "t?t", "*t", "tx*", ".", "t.",
                                           "gz", "tar.gz", "a b", " ", "*.*", "?", "??", "t*x", "c",
                                           "b.c", "profil", "\xE4pf", "\xC4PF", "*.", "**", "a|b",
                                           "two"));

}  // namespace

namespace {

// Another thread keeps creating and removing files while scans run: every scan's result is the
// number of entries it placed, each entry whole and none twice.
TEST_F(ListingScan, FolderChangingDuringScansGivesDistinctWholeEntries) {
  // The flag is read by one thread while the other sets it, so it has to be atomic.
  std::atomic<bool> stop{false};
  const std::string folder = Posix("d");
  std::thread churn([&] {
    for (int round = 0; !stop; ++round) {
      const std::string name = folder + "/churn" + std::to_string(round % 50) + ".txt";
      if (round % 2) {
        std::ofstream(name) << "c";
      } else {
        std::error_code ignored;
        std::filesystem::remove(name, ignored);
      }
    }
  });
  for (int scan = 0; scan < 100; ++scan) {
    listing.Reset();
    // At least three files match at any moment, a.doc, b.txt and c.txt, so this estimate is too
    // low on purpose. It is set after Reset, which clears it.
    listing.expectedCount = 2;
    DirText dir("T:\\d");
    const int taken = listing.ListFilesByExtensions(dir, "txt,doc");
    ASSERT_EQ(listing.EntryCount(), taken);
    Strings names = Names();
    for (int i = 0; i < taken; ++i) {
      // Names are matched to entries by index, so this has to happen before they are sorted below.
      ASSERT_EQ(std::string(listing.EntryPath(i)), "T:\\d\\" + names[static_cast<std::size_t>(i)]);
    }
    std::sort(names.begin(), names.end());
    // The check compares neighbours, so it finds a duplicate for certain once the names are
    // sorted.
    ASSERT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
  }
  stop = true;
  churn.join();
}

}  // namespace
