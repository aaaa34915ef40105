// Removing the selected files of a tree (RemoveTreeFiles) and the files of one folder in name
// order (RemoveFilesInOrder), on a drive letter mapped to a temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/fileops/sorted_tables.h"
#include "support/fileops/tree_copy.h"
#include "support/platform/platform.h"
#include "support/platform/test_hooks.h"
#include "tests/testing/drive_fixture.h"
#include "tests/testing/links.h"
#include "tests/testing/wine.h"

namespace {

namespace fs = std::filesystem;
using support::RemoveFilesInOrder;
using support::RemoveTreeFiles;
namespace platform = support::platform;

class TreeRemovalTest : public testing_support::MappedDriveTest {
 protected:
  // R: r.txt, r.doc, A/a.txt, A/B/b.txt, C/c.doc, E/ (empty).
  void BuildTree() {
    for (const char* file : {"R/r.txt", "R/r.doc", "R/A/a.txt", "R/A/B/b.txt", "R/C/c.doc"}) {
      temp.Write(file, file);
    }
    temp.MakeDir("R/E");
  }
  std::vector<std::string> Remaining(const std::string& relative) const {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(Posix(relative))) {
      found.push_back(fs::relative(entry.path(), Posix(relative)).generic_string());
    }
    std::sort(found.begin(), found.end());
    return found;
  }
  using Names = std::vector<std::string>;
};

TEST_F(TreeRemovalTest, FlagsDecideWhatGoesBesideTheFiles) {
  struct Case {
    bool subdirectories, top;
    bool rootStays;
    Names remaining;
  };
  const Case cases[] = {
      {false, false, true, {"A", "A/B", "C", "E"}},
      {true, false, true, {}},
      {true, true, false, {}},
      {false, true, false, {}},  // the top cannot go without its emptied subfolders
  };
  for (const Case& c : cases) {
    BuildTree();
    EXPECT_EQ(RemoveTreeFiles("T:\\R", c.subdirectories, c.top), 0);
    EXPECT_EQ(Exists("R"), c.rootStays) << c.subdirectories << c.top;
    if (c.rootStays) {
      EXPECT_EQ(Remaining("R"), c.remaining) << c.subdirectories << c.top;
    }
    fs::remove_all(Posix("R"));
  }
}

TEST_F(TreeRemovalTest, AMaskSelectsWhatItSays) {
  struct Case {
    const char* mask;
    Names remaining;
  };
  const Case cases[] = {
      {"*.c", {"S/x.cpp", "S/x.cs", "S/y.h", "S/z.html", "S/z.htm", "S/report.doc"}},
      {"*.C", {"S/x.cpp", "S/x.cs", "S/y.h", "S/z.html", "S/z.htm", "S/report.doc"}},
      {"*.html", {"S/x.c", "S/x.cpp", "S/x.cs", "S/y.h", "S/z.htm", "S/report.doc"}},
      {"*.htm", {"S/x.c", "S/x.cpp", "S/x.cs", "S/y.h", "S/z.html", "S/report.doc"}},
      {"*.h", {"S/x.c", "S/x.cpp", "S/x.cs", "S/z.html", "S/z.htm", "S/report.doc"}},
      {"other.doc", {"S/x.c", "S/x.cpp", "S/x.cs", "S/y.h", "S/z.html", "S/z.htm"}},
      {"*.*", {}},
      {"*", {}},
  };
  for (const Case& c : cases) {
    for (const char* file : {"x.c", "x.cpp", "x.cs", "y.h", "z.html", "z.htm", "report.doc"}) {
      temp.Write(std::string("D/S/") + file, "x");
    }
    const std::string specification = std::string("T:\\D\\") + c.mask;
    EXPECT_EQ(RemoveTreeFiles(specification.c_str(), false, false), 0) << c.mask;
    Names files;
    for (const std::string& name : Remaining("D")) {
      if (name != "S") files.push_back(name);
    }
    Names expected = c.remaining;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files, expected) << c.mask;
    fs::remove_all(Posix("D"));
  }
}

// A mask ending in "." or ".*" selects every file, however many points it holds, in the copy
// and the removal alike; a mask whose part after the first point is too long for a name pattern
// (300 characters) refuses the whole specification. Neither ever does nothing and reports 0.
TEST_F(TreeRemovalTest, MasksEndingInAPointSelectEveryFileInCopyAndRemovalAlike) {
  const Names all = {"S", "S/a.txt", "S/b.doc", "S/c.txt.bak", "S/noext"};
  const std::string longPart(300, 'x');
  struct Case {
    std::string mask;
    int result;
    bool everyFile;
  };
  const Case cases[] = {
      {"*.txt.", 0, true},
      {"a.b.", 0, true},
      {"*.txt.*", 0, true},
      {"*.", 0, true},
      {"x.*", 0, true},
      {"*.txt.**", 0, true},
      {"*." + longPart, 1, false},
      {"*." + longPart + ".", 1, false},
  };
  for (const Case& c : cases) {
    for (const std::string& file : all) {
      if (file != "S") temp.Write("D/" + file, "x");
    }
    const std::string specification = "T:\\D\\" + c.mask;
    EXPECT_EQ(support::CopyTree(specification.c_str(), "T:\\out"), c.result) << c.mask;
    EXPECT_EQ(Exists("out") ? Remaining("out") : Names{}, c.everyFile ? all : Names{}) << c.mask;
    EXPECT_EQ(RemoveTreeFiles(specification.c_str(), false, false), c.result) << c.mask;
    EXPECT_EQ(Remaining("D"), c.everyFile ? Names{"S"} : all) << c.mask;
    fs::remove_all(Posix("D"));
    fs::remove_all(Posix("out"));
  }
}

