// Linux only: the drive table file and mount points.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/platform/drive_table.h"
#include "support/platform/platform.h"
#include "tests/testing/scratch_mount.h"
#include "tests/testing/temp_dir.h"

namespace {

namespace platform = support::platform;
using platform::DriveKind;
using testing_support::ScratchMount;
using testing_support::TempDir;

// Maps drive letters to scratch directories through the drive table, then checks what the drive
// type and free space queries answer for them. For local kinds the answer follows the table as
// long as the mapped directory exists; for a network letter the directory must also be a live
// mount point. The tests share the process's drive table and leave their mappings in place, so a
// test that needs an unmapped letter clears it first.
constexpr std::uint64_t kUntouched = 0xDEADBEEFull;

// Every spelling of a drive root that callers use answers alike.
constexpr const char* kRootForms[] = {"K:", "k:", "K:\\", "K:/"};

// One row pairs the kind stored in the table with the type the query must return; the name labels
// the test and its failure output.
struct KindCase {
  DriveKind kind;
  unsigned type;
  const char* name;
};
// GoogleTest finds this by argument-dependent lookup and prints the name instead of the struct's
// raw bytes.
void PrintTo(const KindCase& c, std::ostream* out) { *out << c.name; }

class DriveTypeOfKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(DriveTypeOfKind, ComesFromTheTableWhileTheRootExists) {
  TempDir temp;
  ASSERT_TRUE(platform::SetDriveMapping('K', GetParam().kind, temp.str().c_str()));
  for (const char* root : kRootForms) {
    EXPECT_EQ(platform::GetDriveTypeA(root), GetParam().type) << root;
  }
}

TEST_P(DriveTypeOfKind, IsNoRootDirWhenTheRootIsMissing) {
  TempDir temp;
  // The directory is never created, yet the mapping itself must succeed: existence counts at the
  // query, not when the letter is mapped.
  const std::string missing = temp.str() + "/gone";
  ASSERT_TRUE(platform::SetDriveMapping('K', GetParam().kind, missing.c_str()));
  EXPECT_EQ(platform::GetDriveTypeA("K:\\"), platform::DriveNoRootDir);
}

// Network is absent because an existing directory alone does not make such a letter answer.
INSTANTIATE_TEST_SUITE_P(
    LocalKinds, DriveTypeOfKind,
    ::testing::Values(KindCase{DriveKind::Fixed, platform::DriveFixed, "Fixed"},
                      KindCase{DriveKind::Removable, platform::DriveRemovable, "Removable"},
                      KindCase{DriveKind::Cdrom, platform::DriveCdrom, "Cdrom"},
                      KindCase{DriveKind::Ramdisk, platform::DriveRamdisk, "Ramdisk"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DriveType, AnythingButAMappedDesignatorIsNoRootDir) {
  TempDir temp;
  ASSERT_TRUE(platform::SetDriveMapping('K', DriveKind::Fixed, temp.str().c_str()));
  platform::ClearDriveMapping('U');
  // K is mapped, so its entries fail for their spelling alone: "K" lacks the colon and "K:\\\\"
  // has two backslashes after it. "U:" is spelled correctly but has no mapping.
  const char* cases[] = {nullptr, "",   "K", "KK", "K:\\sub", "K:\\\\",
                         "K:x",   "1:", ":", "U:", "U:\\",    "\\\\server\\share"};
  for (const char* root : cases) {
    EXPECT_EQ(platform::GetDriveTypeA(root), platform::DriveNoRootDir) << (root ? root : "(null)");
  }
}

TEST(DriveType, NetworkLetterWithoutMountIsNoRootDirThoughItsDirectoryExists) {
  TempDir temp;
  ASSERT_TRUE(
      platform::SetDriveMapping('G', DriveKind::Network, temp.str().c_str(), "\\\\server\\share"));
  EXPECT_EQ(platform::GetDriveTypeA("G:"), platform::DriveNoRootDir);
  // A nonzero start proves that the failing call itself stores the zero.
  std::uint64_t bytes = kUntouched;
  EXPECT_FALSE(platform::GetFreeBytesAvailable("G:", &bytes));
  EXPECT_EQ(bytes, 0u);
}

// The blank checks that the mount table's escapes are undone before comparing.
class MountedNetworkDrive : public ::testing::TestWithParam<const char*> {};

TEST_P(MountedNetworkDrive, IsRemoteAndHasFreeSpaceOnlyWhileMounted) {
  TempDir temp;
  ScratchMount scratch(temp, GetParam());
  if (const std::string why = scratch.SkipReason(); !why.empty()) GTEST_SKIP() << why;
  // Mapped before the mount and not again after the unmount, so both answers must come from the
  // mount state at the time of each query.
  ASSERT_TRUE(platform::SetDriveMapping('G', DriveKind::Network, scratch.mountPoint().c_str(),
                                        "\\\\server\\share"));
  ASSERT_TRUE(scratch.MountTmpfs());
  EXPECT_EQ(platform::GetDriveTypeA("G:\\"), platform::DriveRemote);
  std::uint64_t bytes = 0;
  EXPECT_TRUE(platform::GetFreeBytesAvailable("G:", &bytes));
  EXPECT_GT(bytes, 0u);
  EXPECT_LE(bytes, 1024u * 1024u);  // the tmpfs's own size, not the directory's file system

  scratch.Unmount();
  EXPECT_EQ(platform::GetDriveTypeA("G:\\"), platform::DriveNoRootDir);
  EXPECT_FALSE(platform::GetFreeBytesAvailable("G:", &bytes));
}

INSTANTIATE_TEST_SUITE_P(MountPointNames, MountedNetworkDrive,
                         ::testing::Values("share", "with blank"), [](const auto& info) {
                           // Test names may not contain blanks, so the index picks the label: 0 is
                           // "share", 1 is "with blank".
                           return std::string(info.index ? "Blank" : "Plain");
                         });

TEST(FreeSpace, OfAMappedDriveIsPositive) {
  TempDir temp;
  ASSERT_TRUE(platform::SetDriveMapping('K', DriveKind::Fixed, temp.str().c_str()));
  for (const char* root : kRootForms) {
    std::uint64_t bytes = 0;
    EXPECT_TRUE(platform::GetFreeBytesAvailable(root, &bytes)) << root;
    EXPECT_GT(bytes, 0u) << root;
  }
}

TEST(FreeSpace, FailsWithZeroWhereNoDriveAnswers) {
  TempDir temp;
  const std::string missing = temp.str() + "/gone";
  ASSERT_TRUE(platform::SetDriveMapping('M', DriveKind::Fixed, missing.c_str()));
  platform::ClearDriveMapping('U');
  const char* cases[] = {"U:", "M:\\", nullptr, "", "K:\\sub"};
  for (const char* root : cases) {
    std::uint64_t bytes = kUntouched;
    EXPECT_FALSE(platform::GetFreeBytesAvailable(root, &bytes)) << (root ? root : "(null)");
    EXPECT_EQ(bytes, 0u) << (root ? root : "(null)");
  }
  // With no place to store the zero, failure must still be just a false return.
  EXPECT_FALSE(platform::GetFreeBytesAvailable("Z:", nullptr));
}

}  // namespace
