// RemoveFilesOfFolder: the files of one folder removed by name, each with RemoveFile's result.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/platform/platform.h"
#include "support/platform/test_hooks.h"
#include "tests/testing/drive_fixture.h"
#include "tests/testing/wine.h"

namespace {

using namespace support::platform;
namespace fs = std::filesystem;

class FolderFileRemoval : public testing_support::MappedDriveTest {};

TEST_F(FolderFileRemoval, EachNameGetsRemoveFilesResult) {
  SKIP_UNDER_WINE("CreateSymbolicLinkA makes no link, so a tree cannot hold one");
  // The link's target lies in a separate temporary folder, so a removal that followed the link
  // would show as a missing file there.
  testing_support::TempDir outside;
  outside.Write("target.txt", "kept");
  temp.Write("d/plain.txt", "x");
  temp.Write("d/locked.txt", "x");
  temp.MakeDir("d/sub");
  fs::create_symlink(outside.path() / "target.txt", Posix("d/link.txt"));
  ASSERT_TRUE(SetFileAttributes("T:\\d\\locked.txt", AttrReadOnly));
  const char* names[] = {"plain.txt", "locked.txt", "sub", "absent", "link.txt", "..", "a/b"};
  // The results start at 1, which is neither success (0) nor failure (-1), so an entry left
  // unwritten would show.
  int results[7] = {1, 1, 1, 1, 1, 1, 1};
  // Results are matched to names by position, and one refused name does not stop the ones after
  // it: link.txt still goes after three failures.
  RemoveFilesOfFolder("T:\\d", names, 7, results);
  EXPECT_EQ(results[0], 0);
  EXPECT_EQ(results[1], -1) << "read-only, as RemoveFile refuses it";
  EXPECT_EQ(results[2], -1) << "a directory";
  EXPECT_EQ(results[3], -1);
  EXPECT_EQ(results[4], 0) << "the link itself";
  EXPECT_EQ(results[5], -1);
  EXPECT_EQ(results[6], -1) << "a name never reaches another folder";
  EXPECT_FALSE(Exists("d/plain.txt"));
  EXPECT_TRUE(Exists("d/locked.txt"));
  EXPECT_TRUE(Exists("d/sub"));
  EXPECT_FALSE(Exists("d/link.txt"));
  EXPECT_EQ(outside.Read("target.txt"), "kept");
}

// A purge takes read-only files too, without clearing each one's attributes first; a directory
// still is no file, and a name still never reaches another folder.
TEST_F(FolderFileRemoval, ReadOnlyFilesGoWhenAskedFor) {
  temp.Write("d/plain.txt", "x");
  temp.Write("d/locked.txt", "x");
  temp.Write("d/hidden.txt", "x");
  temp.MakeDir("d/sub");
  ASSERT_TRUE(SetFileAttributes("T:\\d\\locked.txt", AttrReadOnly));
  ASSERT_TRUE(SetFileAttributes("T:\\d\\hidden.txt", AttrHidden | AttrSystem | AttrReadOnly));
  const char* names[] = {"plain.txt", "locked.txt", "hidden.txt", "sub", "absent", "..\\d"};
  int results[6] = {1, 1, 1, 1, 1, 1};
  // The last argument lifts only the read-only refusal; sub, absent and the name with a separator
  // fail as they do without it.
  RemoveFilesOfFolder("T:\\d", names, 6, results, ReadOnlyFiles::Remove);
  EXPECT_EQ(results[0], 0);
  EXPECT_EQ(results[1], 0) << "read-only";
  EXPECT_EQ(results[2], 0) << "read-only, hidden and system";
  EXPECT_EQ(results[3], -1) << "a directory";
  EXPECT_EQ(results[4], -1);
  EXPECT_EQ(results[5], -1) << "a name never reaches another folder";
  EXPECT_FALSE(Exists("d/plain.txt"));
  EXPECT_FALSE(Exists("d/locked.txt"));
  EXPECT_FALSE(Exists("d/hidden.txt"));
  EXPECT_TRUE(Exists("d/sub"));
}

TEST_F(FolderFileRemoval, AMissingFolderRemovesNothing) {
  const char* names[] = {"x"};
  int results[1] = {1};
  // A folder that cannot be found still gets a result for its name, so a caller learns of it from
  // the results alone.
  RemoveFilesOfFolder("T:\\absent", names, 1, results);
  EXPECT_EQ(results[0], -1);
  RemoveFilesOfFolder(nullptr, names, 1, results);
  EXPECT_EQ(results[0], -1);
}

// The failure switch reaches every removal: the chosen one fails and its file stays.
TEST_F(FolderFileRemoval, TheFailureSwitchReachesEachRemoval) {
  // Each round lets a different removal fail. With n = 2 the results are 0, -1, 0 and only d/b
  // stays.
  for (int n = 1; n <= 3; ++n) {
    for (const char* file : {"d/a", "d/b", "d/c"}) temp.Write(file, "x");
    const char* names[] = {"a", "b", "c"};
    int results[3] = {1, 1, 1};
    FailNthIoCall(IoCall::Remove, n, ErrorAccessDenied);
    RemoveFilesOfFolder("T:\\d", names, 3, results);
    // No failure left pending means the nth removal really reached the switch.
    EXPECT_FALSE(IoFailurePending(IoCall::Remove)) << n;
    // The switch is cleared before the clean-up and the next round, so that it cannot act beyond
    // this call.
    ClearIoFailures();
    for (int i = 0; i < 3; ++i) {
      // n counts from 1 and i from 0, hence i + 1.
      EXPECT_EQ(results[i], i + 1 == n ? -1 : 0) << n << " " << i;
      EXPECT_EQ(Exists(std::string("d/") + names[i]), i + 1 == n) << n << " " << i;
    }
    // One file survives each round, so the folder is emptied before the next round writes all
    // three again.
    fs::remove_all(Posix("d"));
  }
}

}  // namespace