// A directory whose name ends like an extension is that directory, not a mask on its parent.
TEST_F(TreeRemovalTest, ADirectoryNamedLikeAMaskIsThatDirectory) {
  temp.Write("P/data.old/inside.txt", "x");
  temp.Write("P/other.old", "keep");
  temp.Write("P/sub/deep.old", "keep");
  EXPECT_EQ(RemoveTreeFiles("T:\\P\\data.old", true, true), 0);
  EXPECT_FALSE(Exists("P/data.old"));
  EXPECT_EQ(temp.Read("P/other.old"), "keep");
  EXPECT_EQ(temp.Read("P/sub/deep.old"), "keep");
}

TEST_F(TreeRemovalTest, AReadOnlyFileStaysAndIsReported) {
  BuildTree();
  ASSERT_TRUE(platform::SetFileAttributes("T:\\R\\A\\a.txt", platform::AttrReadOnly));
  EXPECT_EQ(RemoveTreeFiles("T:\\R", true, true), 1);
  EXPECT_EQ(Remaining("R"), (Names{"A", "A/a.txt"}));
}

// Links inside the tree are removed as links, also when only the files go; the folder and file
// they point to stay as they were. (Removing the whole tree, larger than the sorted tables, with
// its links: tests/trees/tree_operations_test.cpp.)
TEST_F(TreeRemovalTest, LinksAreRemovedNeverFollowed) {
  SKIP_UNDER_WINE("CreateSymbolicLinkA makes no link, so a tree cannot hold one");
  testing_support::TempDir outside;
  outside.Write("folder/precious.txt", "precious");
  outside.Write("folder/sub/deep.txt", "deep");
  outside.Write("file.txt", "file");
  temp.Write("L/own.txt", "own");
  temp.MakeDir("L/sub");
  fs::create_directory_symlink(outside.path() / "folder", Posix("L/sub/linked"));
  fs::create_symlink(outside.path() / "file.txt", Posix("L/linked.txt"));
  RemoveTreeFiles("T:\\L", false, false);
  EXPECT_EQ(outside.Read("folder/precious.txt"), "precious");
  EXPECT_EQ(outside.Read("folder/sub/deep.txt"), "deep");
  EXPECT_EQ(outside.Read("file.txt"), "file");
  EXPECT_FALSE(Exists("L/linked.txt"));
  EXPECT_FALSE(Exists("L/own.txt"));
  // A directory given that is itself a link: only the link may go.
  fs::create_directory_symlink(outside.path() / "folder", Posix("top-link"));
  EXPECT_EQ(RemoveTreeFiles("T:\\top-link", false, false), 1);
  EXPECT_EQ(RemoveTreeFiles("T:\\top-link", true, true), 0);
  EXPECT_FALSE(Exists("top-link"));
  EXPECT_EQ(outside.Read("folder/precious.txt"), "precious");
}

TEST_F(TreeRemovalTest, MissingAndOverlongAreNeverCut) {
  EXPECT_EQ(RemoveTreeFiles("T:\\absent", true, true), 0);
  EXPECT_EQ(RemoveTreeFiles("T:\\absent\\*.txt", false, false), 0);
  BuildTree();
  std::string overlong = "T:\\R\\";
  while (overlong.size() < 520) overlong += "x\\..\\";
  EXPECT_EQ(RemoveTreeFiles((overlong + "*.txt").c_str(), true, true), 1);
  EXPECT_TRUE(Exists("R/r.txt"));
  EXPECT_EQ(RemoveTreeFiles(nullptr, true, true), 1);
}

// Every allocation of the walk fails in turn: the result never claims a remaining file gone.
TEST_F(TreeRemovalTest, OutOfMemoryIsNeverReportedAsDone) {
  bool sawFailure = false;
  for (int n = 1; n < 100; ++n) {
    BuildTree();
    platform::FailNthAllocation(n);
    const int result = RemoveTreeFiles("T:\\R", true, true);
    platform::FailNthAllocation(0);
    if (result == 0) {
      EXPECT_FALSE(Exists("R")) << n;
      break;
    }
    sawFailure = true;
    EXPECT_TRUE(Exists("R")) << n;
    fs::remove_all(Posix("R"));
  }
  EXPECT_TRUE(sawFailure);
}

TEST_F(TreeRemovalTest, FilesInOrderLeaveSubfoldersAndTakeAllFiles) {
  for (int i = 0; i < 2100; ++i) temp.Write("O/n" + std::to_string(i), "");
  temp.Write("O/sub/kept.txt", "x");
  temp.Write("O/locked.txt", "x");
  ASSERT_TRUE(platform::SetFileAttributes("T:\\O\\locked.txt", platform::AttrReadOnly));
  EXPECT_EQ(RemoveFilesInOrder("T:\\O"), 0);
  EXPECT_EQ(Remaining("O"), (Names{"locked.txt", "sub", "sub/kept.txt"}));
  EXPECT_EQ(RemoveFilesInOrder("T:\\absent"), 0);
}

// The folder is held from the start: a folder given as a link is not emptied (the files of the
// folder it points to were removed before), as the tree removals never empty one.
TEST_F(TreeRemovalTest, FilesInOrderNeverEmptyAFolderGivenAsALink) {
  SKIP_UNDER_WINE("CreateSymbolicLinkA makes no link, so a tree cannot hold one");
  temp.Write("outside/secret.txt", "s");
  temp.Write("outside/other.txt", "o");
  testing_support::MakeDirectoryLink(Posix("outside"), Posix("O"));
  EXPECT_EQ(RemoveFilesInOrder("T:\\O"), 0);
  EXPECT_EQ(Remaining("outside"), (Names{"other.txt", "secret.txt"}));
  EXPECT_TRUE(Exists("O"));
}

}  // namespace
