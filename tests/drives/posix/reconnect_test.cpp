// Linux only: connects through mount(8) and fstab entries.
// Reconnection of remembered network drives through the real provider: the drive table and a
// test fstab in a temporary folder, tmpfs mounts standing in for shares, mount(8) doing the work.
#include "support/drives/reconnect.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "support/platform/drive_table.h"
#include "support/platform/platform.h"
#include "tests/testing/fstab_drives.h"
#include "tests/testing/mount_table.h"

namespace {

using support::ReconnectAllNetworkDrives;
using support::ReconnectNetworkDrive;
using testing_support::FstabDrives;
using testing_support::IsMountPoint;

class ReconnectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string whyNot;
    if (!drives_.CanMount(&whyNot)) GTEST_SKIP() << whyNot;
    drives_.Apply();
    support::platform::ReloadDriveTable();
  }

  // The drive table was extended after the last reload.
  void Reload() { support::platform::ReloadDriveTable(); }

  // What `action` writes on standard output, captured in a file of the temporary folder.
  std::string CaptureOutput(const std::function<void()>& action) {
    std::string file = drives_.Path("stdout.txt");
    std::fflush(stdout);
    int saved = ::dup(1);
    std::FILE* capture = std::fopen(file.c_str(), "wb");
    ::dup2(::fileno(capture), 1);
    action();
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    std::fclose(capture);
    return testing_support::ReadWholeFile(file);
  }

  FstabDrives drives_;
};

TEST_F(ReconnectTest, NullLetterAsksNothing) {
  EXPECT_EQ(ReconnectNetworkDrive('\0'), support::ReconnectNoLetter);
}

TEST_F(ReconnectTest, LettersThatAreNoRememberedNetworkDriveFail) {
  drives_.AddFixed('T');
  drives_.AddUnmountable('U');  // remembered, but the connect cannot succeed
  Reload();
  struct Case {
    char letter;
    const char* what;
  };
  const Case cases[] = {
      {'T', "a local fixed drive"},
      {'Q', "a letter with nothing mapped"},
      {'U', "a remembered drive whose connect fails"},
      {'1', "a character that is no letter"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReconnectNetworkDrive(c.letter), support::ReconnectFailed) << c.what;
  }
}

TEST_F(ReconnectTest, RememberedDriveIsConnectedThenReportedOpen) {
  std::string mountPoint = drives_.AddMountable('N');
  Reload();
  ASSERT_FALSE(IsMountPoint(mountPoint));

  EXPECT_EQ(ReconnectNetworkDrive('N'), support::ReconnectOpened);
  EXPECT_TRUE(IsMountPoint(mountPoint));
  EXPECT_EQ(support::platform::GetDriveTypeA("N:"), support::platform::DriveRemote);

  EXPECT_EQ(ReconnectNetworkDrive('N'), support::ReconnectAlreadyOpen);
  EXPECT_TRUE(IsMountPoint(mountPoint));
}

// The remembered remote name travels through a 300-character buffer: 299 characters and the
// terminator fit, one more makes the query fail.
TEST_F(ReconnectTest, RemoteNameMustFitTheQueryBuffer) {
  struct Case {
    char letter;
    std::size_t length;
    int expected;
  };
  const Case cases[] = {{'L', 299, support::ReconnectOpened}, {'M', 300, support::ReconnectFailed}};
  for (const Case& c : cases) {
    std::string remoteName = "\\\\server\\" + std::string(c.length - 9, 'r');
    ASSERT_EQ(remoteName.size(), c.length);
    std::string mountPoint = drives_.AddMountable(c.letter, remoteName);
    Reload();
    EXPECT_EQ(ReconnectNetworkDrive(c.letter), c.expected) << c.length;
    EXPECT_EQ(IsMountPoint(mountPoint), c.expected == support::ReconnectOpened) << c.length;
  }
}

// The walk tells a connected network drive by its drive type alone. P: is mounted, but its
// remembered remote name does not fit the provider's answer, so asking the provider would fail.
TEST_F(ReconnectTest, WalkReportsAConnectedDriveWithoutAskingTheProvider) {
  std::string remoteName = "\\\\server\\" + std::string(291, 'r');
  ASSERT_EQ(remoteName.size(), 300u);
  std::string mountPoint = drives_.AddMountable('P', remoteName);
  Reload();
  ASSERT_TRUE(drives_.MountByHand(mountPoint));
  ASSERT_EQ(support::platform::GetDriveTypeA("P:"), support::platform::DriveRemote);
  EXPECT_EQ(ReconnectNetworkDrive('P'), support::ReconnectFailed);
  EXPECT_EQ(CaptureOutput([] { ReconnectAllNetworkDrives(true); }),
            "... Netzlaufwerk P ist bereits geoeffnet\n");
}

// The walk covers D to Z: a drive it connects, one already connected, a local drive, a
// remembered drive that cannot connect and one on B: that the walk must never touch.
class ReconnectAllTest : public ReconnectTest {
 protected:
  void SetUp() override {
    ReconnectTest::SetUp();
    if (IsSkipped()) return;
    onB_ = drives_.AddMountable('B');
    onE_ = drives_.AddMountable('E');
    onF_ = drives_.AddMountable('F');
    drives_.AddFixed('H');
    drives_.AddUnmountable('K');
    onW_ = drives_.AddMountable('W');
    Reload();
    ASSERT_TRUE(drives_.MountByHand(onF_));
  }

  std::string onB_, onE_, onF_, onW_;
};

TEST_F(ReconnectAllTest, VerboseWalkReportsEachNetworkDriveInLetterOrder) {
  std::string first = CaptureOutput([] { EXPECT_EQ(ReconnectAllNetworkDrives(true), 0); });
  EXPECT_EQ(first,
            "... Netzlaufwerk E geoeffnet\n"
            "... Netzlaufwerk F ist bereits geoeffnet\n"
            "... Netzlaufwerk W geoeffnet\n");
  EXPECT_TRUE(IsMountPoint(onE_));
  EXPECT_TRUE(IsMountPoint(onW_));
  EXPECT_FALSE(IsMountPoint(onB_)) << "A to C are never examined";

  std::string second = CaptureOutput([] { ReconnectAllNetworkDrives(true); });
  EXPECT_EQ(second,
            "... Netzlaufwerk E ist bereits geoeffnet\n"
            "... Netzlaufwerk F ist bereits geoeffnet\n"
            "... Netzlaufwerk W ist bereits geoeffnet\n");
}

TEST_F(ReconnectAllTest, QuietWalkConnectsWithoutPrinting) {
  std::string output = CaptureOutput([] { EXPECT_EQ(ReconnectAllNetworkDrives(false), 0); });
  EXPECT_EQ(output, "");
  EXPECT_TRUE(IsMountPoint(onE_));
  EXPECT_TRUE(IsMountPoint(onW_));
  EXPECT_FALSE(IsMountPoint(onB_));
}

}  // namespace
