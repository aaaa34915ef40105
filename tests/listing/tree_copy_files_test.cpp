// CopyTreeFiles: a tree's files selected by the listing's list and filters copied to the same
// relative places below a target.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/platform/drive_table.h"
#include "tests/testing/listing_fixture.h"
#include "tests/testing/wine.h"

namespace {

using namespace support;
using testing_support::DirText;
using Strings = std::vector<std::string>;
namespace fs = std::filesystem;

class TreeCopyFiles : public testing_support::ListingTest {
 protected:
  // A missing folder gives an empty list, where the iterator would throw. Folders are listed as
  // well as files, so a needless empty one shows up. Sorting is needed because the iterator
  // promises no order, and the generic form gives forward slashes on every platform.
  Strings Tree(const std::string& relative) const {
    Strings found;
    if (!fs::exists(Posix(relative))) return found;
    for (const auto& entry : fs::recursive_directory_iterator(Posix(relative))) {
      found.push_back(fs::relative(entry.path(), Posix(relative)).generic_string());
    }
    std::sort(found.begin(), found.end());
    return found;
  }
};

TEST_F(TreeCopyFiles, AMissingTargetIsMadeWithTheFoldersTheFilesNeed) {
  temp.Write("S/x.doc", "x");
  temp.Write("S/sub/y.doc", "y");
  temp.Write("S/sub/z.txt", "z");
  temp.MakeDir("S/empty");
  DirText source("T:\\S");
  DirText target("T:\\T");
  // Set to something other than the default, so that the reset after the copy can be seen.
  listing.sortMode = SortByDate;
  EXPECT_EQ(listing.CopyTreeFiles(source, target, "doc"), 0);
  EXPECT_EQ(Tree("T"), (Strings{"sub", "sub/y.doc", "x.doc"}));
  EXPECT_EQ(temp.Read("T/sub/y.doc"), "y");
  EXPECT_EQ(listing.sortMode, SortNone) << "the listing is reset";
  EXPECT_STREQ(listing.baseDirectory, "T:\\S");
  // Without a list all files are taken. The target now exists and already holds both doc files,
  // which is no failure.
  EXPECT_EQ(listing.CopyTreeFiles(source, target), 0);
  EXPECT_EQ(Tree("T"), (Strings{"sub", "sub/y.doc", "sub/z.txt", "x.doc"}));
}

TEST_F(TreeCopyFiles, AMissingSourceMakesNothing) {
  DirText source("T:\\absent");
  DirText target("T:\\T");
  EXPECT_EQ(listing.CopyTreeFiles(source, target), 1);
  EXPECT_FALSE(Exists("T"));
}

TEST_F(TreeCopyFiles, FiltersKeepTheirFilesBehind) {
  temp.Write("S/shown.txt", "s");
  temp.Write("S/.dot.txt", "d");
  temp.Write("S/empty.txt", "");
  DirText source("T:\\S");
  DirText target("T:\\T");
  // All three names match the list, so only the flags can hold two of them back: one for the
  // leading dot, one for its zero length.
  listing.filterFlags = SkipDotNames | SkipEmpty;
  EXPECT_EQ(listing.CopyTreeFiles(source, target, "txt"), 0);
  EXPECT_EQ(Tree("T"), Strings{"shown.txt"});
}

// A drive root is a source like any other.
TEST_F(TreeCopyFiles, ADriveRootIsCopied) {
  SKIP_ON_WINDOWS("its drive letters are the system's; a test cannot map one onto a folder");
  testing_support::TempDir other;
  other.Write("r.txt", "r");
  other.Write("d/e.txt", "e");
  ASSERT_TRUE(platform::SetDriveMapping('U', platform::DriveKind::Fixed, other.str().c_str()));
  for (const char* root : {"U:", "U:\\"}) {
    DirText source(root);
    DirText target("T:\\from-root");
    EXPECT_EQ(listing.CopyTreeFiles(source, target), 0) << root;
    EXPECT_EQ(Tree("from-root"), (Strings{"d", "d/e.txt", "r.txt"})) << root;
    // Cleared so that the second spelling of the root cannot pass on files left by the first.
    fs::remove_all(Posix("from-root"));
  }
}

TEST_F(TreeCopyFiles, ATreeIsNeverCopiedIntoItself) {
  SKIP_UNDER_WINE("CreateSymbolicLinkA makes no link, so a tree cannot hold one");
  temp.Write("ts/one.txt", "1");
  temp.Write("ts/a/two.txt", "2");
  fs::create_directory_symlink(Posix("ts/a"), Posix("into-a"));
  const Strings before = Tree("ts");
  // Only the first target starts with the source's text. The others reach the tree through another
  // case, a parent step, the host's own path and a link, so comparing the strings would miss them.
  const std::string targets[] = {"T:\\ts\\new", "T:\\TS", "T:\\x\\..\\ts\\a\\deep",
                                 temp.str() + "/ts/new", "T:\\into-a"};
  for (const std::string& target : targets) {
    DirText source("T:\\ts");
    DirText into(target);
    EXPECT_EQ(listing.CopyTreeFiles(source, into), 1) << target;
    // The snapshot holds folders too, so a refused copy may not leave even an empty one behind.
    EXPECT_EQ(Tree("ts"), before) << target;
  }
  DirText source("T:\\ts");
  // This name begins with the source's full text but lies beside it, so a bare prefix test would
  // refuse it wrongly.
  DirText sibling("T:\\ts2");
  EXPECT_EQ(listing.CopyTreeFiles(source, sibling), 0);
  EXPECT_EQ(Tree("ts2"), before);
  // The root of a drive into one of its folders.
  DirText root("T:");
  DirText below("T:\\below");
  // The target does not exist yet, and the refusal has to come before it is made.
  EXPECT_EQ(listing.CopyTreeFiles(root, below), 1);
  EXPECT_FALSE(Exists("below"));
}

}  // namespace
