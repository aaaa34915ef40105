// CopyTree: a tree's files selected by a mask copied to the same relative places below a target,
// on drive letters mapped to temporary folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/testing/drive_fixture.h"
#ifndef _WIN32
#include "tests/testing/scratch_mount.h"
#endif
#include "support/fileops/tree_copy.h"
#include "support/platform/platform.h"
#include "support/platform/test_hooks.h"
#include "tests/testing/file_times.h"
#include "tests/testing/wine.h"

namespace {

namespace fs = std::filesystem;
using support::CopyTree;
namespace platform = support::platform;
using Names = std::vector<std::string>;

// Runs CopyTree on real folders reached through drive letters and judges each copy by a text
// listing of what it left on disk. Tree serves for targets and for sources, so one comparison
// shows missing, extra and altered entries at once.
class TreeCopyTest : public testing_support::MappedDriveTest {
 protected:
  Names Tree(const std::string& relative) const {
    Names found;
    if (!fs::exists(Posix(relative))) return found;
    for (const auto& entry : fs::recursive_directory_iterator(Posix(relative))) {
      std::string name = fs::relative(entry.path(), Posix(relative)).generic_string();
      // symlink_status does not follow links, so a link to a file is listed by name and its
      // content is not read.
      if (fs::is_regular_file(fs::symlink_status(entry.path())))
        name += "=" + temp.Read(relative + "/" + name);
      found.push_back(name);
    }
    // Directory iteration has no guaranteed order; expected lists must therefore be written in
    // byte order.
    std::sort(found.begin(), found.end());
    return found;
  }
};

// S: a.txt, b.doc, x/c.txt, y/d.doc; *.TXT copies a.txt and x/c.txt, makes no y, keeps the
// times and the read-only bit.
TEST_F(TreeCopyTest, SelectedFilesLandAtTheirPlacesWithTimesAndAttributes) {
  // Each file contains its own source path, so a copy that landed in the wrong place shows in the
  // listing.
  for (const char* file : {"S/a.txt", "S/b.doc", "S/x/c.txt", "S/y/d.doc"}) temp.Write(file, file);
  // A time in the distant past cannot be mistaken for the moment of copying.
  ASSERT_TRUE(
      testing_support::WriteFileTimes(Posix("S/x/c.txt"), {1000000000, 0}, {1000000000, 0}));
  ASSERT_TRUE(platform::SetFileAttributes("T:\\S\\a.txt", platform::AttrReadOnly));
  EXPECT_EQ(CopyTree("T:\\S\\*.TXT", "T:\\out"), 0);
  EXPECT_EQ(Tree("out"), (Names{"a.txt=S/a.txt", "x", "x/c.txt=S/x/c.txt"}));
  testing_support::FileTimesRead copied;
  ASSERT_TRUE(testing_support::ReadFileTimes(Posix("out/x/c.txt"), &copied));
  EXPECT_EQ(copied.write.seconds, 1000000000);
  EXPECT_NE(platform::GetFileAttributes("T:\\out\\a.txt") & platform::AttrReadOnly, 0u);
}

TEST_F(TreeCopyTest, AMaskSelectsWhatItSays) {
  struct Case {
    const char* mask;
    Names copied;
  };
  // An extension must match in full: *.c leaves out x.cpp and x.cs, and *.htm leaves out z.html.
  // The stem "other" does not restrict the choice, yet x* does select by stem.
  const Case cases[] = {
      {"*.c", {"x.c"}},
      {"*.html", {"z.html"}},
      {"*.htm", {"z.htm"}},
      {"other.doc", {"report.doc"}},
      {"x*", {"x.c", "x.cpp", "x.cs"}},
      {"*.*", {"report.doc", "x.c", "x.cpp", "x.cs", "z.htm", "z.html"}},
      {"*", {"report.doc", "x.c", "x.cpp", "x.cs", "z.htm", "z.html"}},
  };
  for (const char* file : {"x.c", "x.cpp", "x.cs", "z.html", "z.htm", "report.doc"}) {
    temp.Write(std::string("M/") + file, "m");
  }
  for (const Case& c : cases) {
    EXPECT_EQ(CopyTree((std::string("T:\\M\\") + c.mask).c_str(), "T:\\to"), 0) << c.mask;
    Names expected;
    for (const std::string& name : c.copied) expected.push_back(name + "=m");
    EXPECT_EQ(Tree("to"), expected) << c.mask;
    // Every mask copies to the same target, so leftovers would show up in the next case's listing.
    fs::remove_all(Posix("to"));
  }
}

TEST_F(TreeCopyTest, NothingToCopyMakesNothing) {
  temp.Write("S/a.doc", "a");
  EXPECT_EQ(CopyTree("T:\\S\\*.txt", "T:\\out"), 0);
  // An absent source counts as nothing to copy, not as a failure.
  EXPECT_EQ(CopyTree("T:\\absent\\*.*", "T:\\out"), 0);
  EXPECT_FALSE(Exists("out"));
}

TEST_F(TreeCopyTest, ATreeIsNeverCopiedIntoItself) {
  temp.Write("ts/one.txt", "1");
  temp.Write("ts/a/two.txt", "2");
  ASSERT_TRUE(MapLetter('U', ""));
  const Names before = Tree("ts");
  // All of these lead to ts or below it, by other case, dot segments, forward slashes, a second
  // drive letter or the native path, so comparing the text alone would miss them.
  const std::string targets[] = {
      "T:\\ts",    "T:\\TS\\new", "T:\\ts\\a\\b\\c",      "T:\\x\\..\\ts\\new",
      "T:/ts/new", "U:\\ts\\a",   temp.str() + "/ts/new", "T:\\ts\\.",
  };
  for (const std::string& target : targets) {
    EXPECT_EQ(CopyTree("T:\\ts\\*.*", target.c_str()), 1) << target;
    EXPECT_EQ(Tree("ts"), before) << target;
  }
  // One target passes through x on its way to ts; refusing it must not leave that folder behind.
  EXPECT_FALSE(Exists("x"));
  // A sibling whose name merely begins like the source is another folder.
  EXPECT_EQ(CopyTree("T:\\ts\\*.*", "T:\\ts2"), 0);
  EXPECT_EQ(Tree("ts2"), before);
}

TEST_F(TreeCopyTest, ATreeIsNeverCopiedIntoItselfThroughALink) {
  SKIP_UNDER_WINE("CreateSymbolicLinkA makes no link");
  temp.Write("ts/one.txt", "1");
  temp.Write("ts/a/two.txt", "2");
  // The target's path shares no text with ts, but its new folder would lie in ts/a.
  fs::create_directory_symlink(Posix("ts/a"), Posix("into-a"));
  const Names before = Tree("ts");
  EXPECT_EQ(CopyTree("T:\\ts\\*.*", "T:\\into-a\\new"), 1);
  EXPECT_EQ(Tree("ts"), before);
}

TEST_F(TreeCopyTest, OverlongTextsAreRefusedNotCut) {
  temp.Write("S/a.txt", "a");
  const std::string longTarget = "T:\\" + std::string(520, 'x');
  EXPECT_EQ(CopyTree("T:\\S\\*.*", longTarget.c_str()), 1);
  // Each added \q\.. cancels itself out, so the 1018 characters passed with the mask still denote
  // T:\S, and only the length can cause the refusal.
  std::string longSource = "T:\\S";
  while (longSource.size() < 1010) longSource += "\\q\\..";
  EXPECT_EQ(CopyTree((longSource + "\\*.*").c_str(), "T:\\out"), 1);
  EXPECT_EQ(CopyTree(nullptr, "T:\\out"), 1);
  EXPECT_EQ(CopyTree("T:\\S\\*.*", nullptr), 1);
  EXPECT_FALSE(Exists("out"));
}

// The empty target is the working directory, never the root of the current drive.
TEST_F(TreeCopyTest, TheEmptyTargetIsTheWorkingDirectory) {
  temp.Write("S/sub/a.txt", "a");
  temp.MakeDir("work");
  ChangeInto("work");
  EXPECT_EQ(CopyTree("T:\\S\\*.*", ""), 0);
  EXPECT_EQ(temp.Read("work/sub/a.txt"), "a");
  // The copied folder would appear here if the empty target had been taken as the drive's root.
  EXPECT_FALSE(Exists("sub"));
}

// A target on a file system that fills up: the copy stops and says so.
TEST_F(TreeCopyTest, AFullDiskStopsTheCopyWithFailure) {
#ifdef _WIN32
  SKIP_ON_WINDOWS("a small full tmpfs is Linux's");
#else
  testing_support::ScratchMount scratch(temp, "small");
  const std::string reason = scratch.SkipReason();
  if (!reason.empty()) GTEST_SKIP() << reason;
  ASSERT_TRUE(scratch.MountTmpfs());
  // Six files of 300000 bytes make 1800000 in all; the failure expected below depends on the mount
  // holding less.
  for (int i = 0; i < 6; ++i) temp.Write("S/f" + std::to_string(i), std::string(300000, 'x'));
  EXPECT_EQ(CopyTree("T:\\S\\*.*", "T:\\small\\out"), 1);
#endif
}

// Every allocation of the walk fails in turn: success only when every file arrived.
TEST_F(TreeCopyTest, OutOfMemoryIsNeverReportedAsDone) {
  for (const char* file : {"S/a.txt", "S/x/b.txt", "S/x/y/c.txt"}) temp.Write(file, file);
  bool sawFailure = false;
  for (int n = 1; n < 100; ++n) {
    platform::FailNthAllocation(n);
    const int result = CopyTree("T:\\S\\*.*", "T:\\out");
    // The hook is switched off before the checks, so that they run without injected failures.
    platform::FailNthAllocation(0);
    if (result == 0) {
      EXPECT_EQ(Tree("out"),
                (Names{"a.txt=S/a.txt", "x", "x/b.txt=S/x/b.txt", "x/y", "x/y/c.txt=S/x/y/c.txt"}))
          << n;
      break;
    }
    sawFailure = true;
    // A partial copy left in place could make a later incomplete run look complete.
    fs::remove_all(Posix("out"));
  }
  // Without at least one failed run the loop would have shown nothing about running out of memory.
  EXPECT_TRUE(sawFailure);
}

}  // namespace
