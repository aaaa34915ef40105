// Linux only: scratch mounts and extended attributes.
// A rename onto another file system copies: the copy keeps owner, group, mode, times to the
// nanosecond and every extended attribute, as mv does, and the source goes only once the copy is
// whole. A small tmpfs mounted by the test is the other file system, and a full one the failure.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/platform/drive_table.h"
#include "support/platform/platform.h"
#include "tests/testing/drive_fixture.h"
#include "tests/testing/scratch_mount.h"

namespace {

using namespace support::platform;

class CrossDeviceMove : public testing_support::MappedDriveTest {
 protected:
  void SetUp() override {
    MappedDriveTest::SetUp();
    mount_ = std::make_unique<testing_support::ScratchMount>(mountParent_, "tmpfs");
    const std::string reason = mount_->SkipReason();
    if (!reason.empty()) GTEST_SKIP() << reason;
    ASSERT_TRUE(mount_->MountTmpfs());
    ASSERT_TRUE(SetDriveMapping('S', DriveKind::Ramdisk, mount_->mountPoint().c_str()));
  }
  void TearDown() override {
    mount_.reset();
    MappedDriveTest::TearDown();
  }
  std::string OnS(const std::string& name) const { return mount_->mountPoint() + "/" + name; }
  static std::string Attribute(const std::string& path, const char* name) {
    char value[256];
    const ssize_t length = ::lgetxattr(path.c_str(), name, value, sizeof(value));
    return length < 0 ? "(none)" : std::string(value, static_cast<std::size_t>(length));
  }

  testing_support::TempDir mountParent_;
  std::unique_ptr<testing_support::ScratchMount> mount_;
};

TEST_F(CrossDeviceMove, KeepsOwnerModeTimesAndEveryExtendedAttribute) {
  const std::string source = Posix("dir/owned.txt");
  temp.Write("dir/owned.txt", "belongs to someone else");
  ASSERT_EQ(0, ::chown(source.c_str(), 1000, 1000));
  ASSERT_EQ(0, ::chmod(source.c_str(), 0640));
  ASSERT_EQ(0, ::lsetxattr(source.c_str(), "user.other", "kept", 4, 0));
  ASSERT_EQ(0, ::lsetxattr(source.c_str(), "user.DOSATTRIB", "0x22", 4, 0));
  const bool trusted = ::lsetxattr(source.c_str(), "trusted.brelvant", "t", 1, 0) == 0;
  const timespec times[2] = {{1000000000, 123456789}, {1100000000, 987654321}};
  ASSERT_EQ(0, ::utimensat(AT_FDCWD, source.c_str(), times, 0));

  ASSERT_EQ(0, RenameFile("T:\\dir\\owned.txt", "S:\\owned.txt"));
  EXPECT_FALSE(Exists("dir/owned.txt"));
  const std::string moved = OnS("owned.txt");
  struct stat status {};
  ASSERT_EQ(0, ::lstat(moved.c_str(), &status));
  EXPECT_EQ(1000u, status.st_uid);
  EXPECT_EQ(1000u, status.st_gid);
  EXPECT_EQ(0640u, status.st_mode & 07777);
  EXPECT_EQ(1000000000, status.st_atim.tv_sec);
  EXPECT_EQ(123456789, status.st_atim.tv_nsec);
  EXPECT_EQ(1100000000, status.st_mtim.tv_sec);
  EXPECT_EQ(987654321, status.st_mtim.tv_nsec);
  EXPECT_EQ("kept", Attribute(moved, "user.other"));
  EXPECT_EQ("0x22", Attribute(moved, "user.DOSATTRIB"));
  if (trusted) {
    EXPECT_EQ("t", Attribute(moved, "trusted.brelvant"));
  }
  std::ifstream in(moved, std::ios::binary);
  EXPECT_EQ("belongs to someone else", std::string(std::istreambuf_iterator<char>(in), {}));
}

// The tmpfs holds one mebibyte: a file of two cannot be copied there. The source stays whole
// and no part of it is left on the full file system.
TEST_F(CrossDeviceMove, FailedCopyLeavesTheSourceWholeAndNoTarget) {
  const std::string content(2 * 1024 * 1024, 'q');
  temp.Write("dir/big.bin", content);
  EXPECT_EQ(-1, RenameFile("T:\\dir\\big.bin", "S:\\big.bin"));
  EXPECT_EQ(content, temp.Read("dir/big.bin"));
  EXPECT_FALSE(std::filesystem::exists(OnS("big.bin")));
}

}  // namespace
