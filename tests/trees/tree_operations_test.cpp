// The tree operations on one fixture: a tree of more files than the sorted tables hold (2,100 in
// four folders), links leading to a folder and a file outside it, and a subfolder named like the
// tree itself, which lands on the source when the tree is copied into its own parent. Each entry
// point runs over the whole tree and must give its own result, leave nothing outside the tree
// touched (not even the attributes of a file a link points to), copy no link and remove none of
// what a link points to.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/fileops/tree_copy.h"
#include "support/listing/directory_listing.h"
#include "support/platform/platform.h"
#include "tests/testing/drive_fixture.h"
#include "tests/testing/listing_fixture.h"
#include "tests/testing/wine.h"

namespace {

namespace fs = std::filesystem;
namespace platform = support::platform;
using testing_support::DirText;

constexpr int kLargeFiles = 2100;

// An entry point over the tree T:\S: `target` is where a copy goes.
struct TreeEntry {
  const char* name;
  bool copies;
  int (*run)(const std::string& target);
};

int RunCopyTree(const std::string& target) {
  return support::CopyTree("T:\\S\\*.*", target.c_str());
}

int RunCopyTreeFiles(const std::string& target) {
  support::DirectoryListing listing;
  DirText source("T:\\S");
  DirText into(target);
  return listing.CopyTreeFiles(source, into);
}

int RunRemoveTreeFiles(const std::string&) { return support::RemoveTreeFiles("T:\\S", true, true); }

int RunPurgeTree(const std::string&) {
  support::DirectoryListing listing;
  DirText root("T:\\S");
  return listing.PurgeTree(root, true);
}

void PrintTo(const TreeEntry& entry, std::ostream* out) { *out << entry.name; }

class TreeOperations : public testing_support::MappedDriveTest,
                       public ::testing::WithParamInterface<TreeEntry> {
 protected:
  void SetUp() override {
    MappedDriveTest::SetUp();
    temp.Write("S/own.txt", "own");
    temp.Write("S/f.txt", "outer");
    temp.Write("S/S/f.txt", "inner");
    temp.Write("S/sub/keep.txt", "keep");
    for (int i = 0; i < kLargeFiles; ++i) {
      temp.Write("S/f" + std::to_string(i % 4) + "/n" + std::to_string(i) + ".txt", "");
    }
    outside_.Write("folder/precious.txt", "precious");
    outside_.Write("folder/sub/deep.txt", "deep");
    outside_.Write("file.txt", "file");
    links_ = !testing_support::RunningUnderWine();  // CreateSymbolicLinkA makes no link there
    if (!links_) return;
    ASSERT_TRUE(platform::SetFileAttributes((outside_.str() + "/file.txt").c_str(),
                                            platform::AttrReadOnly));
    outsideMode_ = fs::status(outside_.path() / "file.txt").permissions();
    fs::create_directory_symlink(outside_.path() / "folder", Posix("S/linked"));
    fs::create_directory_symlink(outside_.path() / "folder", Posix("S/sub/linked"));
    fs::create_symlink(outside_.path() / "file.txt", Posix("S/linked.txt"));
  }

  // The regular files below a folder of the drive; links are counted apart.
  void Count(const std::string& relative, std::size_t* files, std::size_t* links) const {
    *files = 0;
    *links = 0;
    for (const auto& entry : fs::recursive_directory_iterator(Posix(relative))) {
      *files += fs::is_regular_file(fs::symlink_status(entry.path())) ? 1 : 0;
      *links += fs::is_symlink(fs::symlink_status(entry.path())) ? 1 : 0;
    }
  }

  void ExpectOutsideUntouched() const {
    EXPECT_EQ(outside_.Read("folder/precious.txt"), "precious");
    EXPECT_EQ(outside_.Read("folder/sub/deep.txt"), "deep");
    EXPECT_EQ(outside_.Read("file.txt"), "file");
    if (links_) {
      EXPECT_EQ(fs::status(outside_.path() / "file.txt").permissions(), outsideMode_)
          << "the attributes of a link's target are never changed through the link";
    }
  }

  // The tree's own regular files: the large part and own.txt, f.txt, S/f.txt, sub/keep.txt.
  static constexpr std::size_t kTreeFiles = kLargeFiles + 4;

  testing_support::TempDir outside_;
  bool links_ = false;
  fs::perms outsideMode_ = fs::perms::none;
};

// Every entry point takes the whole tree, and nothing a link leads to.
TEST_P(TreeOperations, TheWholeTreeAndNothingBeyondItsLinks) {
  const TreeEntry& entry = GetParam();
  const int result = entry.run("T:\\copy");
  ExpectOutsideUntouched();
  if (entry.copies) {
    EXPECT_EQ(result, 0);
    std::size_t files = 0;
    std::size_t links = 0;
    Count("copy", &files, &links);
    EXPECT_EQ(files, kTreeFiles) << "every file of the tree, and no file behind a link";
    EXPECT_EQ(links, 0u) << "links are not copied";
    EXPECT_FALSE(Exists("copy/linked"));
    EXPECT_FALSE(Exists("copy/linked.txt"));
    EXPECT_EQ(temp.Read("copy/S/f.txt"), "inner");
    Count("S", &files, &links);
    EXPECT_EQ(files, kTreeFiles) << "the source stays whole";
    return;
  }
  // PurgeTree counts the files it selected: a link to a file is removed as one.
  const int selected = static_cast<int>(kTreeFiles) + (links_ ? 1 : 0);
  EXPECT_EQ(result, std::string(entry.name) == "PurgeTree" ? selected : 0);
  EXPECT_FALSE(Exists("S"));
}

INSTANTIATE_TEST_SUITE_P(EveryEntryPoint, TreeOperations,
                         ::testing::Values(TreeEntry{"CopyTree", true, RunCopyTree},
                                           TreeEntry{"CopyTreeFiles", true, RunCopyTreeFiles},
                                           TreeEntry{"RemoveTreeFiles", false, RunRemoveTreeFiles},
                                           TreeEntry{"PurgeTree", false, RunPurgeTree}),
                         [](const ::testing::TestParamInfo<TreeEntry>& info) {
                           return std::string(info.param.name);
                         });

using TreeCopyIntoParent = TreeOperations;

// Copying the tree into its own parent: its subfolder S lands on the source itself. Both copies
// refuse that folder and stop there with 1; the root's files copied before it stay, the
// source is never written.
TEST_P(TreeCopyIntoParent, TheFolderLandingOnTheSourceIsRefused) {
  EXPECT_EQ(GetParam().run("T:\\"), 1);
  EXPECT_EQ(temp.Read("S/f.txt"), "outer");
  EXPECT_EQ(temp.Read("S/S/f.txt"), "inner");
  EXPECT_EQ(temp.Read("f.txt"), "outer");
  EXPECT_FALSE(Exists("sub")) << "nothing after the refused folder is copied";
  std::size_t files = 0;
  std::size_t links = 0;
  Count("S", &files, &links);
  EXPECT_EQ(files, kTreeFiles);
  ExpectOutsideUntouched();
}

INSTANTIATE_TEST_SUITE_P(BothCopies, TreeCopyIntoParent,
                         ::testing::Values(TreeEntry{"CopyTree", true, RunCopyTree},
                                           TreeEntry{"CopyTreeFiles", true, RunCopyTreeFiles}),
                         [](const ::testing::TestParamInfo<TreeEntry>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
