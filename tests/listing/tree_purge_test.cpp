// PurgeTree: the tree's selected files go, then the folders left empty; links are removed as
// links; the listing is reset afterwards. Drive roots are tested in
// tests/fileops/posix/tree_root_refusal_test.cpp inside a throw-away root.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/testing/listing_fixture.h"
#include "tests/testing/wine.h"

namespace {

using namespace support;
using testing_support::DirText;
using Strings = std::vector<std::string>;
namespace fs = std::filesystem;

class TreePurge : public testing_support::ListingTest {
 protected:
  // R: r.txt, r.doc, A/a.txt, A/B/b.txt, C/c.doc, E/ (empty)
  void BuildTree() {
    for (const char* file : {"R/r.txt", "R/r.doc", "R/A/a.txt", "R/A/B/b.txt", "R/C/c.doc"}) {
      temp.Write(file, file);
    }
    temp.MakeDir("R/E");
  }
  Strings Remaining(const std::string& relative) const {
    Strings found;
    for (const auto& entry : fs::recursive_directory_iterator(Posix(relative))) {
      found.push_back(fs::relative(entry.path(), Posix(relative)).generic_string());
    }
    std::sort(found.begin(), found.end());
    return found;
  }
};

TEST_F(TreePurge, SelectedFilesAndEmptiedFoldersGo) {
  struct Case {
    const char* list;
    bool removeRoot;
    int found;
    bool rootStays;
    Strings remaining;
  };
  const Case cases[] = {
      {"txt", false, 3, true, {"C", "C/c.doc", "r.doc"}},
      {"txt", true, 3, true, {"C", "C/c.doc", "r.doc"}},
      {"", false, 5, true, {}},
      {"", true, 5, false, {}},
      {"txt,doc", true, 5, false, {}},
      {"xyz",
       false,
       0,
       true,
       {"A", "A/B", "A/B/b.txt", "A/a.txt", "C", "C/c.doc", "r.doc", "r.txt"}},
  };
  for (const Case& c : cases) {
    BuildTree();
    DirText root("T:\\R");
    listing.sortMode = SortBySize;
    EXPECT_EQ(
        c.removeRoot ? listing.PurgeTree(root, c.list, true) : listing.PurgeTree(root, c.list),
        c.found)
        << c.list << c.removeRoot;
    EXPECT_EQ(listing.sortMode, SortNone) << "the listing is reset";
    EXPECT_STREQ(listing.baseDirectory, "T:\\R");
    EXPECT_EQ(Exists("R"), c.rootStays) << c.list << c.removeRoot;
    if (c.rootStays) {
      EXPECT_EQ(Remaining("R"), c.remaining) << c.list << c.removeRoot;
    }
    fs::remove_all(Posix("R"));
  }
}

TEST_F(TreePurge, AllFourFormsAndReadOnlyFiles) {
  BuildTree();
  ASSERT_TRUE(SetAttributes("R\\A\\a.txt", platform::AttrReadOnly));
  DirText root("T:\\R");
  EXPECT_EQ(listing.PurgeTree(root), 5);
  EXPECT_EQ(Remaining("R"), Strings{});
  BuildTree();
  EXPECT_EQ(listing.PurgeTree(root, true), 5);
  EXPECT_FALSE(Exists("R"));
  BuildTree();
  EXPECT_EQ(listing.PurgeTree(root, "doc"), 2);
  EXPECT_EQ(listing.PurgeTree(root, "txt", true), 3);
  EXPECT_FALSE(Exists("R"));
}

TEST_F(TreePurge, FiltersOfTheListingKeepTheirFiles) {
  BuildTree();
  if (!SetAttributes("R\\A\\a.txt", platform::AttrHidden)) GTEST_SKIP() << "no hidden bit";
  listing.filterFlags = SkipHidden;
  DirText root("T:\\R");
  EXPECT_EQ(listing.PurgeTree(root, true), 4);
  EXPECT_EQ(Remaining("R"), (Strings{"A", "A/a.txt"}));
  EXPECT_EQ(listing.filterFlags, 0u);
}

TEST_F(TreePurge, MissingOrRefusedRootsRemoveNothing) {
  DirText missing("T:\\absent");
  EXPECT_EQ(listing.PurgeTree(missing, true), 0);
  BuildTree();
  DirText root("T:\\R");
  EXPECT_EQ(listing.PurgeTree(root, "a/../r,txt"), 0) << "a list pointing elsewhere is refused";
  EXPECT_TRUE(Exists("R/r.txt"));
  // A root the platform cannot look at is refused, never taken for a missing directory.
  std::string overlongText = "T:\\R\\";
  overlongText.append(400, 'x');
  DirText overlong(overlongText);
  EXPECT_EQ(listing.PurgeTree(overlong, true), 1);
  EXPECT_TRUE(Exists("R/r.txt"));
}

// A root that is itself a link: never emptied, removed only as a link. (Links inside the tree and
// a tree larger than the sorted tables: tests/trees/tree_operations_test.cpp.)
TEST_F(TreePurge, ARootThatIsALinkIsOnlyRemovedAsTheLink) {
  SKIP_UNDER_WINE("CreateSymbolicLinkA makes no link");
  testing_support::TempDir outside;
  outside.Write("folder/precious.txt", "precious");
  fs::create_directory_symlink(outside.path() / "folder", Posix("top"));
  DirText top("T:\\top");
  EXPECT_EQ(listing.PurgeTree(top), 0);
  EXPECT_TRUE(Exists("top"));
  EXPECT_EQ(listing.PurgeTree(top, true), 0);
  EXPECT_FALSE(Exists("top"));
  EXPECT_EQ(outside.Read("folder/precious.txt"), "precious");
}

}  // namespace
