// Stepping through one folder and counting: order across extensions, what is skipped, the
// search's state, and the counting of files and subdirectories.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/testing/listing_fixture.h"

namespace {

using namespace support;
using testing_support::DirText;
using Strings = std::vector<std::string>;

// The doc files hold 10, 20 and 0 bytes and the other two files 1 each. The totals and the
// SkipEmpty results below depend on these sizes.
class ListingSearch : public testing_support::ListingTest {
 protected:
  void SetUp() override {
    ListingTest::SetUp();
    temp.MakeDir("s/A");
    temp.MakeDir("s/b");
    temp.MakeDir("s/C");
    temp.Write("s/x.doc", std::string(10, 'x'));
    temp.Write("s/y.doc", std::string(20, 'y'));
    temp.Write("s/z.doc", "");
    temp.Write("s/a.ini", "i");
    temp.Write("s/readme", "r");
  }
  // Runs a complete search and collects what it finds. Each name is copied into a string at once,
  // because the next step replaces the current entry.
  Strings StepFiles(const char* list) {
    Strings names;
    DirText dir("T:\\s");
    for (bool found = listing.FirstFile(dir, list); found; found = listing.NextFile()) {
      names.emplace_back(listing.CurrentName());
    }
    return names;
  }
};

TEST_F(ListingSearch, FileSearchGoesFromOneExtensionToTheNextAndSkipsFolders) {
  // No file has the extension txt, so FirstFile itself has to move on to doc and must not report
  // that nothing was found. The rest follows the order of the list, which puts a.ini last.
  EXPECT_EQ(StepFiles("txt,doc,ini"), (Strings{"x.doc", "y.doc", "z.doc", "a.ini"}));
  EXPECT_EQ(listing.searchHandle, 0) << "a finished file search is closed";
  EXPECT_EQ(StepFiles(""), (Strings{"a.ini", "readme", "x.doc", "y.doc", "z.doc"}));
  EXPECT_EQ(StepFiles(","), (Strings{"a.ini", "readme", "x.doc", "y.doc", "z.doc"}));
  listing.filterFlags = SkipEmpty;
  // The empty z.doc is passed over inside NextFile, so the loop ends after y.doc.
  EXPECT_EQ(StepFiles("doc"), (Strings{"x.doc", "y.doc"}));
}

TEST_F(ListingSearch, CurrentEntryHasItsPathsAndSize) {
  DirText dir("T:\\s");
  ASSERT_TRUE(listing.FirstFile(dir, "doc"));
  EXPECT_STREQ(listing.CurrentPath(), "T:\\s\\x.doc");
  EXPECT_STREQ(listing.CurrentRelativePath(), "x.doc");
  EXPECT_STREQ(listing.CurrentDirectory(), "T:\\s");
  EXPECT_EQ(listing.CurrentSize(), 10u);
  EXPECT_GT(listing.CurrentStamp()->date.year, 2000);
  // In a search of one folder both fields hold the same text, and that is why the relative path is
  // just the file name.
  EXPECT_STREQ(listing.searchDirectory, "T:\\s");
  EXPECT_STREQ(listing.baseDirectory, "T:\\s");
}

TEST_F(ListingSearch, AtTheDriveRootThePathDoublesTheBackslash) {
  temp.Write("top.txt");
  DirText dir("T:");
  ASSERT_TRUE(listing.FirstFile(dir, "txt"));
  // The buffer is completed to "T:\" and the join adds its own separator. The relative path must
  // skip both backslashes.
  EXPECT_STREQ(listing.CurrentPath(), "T:\\\\top.txt");
  EXPECT_STREQ(listing.CurrentRelativePath(), "top.txt");
}

TEST_F(ListingSearch, DirectorySearchStaysOpenUntilEnded) {
  Strings names;
  DirText dir("T:\\s");
  for (bool found = listing.FirstDirectory(dir); found; found = listing.NextDirectory()) {
    names.emplace_back(listing.CurrentName());
    EXPECT_EQ(listing.CurrentSize(), 0u);
    EXPECT_TRUE(listing.current.isDirectory);
  }
  EXPECT_EQ(names, (Strings{"A", "b", "C"}));
  // Unlike a file search, a directory search keeps its handle after the last folder, so the caller
  // has to end it.
  EXPECT_NE(listing.searchHandle, 0);
  EXPECT_EQ(listing.EndSearch(), 0);
  EXPECT_EQ(listing.searchHandle, 0);
  // Ending a search twice is allowed, and the second call also returns 0.
  EXPECT_EQ(listing.EndSearch(), 0);
  DirText none("T:\\s\\A");
  // The folder A is empty. The entries "." and "..", which Windows reports in every folder below
  // the root, must not count as subfolders.
  EXPECT_FALSE(listing.FirstDirectory(none));
  // Stepping on after a search that found nothing gives false again.
  EXPECT_FALSE(listing.NextDirectory());
}

TEST_F(ListingSearch, CountsSubdirectoriesAndMeasuresFiles) {
  DirText dir("T:\\s");
  EXPECT_EQ(listing.CountSubdirectories(dir), 3);
  // Counting runs a directory search of its own and closes it, so the caller has nothing to end
  // here.
  EXPECT_EQ(listing.searchHandle, 0);
  EXPECT_EQ(listing.MeasureFiles(dir, "doc"), 3);
  EXPECT_EQ(listing.totalSize, 30.0);
  EXPECT_EQ(listing.MeasureFiles(dir, "doc,ini"), 4);
  // The second call adds 10 + 20 + 0 + 1 to the 30 from the first one. To measure afresh,
  // totalSize has to be cleared, as on the next line.
  EXPECT_EQ(listing.totalSize, 61.0) << "a second call adds again";
  listing.totalSize = 0;
  listing.filterFlags = SkipEmpty;
  EXPECT_EQ(listing.MeasureFiles(dir, "doc"), 2);
  EXPECT_EQ(listing.MeasureExtension(dir, "ini"), 1);
}

// An empty extension in the list is measured on its own, where it reads as every file.
TEST_F(ListingSearch, EmptyExtensionInAMeasuredListCountsEveryFile) {
  DirText dir("T:\\s");
  // The empty extension counts all five files, and doc then counts its three again, which makes 8.
  // ListFilesByExtensions reads the same empty piece differently, as files without an extension.
  EXPECT_EQ(listing.MeasureFiles(dir, ",doc"), 5 + 3);
  EXPECT_EQ(listing.MeasureFiles(dir), 5);
}

TEST_F(ListingSearch, MissingFolderFindsNothing) {
  DirText dir("T:\\missing");
  EXPECT_FALSE(listing.FirstFile(dir));
  EXPECT_FALSE(listing.NextFile());
  EXPECT_FALSE(listing.FirstDirectory(dir));
  EXPECT_EQ(listing.CountSubdirectories(dir), 0);
  EXPECT_EQ(listing.MeasureFiles(dir), 0);
  EXPECT_EQ(listing.searchHandle, 0);
}

// The searched folder is kept in baseDirectory (300 characters): a longer one is refused, not
// cut to a name that could be another folder.
TEST_F(ListingSearch, DirectoryLongerThanBaseDirectoryIsRefused) {
  // The text has 301 characters, 5 of them before the filler, which is just beyond the field.
  DirText dir("T:\\s\\" + std::string(296, 'y'));
  EXPECT_FALSE(listing.FirstFile(dir));
  EXPECT_FALSE(listing.FirstDirectory(dir));
  EXPECT_EQ(listing.MeasureFiles(dir), 0);
  EXPECT_STREQ(listing.searchDirectory, "");
}

TEST_F(ListingSearch, NewSearchEndsTheRunningOne) {
  DirText dir("T:\\s");
  ASSERT_TRUE(listing.FirstDirectory(dir));
  // The directory search is still running at this point. FirstFile ends it without a call to
  // EndSearch.
  ASSERT_TRUE(listing.FirstFile(dir, "doc"));
  EXPECT_STREQ(listing.CurrentName(), "x.doc");
  // The step must go to the second doc file and not to the next folder of the earlier search.
  EXPECT_TRUE(listing.NextFile());
  EXPECT_STREQ(listing.CurrentName(), "y.doc");
}

}  // namespace

