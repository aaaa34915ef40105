// Collecting and counting whole trees: orders and levels, relative paths, links that must not be
// followed, folders beyond the search limit, and allocation failures during a walk.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/platform/test_hooks.h"
#include "tests/testing/links.h"
#include "tests/testing/listing_fixture.h"
#include "tests/testing/wine.h"

namespace {

using namespace support;
using testing_support::DirText;
using Strings = std::vector<std::string>;
namespace fs = std::filesystem;

// The files hold 5, 7, 1 and 2 bytes, so the whole tree adds up to 15 and the txt files alone to
// 13. The totals and counts expected below rest on these lengths, so a change here must be carried
// through them.
class TreeWalks : public testing_support::ListingTest {
 protected:
  // R: r.txt, A (a.txt, B (b.txt)), D (d.doc)
  void SetUp() override {
    ListingTest::SetUp();
    temp.Write("R/r.txt", "rrrrr");
    temp.Write("R/A/a.txt", "aaaaaaa");
    temp.Write("R/A/B/b.txt", "b");
    temp.Write("R/D/d.doc", "dd");
  }
};

TEST_F(TreeWalks, FilesComeAfterTheirSubfoldersUnlessFilesFirst) {
  DirText root("T:\\R");
  ASSERT_EQ(listing.ListTreeFiles(root), 4);
  // Each folder hands over its subfolders before its own files, so b.txt comes before a.txt and
  // r.txt, which lies in the root itself, comes last.
  EXPECT_EQ(RelativePaths(), (Strings{"A\\B\\b.txt", "A\\a.txt", "D\\d.doc", "r.txt"}));
  // A level counts the folders between the root and the entry: A\B\b.txt has two above it and gets
  // 2, r.txt has none and gets 0.
  EXPECT_EQ(Levels(), (std::vector<int>{2, 1, 1, 0}));
  EXPECT_STREQ(listing.baseDirectory, "T:\\R");
  EXPECT_EQ(listing.totalSize, 15.0);

  listing.Reset();
  // Reset puts filesFirst back to false, so the flag has to be set after it and not before.
  listing.filesFirst = true;
  ASSERT_EQ(listing.ListTreeFiles(root, "txt"), 3);
  EXPECT_EQ(RelativePaths(), (Strings{"r.txt", "A\\a.txt", "A\\B\\b.txt"}));
}

TEST_F(TreeWalks, DirectoriesInPreOrderOrPostOrder) {
  DirText root("T:\\R");
  ASSERT_EQ(listing.ListTreeDirectories(root), 3);
  EXPECT_EQ(RelativePaths(), (Strings{"A", "A\\B", "D"}));
  EXPECT_EQ(Levels(), (std::vector<int>{0, 1, 0}));
  EXPECT_TRUE(Entry(0).isDirectory);
  listing.Reset();
  // With folders alone there are no files to put first, so here the flag turns the order round
  // instead: A\B now comes before its parent A.
  listing.filesFirst = true;
  ASSERT_EQ(listing.ListTreeDirectories(root), 3);
  EXPECT_EQ(RelativePaths(), (Strings{"A\\B", "A", "D"}));
}

TEST_F(TreeWalks, TreePutsEachDirectoryBeforeItsContents) {
  DirText root("T:\\R");
  ASSERT_EQ(listing.ListTree(root), 7);
  EXPECT_EQ(RelativePaths(),
            (Strings{"A", "A\\B", "A\\B\\b.txt", "A\\a.txt", "D", "D\\d.doc", "r.txt"}));
  // A folder has the level of the files lying beside it, not of those inside it: A is 0 like
  // r.txt, while A\a.txt and A\B are both 1.
  EXPECT_EQ(Levels(), (std::vector<int>{0, 1, 2, 1, 0, 1, 0}));
  listing.Reset();
  listing.filesFirst = true;
  // The extension narrows the files and not the folders. D stays in the list although its one file
  // is a doc, which gives three txt files and three folders.
  ASSERT_EQ(listing.ListTree(root, "txt"), 6);
  EXPECT_EQ(RelativePaths(), (Strings{"r.txt", "A", "A\\a.txt", "A\\B", "A\\B\\b.txt", "D"}));
}

TEST_F(TreeWalks, WalkOfTheDriveRootGivesTheSameRelativeForm) {
  DirText root("T:");
  ASSERT_EQ(listing.ListTreeFiles(root, "doc"), 1);
  // The bare drive is completed to "T:\" and joining then adds a separator of its own, hence two
  // backslashes. The relative path has to step over both, or it would begin with one.
  EXPECT_STREQ(listing.EntryPath(0), "T:\\\\R\\D\\d.doc");
  EXPECT_STREQ(listing.EntryRelativePath(0), "R\\D\\d.doc");
}

TEST_F(TreeWalks, SettingsOfTheWalkingListingApplyToFilesOnly) {
  temp.Write("R/A/c.txt", "");
  temp.Write("R/A/C.TXT2", "");
  DirText root("T:\\R");
  listing.sortMode = SortBySize;
  listing.filterFlags = SkipEmpty;
  // The empty c.txt is left out by the filter and C.TXT2 by its extension. Sorting stays within
  // each folder: over the whole tree, r.txt with 5 bytes could not stand after a.txt with 7 and
  // b.txt with 1.
  ASSERT_EQ(listing.ListTreeFiles(root, "txt"), 3);
  EXPECT_EQ(RelativePaths(), (Strings{"A\\B\\b.txt", "A\\a.txt", "r.txt"}));
  if (!SetAttributes("R\\A", platform::AttrHidden | platform::AttrDirectory)) {
    GTEST_SKIP() << "no extended attributes here";
  }
  listing.Reset();
  listing.filterFlags = SkipHidden;
  // Reset has dropped SkipEmpty, so the two empty files count as well: four from the fixture and
  // two from this test. The files inside the hidden folder are not hidden themselves and pass the
  // filter.
  EXPECT_EQ(listing.ListTreeFiles(root), 6) << "a hidden folder is still walked";
}

TEST_F(TreeWalks, MeasureTreeCountsAndAddsWithoutResetting) {
  DirText root("T:\\R");
  listing.totalSize = 100;
  EXPECT_EQ(listing.MeasureTree(root, "txt"), 3);
  // The 100 already there is kept and 5 + 7 + 1 is added to it. A caller who wants the size of one
  // tree has to clear totalSize first, as is done before the next call.
  EXPECT_EQ(listing.totalSize, 113.0);
  listing.totalSize = 0;
  EXPECT_EQ(listing.MeasureTree(root), 4);
  EXPECT_EQ(listing.totalSize, 15.0);
  DirText missing("T:\\none");
  EXPECT_EQ(listing.MeasureTree(missing), 0);
  EXPECT_EQ(listing.ListTree(missing), 0);
}

TEST_F(TreeWalks, WalkAppendsAfterTheEntriesHeld) {
  DirText other("T:\\R\\D");
  ASSERT_EQ(listing.ListFiles(other), 1);
  DirText root("T:\\R\\A");
  ASSERT_EQ(listing.ListTreeFiles(root), 2);
  EXPECT_EQ(Names(), (Strings{"d.doc", "b.txt", "a.txt"}));
  // The first scan leaves 2 for d.doc, and the walk adds 1 and 7 to it instead of starting again
  // from zero.
  EXPECT_EQ(listing.totalSize, 10.0);
}

// A link is listed where it stands, but nothing behind it is visited: no loop, and no file of
// a folder outside the tree.
TEST_F(TreeWalks, LinksAreListedButNeverEntered) {
  SKIP_UNDER_WINE("CreateSymbolicLinkA makes no link, so a tree cannot hold one");
  temp.Write("outside/secret.txt", "s");
  // This link leads back to the root of the walk, so entering it would go round in circles.
  testing_support::MakeDirectoryLink(temp.path() / "R", temp.path() / "R/A/loop");
  testing_support::MakeDirectoryLink(temp.path() / "outside", temp.path() / "R/A/out");
  testing_support::MakeFileLink(temp.path() / "outside/secret.txt",
                                temp.path() / "R/D/file-link.txt");
  DirText root("T:\\R");
  // The four files of the fixture and the file link. A file link counts as a file, and secret.txt
  // does not turn up beneath A\out.
  ASSERT_EQ(listing.ListTreeFiles(root), 5);
  EXPECT_EQ(RelativePaths(),
            (Strings{"A\\B\\b.txt", "A\\a.txt", "D\\d.doc", "D\\file-link.txt", "r.txt"}));
  listing.Reset();
  ASSERT_EQ(listing.ListTree(root), 10);
  EXPECT_EQ(RelativePaths(), (Strings{"A", "A\\B", "A\\B\\b.txt", "A\\loop", "A\\out", "A\\a.txt",
                                      "D", "D\\d.doc", "D\\file-link.txt", "r.txt"}));
  // Entry 3 is A\loop: a link to a folder is reported as a folder, although the walk stops at it.
  EXPECT_TRUE(Entry(3).isDirectory);
  listing.Reset();
  listing.filesFirst = true;
  EXPECT_EQ(listing.ListTreeDirectories(root), 5);
  EXPECT_EQ(RelativePaths(), (Strings{"A\\B", "A\\loop", "A\\out", "A", "D"}));
  listing.Reset();
  EXPECT_EQ(listing.MeasureTree(root), 5);
  // A link left unentered is not a folder that could not be read, so it does not raise this count.
  EXPECT_EQ(TreeWalkSkippedFolders(), 0);
}

// Folders whose search would reach the platform's 260-character limit are not read; their own
// entry is still listed and the walk reports how many it could not read.
TEST_F(TreeWalks, FoldersBeyondTheSearchLimitAreReportedNotSilentlyLost) {
  std::string relative = "R/D";
  std::string drivePath = "T:\\R\\D";
  // Each round adds 21 characters to the 6 of "T:\R\D", so the loop stops at 258 after twelve
  // rounds. Adding "\*" for the search makes that 260. The parent has 237 characters and can still
  // be searched, which is why exactly one folder is skipped.
  while (drivePath.size() < 250) {
    relative += "/" + std::string(20, 'n');
    drivePath += "\\" + std::string(20, 'n');
  }
  temp.Write(relative + "/deep.txt", "x");
  DirText root("T:\\R");
  listing.ListTree(root);
  const Strings paths = RelativePaths();
  EXPECT_EQ(std::count(paths.begin(), paths.end(), drivePath.substr(std::string("T:\\R\\").size())),
            1)
      << "the too-deep folder itself is listed";
  EXPECT_EQ(std::count_if(paths.begin(), paths.end(),
                          [](const std::string& p) { return p.find("deep.txt") != p.npos; }),
            0);
  EXPECT_EQ(TreeWalkSkippedFolders(), 1);
  listing.Reset();
  EXPECT_EQ(listing.MeasureTree(root), 4);
  // Still 1 and not 2: the count belongs to the latest walk and starts again with each one.
  EXPECT_EQ(TreeWalkSkippedFolders(), 1);
}

TEST_F(TreeWalks, RootLongerThanBaseDirectoryIsRefused) {
  // The root has 305 characters, more than the 300 of baseDirectory. That field stays empty, so
  // the length is checked before anything is stored.
  DirText root("T:\\R\\" + std::string(300, 'r'));
  EXPECT_EQ(listing.ListTreeFiles(root), 0);
  EXPECT_EQ(listing.MeasureTree(root), 0);
  EXPECT_STREQ(listing.baseDirectory, "");
}

// Every allocation of a walk is failed in turn, with entries already held: the walk returns the
// number it placed, the entries held stay intact and totalSize counts only what was placed.
TEST_F(TreeWalks, FailedAllocationLosesNothingHeldAndCountsOnlyWhatWasPlaced) {
  for (int i = 0; i < 30; ++i) temp.Write("R/A/many" + std::to_string(i) + ".txt", "12");
  bool sawFailure = false;
  // Each round makes a later allocation fail. Once n is larger than the number of allocations the
  // walk makes, nothing fails any more and the loop ends through the break.
  for (int n = 1; n < 200; ++n) {
    listing.Reset();
    DirText first("T:\\R\\D");
    ASSERT_EQ(listing.ListFiles(first), 1);
    DirText root("T:\\R");
    platform::FailNthAllocation(n);
    const int placed = listing.ListTree(root);
    // The hook is disarmed before the results are looked at, so a failure still pending cannot
    // strike the checks or the next round's setup.
    platform::FailNthAllocation(0);
    ASSERT_EQ(listing.EntryCount(), 1 + placed) << n;
    EXPECT_STREQ(listing.EntryName(0), "d.doc") << n;
    double sizes = 2;
    Strings paths;
    // Entry 0 is left out because the walk finds T:\R\D\d.doc again. Including it would make the
    // search for duplicates below report a pair that is quite correct. Its 2 bytes are already in
    // sizes.
    for (int e = 1; e < listing.EntryCount(); ++e) {
      sizes += listing.EntrySize(e);
      paths.emplace_back(listing.EntryPath(e));
    }
    EXPECT_EQ(listing.totalSize, sizes) << n;
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(std::adjacent_find(paths.begin(), paths.end()), paths.end()) << n;
    // The complete tree is the fixture's 7 entries, four files and three folders, and the 30 files
    // added above.
    if (placed == 37) break;
    sawFailure = true;
  }
  // Without this check the test would also pass if the hook had no effect and the first round
  // placed everything.
  EXPECT_TRUE(sawFailure);
  EXPECT_EQ(listing.EntryCount(), 38);
}

}  // namespace
