// Linux only: twenty sshfs shares of one sshd.
// A log-on storm: twenty drives on one loopback sshd with its stock MaxStartups (beyond ten
// unauthenticated connections it starts dropping new ones), and the tool started three times at
// once, as a desktop's autostart, a user unit and a login script might. Every drive must end
// connected or be reported not connected with its reason by the runs that tried it; no mount
// may be left that does not answer, no run may call a drive open that is not, and every run ends
// within the documented bound.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/testing/child_process.h"
#include "tests/testing/listed_state.h"
#include "tests/testing/mount_table.h"
#include "tests/testing/sshfs_share.h"

namespace {

using testing_support::ChildProcess;
using testing_support::ListedState;
using testing_support::MountCount;
using testing_support::SshfsShare;

using Clock = std::chrono::steady_clock;

constexpr int Timeout = 30;  // BRELVANT_MOUNT_TIMEOUT
constexpr auto RunBound = std::chrono::seconds(Timeout + 10);
constexpr int Runs = 3;
constexpr int Watchdog = 300;

class LogOnStormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string whyNot;
    if (!share_.Start(&whyNot)) GTEST_SKIP() << whyNot;
    AddDrives();
  }
  void TearDown() override {
    for (const auto& [letter, mountPoint] : drives_) {
      for (int layer = 0; layer < 4 && MountCount(mountPoint) > 0; ++layer) {
        testing_support::RunToEnd({"umount", "-l", mountPoint}, share_.Path("umount.log"), 30);
      }
    }
  }

  // Twenty letters, D: to W:, each on a mount point of its own with the share's fstab entry.
  void AddDrives() {
    std::string entry = testing_support::ReadWholeFile(share_.Fstab());
    entry = entry.substr(0, entry.find('\n'));
    const std::string shareMountPoint = share_.MountPoint();
    std::string fstab, table = "Z: fixed /\n";
    for (char letter = 'D'; letter <= 'W'; ++letter) {
      const std::string mountPoint = share_.Path(std::string("storm_") + letter);
      std::filesystem::create_directories(mountPoint);
      std::string line = entry;
      line.replace(line.find(" " + shareMountPoint + " "), shareMountPoint.size() + 2,
                   " " + mountPoint + " ");
      fstab += line + "\n";
      table +=
          std::string(1, letter) + ": network " + mountPoint + " \\\\127.0.0.1\\" + letter + "\n";
      drives_.emplace_back(letter, mountPoint);
    }
    std::ofstream(share_.Fstab(), std::ios::trunc) << fstab;
    std::ofstream(share_.DriveTable(), std::ios::trunc) << table;
  }

  testing_support::EnvironmentOverrides Environment() const {
    testing_support::EnvironmentOverrides environment = share_.Environment();
    environment.emplace_back("BRELVANT_MOUNT_TIMEOUT", std::to_string(Timeout));
    return environment;
  }

  SshfsShare share_;
  std::vector<std::pair<char, std::string>> drives_;
};

TEST_F(LogOnStormTest, EveryDriveEndsConnectedOrReportedAndNoneIsLeftDead) {
  std::vector<std::unique_ptr<ChildProcess>> runs;
  const auto start = Clock::now();
  for (int i = 0; i < Runs; ++i) {
    runs.push_back(std::make_unique<ChildProcess>());
    ASSERT_TRUE(runs.back()->Start({BRELVANT_BINARY, "ALL", "/X"}, Environment(),
                                   share_.Path("storm" + std::to_string(i) + ".out"), false));
  }
  std::vector<std::string> outputs, errors;
  for (auto& run : runs) {
    ASSERT_TRUE(run->WaitForExit(Watchdog)) << "a run did not end by itself";
    EXPECT_EQ(run->ExitCode(), 0);
    outputs.push_back(run->Output());
    errors.push_back(run->ErrorOutput());
  }
  const auto took = Clock::now() - start;
  EXPECT_LE(took, RunBound) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                            << " ms for the slowest run";

  ChildProcess lister;
  ASSERT_TRUE(
      lister.Start({BRELVANT_DRIVES_BINARY}, Environment(), share_.Path("list.out"), false));
  ASSERT_TRUE(lister.WaitForExit(Watchdog));
  const std::string listing = lister.Output();

  int connected = 0, reported = 0;
  for (const auto& [letter, mountPoint] : drives_) {
    const std::string state = ListedState(listing, letter);
    EXPECT_TRUE(state == "OK" || state == "Nicht verbunden") << letter << ": " << state;
    EXPECT_LE(MountCount(mountPoint), 1) << letter << " is mounted twice";
    const bool isConnected = state == "OK";
    connected += isConnected;
    for (int i = 0; i < Runs; ++i) {
      const std::string opened = std::string("... Netzlaufwerk ") + letter + " geoeffnet\n";
      const std::string open =
          std::string("... Netzlaufwerk ") + letter + " ist bereits geoeffnet\n";
      const std::string failed =
          std::string("brelvant: ") + letter + ": " + mountPoint + " nicht verbunden: ";
      const bool saysOpen = outputs[i].find(opened) != std::string::npos ||
                            outputs[i].find(open) != std::string::npos;
      const bool saysFailed = errors[i].find(failed) != std::string::npos;
      EXPECT_NE(saysOpen, saysFailed)
          << "run " << i << ", drive " << letter << ": one line, either connected or not\n"
          << outputs[i] << errors[i];
      if (saysOpen) {
        EXPECT_TRUE(isConnected) << "run " << i << " calls " << letter << " open";
      }
      reported += saysFailed;
    }
  }
  std::printf(
      "storm: %d of %zu drives connected, %d failures reported by %d runs in %lld ms\n", connected,
      drives_.size(), reported, Runs,
      static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  for (int i = 0; i < Runs; ++i) {
    if (!errors[i].empty()) std::printf("run %d, standard error:\n%s", i, errors[i].c_str());
  }
}

}  // namespace
