// Directory creation with missing parents, and removal of trees that hold no files: on a drive
// letter mapped to a temporary folder, so a removal can never reach anything else.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "support/fileops/directories.h"
#include "support/platform/drive_table.h"
#include "support/platform/platform.h"
#include "support/platform/test_hooks.h"
#include "tests/testing/drive_fixture.h"
#include "tests/testing/links.h"
#include "tests/testing/wine.h"

namespace {

namespace fs = std::filesystem;
using support::CreateDirectoryPath;
using support::EnsureDirectoryPath;
using support::EnsureTreeRemoved;
using support::RemoveDirectoryTree;

// The path sits in a member buffer, so a test can still read what a call did to the text. Each
// Text call overwrites the one before.
class DirectoriesTest : public testing_support::MappedDriveTest {
 protected:
  // A modifiable copy with room for the backslash a designator gains.
  char* Text(const std::string& path) {
    // At most 1023 characters fit; a longer path would be cut here, before the tested function
    // sees it.
    std::snprintf(text_, sizeof text_, "%s", path.c_str());
    return text_;
  }
  bool IsDir(const std::string& relative) const { return fs::is_directory(Posix(relative)); }
  char text_[1024];
};

// Success is true from CreateDirectoryPath but 0 from EnsureDirectoryPath, which gives 1 when it
// fails.
TEST_F(DirectoriesTest, CreationMakesEveryMissingLevel) {
  temp.MakeDir("have");
  const char* const cases[] = {"T:\\have\\a\\b\\c", "T:\\have/d/e/f", "T:\\new"};
  for (const char* path : cases) {
    EXPECT_TRUE(CreateDirectoryPath(Text(path))) << path;
    EXPECT_STREQ(text_, path) << "only a bare designator is changed";
  }
  const std::string second = "T:\\have\\x\\y\\z";
  EXPECT_EQ(EnsureDirectoryPath(second.c_str()), 0);
  for (const char* made : {"have/a/b/c", "have/d/e/f", "new", "have/x/y/z"}) {
    EXPECT_TRUE(IsDir(made)) << made;
  }
  EXPECT_EQ(EnsureDirectoryPath("T:\\have"), 0) << "an existing directory";
}

TEST_F(DirectoriesTest, CreationFailsWhereNothingCanBeMade) {
  EXPECT_FALSE(CreateDirectoryPath(Text("T:")));
  EXPECT_STREQ(text_, "T:\\");
  // Without a mapping the letter leads to no folder, so no level of the path can be made.
  support::platform::ClearDriveMapping('Q');
  EXPECT_FALSE(CreateDirectoryPath(Text("Q:\\absent\\x")));
  EXPECT_EQ(EnsureDirectoryPath("Q:\\absent\\x"), 1);
  temp.Write("file", "x");
  EXPECT_EQ(EnsureDirectoryPath("T:\\file\\below"), 1) << "a file stands in the way";
  EXPECT_EQ(temp.Read("file"), "x");
}

// A path longer than the working text is refused as a whole, never cut to a shorter one.
TEST_F(DirectoriesTest, OverlongPathsAreRefusedNotCut) {
  // Each round adds 9 characters, so the path ends 1 to 9 characters over the limit. Had it been
  // cut, T:\long would have been created as its first level.
  std::string path = "T:\\long";
  while (path.size() <= support::kLongestDirectoryPath) path += "\\abcdefgh";
  EXPECT_FALSE(CreateDirectoryPath(Text(path)));
  EXPECT_EQ(EnsureDirectoryPath(path.c_str()), 1);
  EXPECT_FALSE(IsDir("long"));
  // A missing tree counts as removed, so a path cut to a shorter missing one would report success;
  // failure here shows that the whole text was refused.
  temp.MakeDir("long");
  EXPECT_FALSE(RemoveDirectoryTree(Text(path)));
  EXPECT_EQ(EnsureTreeRemoved(path.c_str()), 1);
  EXPECT_TRUE(IsDir("long"));
}

TEST_F(DirectoriesTest, EmptyTreesAreRemovedWhole) {
  for (int style = 0; style < 2; ++style) {
    temp.MakeDir("tree/a/b/c");
    temp.MakeDir("tree/a/d");
    temp.MakeDir("tree/e");
    if (style == 0) {
      EXPECT_TRUE(RemoveDirectoryTree(Text("T:\\tree")));
    } else {
      EXPECT_EQ(EnsureTreeRemoved("T:\\tree"), 0);
    }
    EXPECT_FALSE(Exists("tree")) << style;
  }
  EXPECT_TRUE(RemoveDirectoryTree(Text("T:\\missing")));
  EXPECT_EQ(EnsureTreeRemoved("T:\\missing"), 0);
}

// RemoveDirectoryTree goes on past a folder that stays: tree/a is held by keep.txt, yet a/empty
// and b still go. The result is false because tree remains.
TEST_F(DirectoriesTest, AFileKeepsItsFoldersAndTheOthersGo) {
  temp.Write("tree/a/keep.txt", "k");
  temp.MakeDir("tree/a/empty");
  temp.MakeDir("tree/b/c");
  EXPECT_FALSE(RemoveDirectoryTree(Text("T:\\tree")));
  EXPECT_EQ(temp.Read("tree/a/keep.txt"), "k");
  EXPECT_FALSE(Exists("tree/a/empty"));
  EXPECT_FALSE(Exists("tree/b"));
}

TEST_F(DirectoriesTest, EnsureTreeRemovedStopsAtTheFirstFolderThatStays) {
  temp.Write("tree/a/keep.txt", "k");
  // By byte value B (66) sorts before a (97), and B/c would be gone before keep.txt stopped the
  // removal. Its survival needs an order that ignores case.
  temp.MakeDir("tree/B/c");
  temp.MakeDir("tree/d");
  EXPECT_EQ(EnsureTreeRemoved("T:\\tree"), 1);
  EXPECT_EQ(temp.Read("tree/a/keep.txt"), "k");
  EXPECT_TRUE(IsDir("tree/B/c"));
  EXPECT_TRUE(IsDir("tree/d"));
}

// Every subfolder is tried, however many a folder holds.
TEST_F(DirectoriesTest, FoldersWithManySubfoldersAreRemovedWhole) {
  for (int i = 0; i < 2100; ++i) temp.MakeDir("many/sub" + std::to_string(i));
  EXPECT_EQ(EnsureTreeRemoved("T:\\many"), 0);
  EXPECT_FALSE(Exists("many"));
}

TEST_F(DirectoriesTest, DriveRootsAreNeverRemoved) {
  temp.MakeDir("a/b");
  EXPECT_TRUE(RemoveDirectoryTree(Text("T:")));
  EXPECT_STREQ(text_, "T:\\");
  EXPECT_TRUE(RemoveDirectoryTree(Text("T:\\")));
  EXPECT_EQ(EnsureTreeRemoved("T:\\"), 0);
  // The root named by its POSIX path, and through a detour: refused by identity.
  for (const std::string& root : {temp.str(), std::string("T:\\a\\.."), temp.str() + "/a/.."}) {
    RemoveDirectoryTree(Text(root));
    EnsureTreeRemoved(root.c_str());
    EXPECT_TRUE(IsDir("a/b")) << root;
  }
  EXPECT_FALSE(RemoveDirectoryTree(Text(temp.str())));
  EXPECT_EQ(EnsureTreeRemoved(temp.str().c_str()), 1);
  EXPECT_TRUE(fs::is_directory(temp.path()));
}

// A link inside the tree goes as a link; the folder it leads to stays exactly as it was.
TEST_F(DirectoriesTest, LinksAreRemovedNeverFollowed) {
  SKIP_UNDER_WINE("CreateSymbolicLinkA makes no link, so a tree cannot hold one");
  testing_support::TempDir outside;
  // The outside folder holds no files, since a file could keep folders in place and hide a removal
  // that followed the link.
  outside.MakeDir("inner/deeper");
  outside.MakeDir("empty");
  for (int style = 0; style < 2; ++style) {
    temp.MakeDir("tree/sub");
    testing_support::MakeDirectoryLink(outside.path(), Posix("tree/sub/link"));
    // Here the path to remove is itself a link, and the folder it leads to is empty, so following
    // it could delete that folder at once.
    testing_support::MakeDirectoryLink(outside.path() / "empty", Posix("whole"));
    if (style == 0) {
      EXPECT_TRUE(RemoveDirectoryTree(Text("T:\\tree")));
      EXPECT_TRUE(RemoveDirectoryTree(Text("T:\\whole")));
    } else {
      EXPECT_EQ(EnsureTreeRemoved("T:\\tree"), 0);
      EXPECT_EQ(EnsureTreeRemoved("T:\\whole"), 0);
    }
    EXPECT_FALSE(Exists("tree")) << style;
    EXPECT_FALSE(Exists("whole")) << style;
    EXPECT_TRUE(fs::is_directory(outside.path() / "inner/deeper")) << style;
    EXPECT_TRUE(fs::is_directory(outside.path() / "empty")) << style;
  }
}

// Whatever allocation fails, the result says truly whether the tree remains.
TEST_F(DirectoriesTest, OutOfMemoryNeverReportsAFalseResult) {
  for (int n = 1; n < 40; ++n) {
    temp.MakeDir("tree/a/b");
    temp.MakeDir("tree/c/d");
    support::platform::FailNthAllocation(n);
    const bool gone = RemoveDirectoryTree(Text("T:\\tree"));
    // Disarmed before the checks, so the cleanup below runs without a pending failure.
    support::platform::FailNthAllocation(0);
    // Must agree both ways: true with the tree left is wrong, and so is false with it gone.
    EXPECT_EQ(gone, !Exists("tree")) << n;
    // Clears what a failed call left, so the next one starts from a known tree; a tree already
    // gone does no harm.
    RemoveDirectoryTree(Text("T:\\tree"));
    temp.MakeDir("tree/a/b");
    support::platform::FailNthAllocation(n);
    const int status = EnsureTreeRemoved("T:\\tree");
    support::platform::FailNthAllocation(0);
    EXPECT_EQ(status, Exists("tree") ? 1 : 0) << n;
    EnsureTreeRemoved("T:\\tree");
  }
}

}  // namespace