namespace {

using namespace support;
using testing_support::DirText;

// Tests a handle by stepping it, which uses up one entry. A search that has run out also gives
// false, so the folder needs entries left over for the answer to mean that the handle is closed.
bool HandleStillOpen(platform::FindHandle handle) {
  platform::FindRecord record;
  return platform::FindNext(handle, &record) == 0;
}

class SearchLifetime : public testing_support::ListingTest {
 protected:
  void SetUp() override {
    ListingTest::SetUp();
    // FirstDirectory and one call of HandleStillOpen each use up entries. With three folders and a
    // file some remain after that, so a failing step can be put down to a closed handle.
    for (const char* name : {"A", "B", "C"}) temp.MakeDir(std::string("s/") + name);
    temp.Write("s/x.txt");
  }
};

// A search left running would otherwise keep the platform's snapshot of its folder for good.
TEST_F(SearchLifetime, DestructorEndsASearchLeftRunning) {
  platform::FindHandle handle = 0;
  {
    DirectoryListing scoped;
    DirText dir("T:\\s");
    ASSERT_TRUE(scoped.FirstDirectory(dir));
    // The handle is copied out because scoped no longer exists when it is tested again after the
    // block.
    handle = scoped.searchHandle;
    ASSERT_TRUE(HandleStillOpen(handle));
  }
  EXPECT_FALSE(HandleStillOpen(handle));
}

TEST_F(SearchLifetime, NewSearchClosesTheOneRunning) {
  DirText dir("T:\\s");
  ASSERT_TRUE(listing.FirstDirectory(dir));
  const platform::FindHandle first = listing.searchHandle;
  ASSERT_TRUE(listing.FirstDirectory(dir));
#ifdef _WIN32
  // Windows hands a closed handle's value out again: the new search taking the old one's value
  // shows that the old one was closed first.
  if (listing.searchHandle == first) return;
#endif
  EXPECT_NE(listing.searchHandle, first);
  EXPECT_FALSE(HandleStillOpen(first));
}

// The folder changes while a search steps through it: every entry handed out is whole and
// none comes twice.
TEST_F(SearchLifetime, FolderChangingDuringTheSearchGivesDistinctWholeEntries) {
  for (int i = 0; i < 20; ++i) temp.Write("s/f" + std::to_string(i) + ".txt", "x");
  DirText dir("T:\\s");
  std::vector<std::string> seen;
  for (bool found = listing.FirstFile(dir, "txt"); found; found = listing.NextFile()) {
    seen.emplace_back(listing.CurrentName());
    EXPECT_EQ(std::string(listing.CurrentPath()), "T:\\s\\" + seen.back());
    // The folder is changed in the middle of the search: ten files not yet reached may vanish and
    // ten new ones appear.
    if (seen.size() == 3) {
      for (int i = 10; i < 20; ++i)
        std::filesystem::remove(Posix("s/f" + std::to_string(i) + ".txt"));
      for (int i = 0; i < 10; ++i) temp.Write("s/new" + std::to_string(i) + ".txt", "y");
    }
  }
  // Sorting brings equal names together, which adjacent_find needs in order to see them.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
  // Whether removed or added files show up depends on how the platform reads the folder, so the
  // three names seen before the change are all that can be required.
  EXPECT_GE(seen.size(), 3u);
}

}  // namespace
