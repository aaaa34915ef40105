// Linux only: sshfs shares.
// End to end on a real network share: a private sshd on loopback exports a folder, a test fstab
// mounts it with sshfs, and the drive table remembers it as G: (\\127.0.0.1\share). The real
// brelvant program and the real library reconnect it. Skipped, with the reason, where the
// machine cannot run FUSE, sshd or sshfs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/drives/reconnect.h"
#include "support/platform/drive_table.h"
#include "support/platform/platform.h"
#include "tests/testing/child_process.h"
#include "tests/testing/sshfs_share.h"

#if __has_include("support/foundation/file_access.h")
#include "support/foundation/file_access.h"
#define HAVE_FILE_ACCESS 1
#endif

namespace {

using testing_support::ChildProcess;
using testing_support::SshfsShare;

constexpr int Watchdog = 120;

const char* const OpenedG = "... Netzlaufwerk G geoeffnet\n";
const char* const AlreadyOpenG = "... Netzlaufwerk G ist bereits geoeffnet\n";

class NetworkShareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string whyNot;
    if (!share_.Start(&whyNot)) GTEST_SKIP() << whyNot;
  }

  void TearDown() override {
    if (HasFailure()) std::printf("sshd log:\n%s\n", share_.ServerLog().c_str());
  }

  void Start(ChildProcess& child, const std::vector<std::string>& args) {
    std::vector<std::string> command = {BRELVANT_BINARY};
    command.insert(command.end(), args.begin(), args.end());
    testing_support::EnvironmentOverrides environment = share_.Environment();
    // The provider's bound on a connect that does not finish.
    environment.emplace_back("BRELVANT_MOUNT_TIMEOUT", "10");
    ASSERT_TRUE(child.Start(command, environment, share_.Path("brelvant.out"), true));
  }

  // Runs brelvant with its input held open and nothing written: it must end by itself. What
  // it wrote on standard error goes to *errors.
  std::string RunWithoutWait(const std::vector<std::string>& args, std::string* errors) {
    ChildProcess child;
    Start(child, args);
    EXPECT_TRUE(child.WaitForExit(Watchdog)) << "did not end by itself";
    EXPECT_EQ(child.ExitCode(), 0);
    *errors = child.ErrorOutput();
    return child.Output();
  }

  // The same for a run that goes well: nothing on standard error.
  std::string RunWithoutWait(const std::vector<std::string>& args) {
    std::string errors;
    std::string output = RunWithoutWait(args, &errors);
    EXPECT_EQ(errors, "") << args[0];
    return output;
  }

  // A failed connect of G: prints nothing on standard output and one line with its reason on
  // standard error; the share is not mounted afterwards.
  void ExpectFailureWithReason(const char* reasonPart) {
    std::string errors;
    EXPECT_EQ(RunWithoutWait({"G:", "/X"}, &errors), "");
    const std::string prefix = "brelvant: G: " + share_.MountPoint() + " nicht verbunden: ";
    EXPECT_EQ(errors.rfind(prefix, 0), 0u) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_NE(errors.find(reasonPart, prefix.size()), std::string::npos) << errors;
    EXPECT_FALSE(share_.Mounted());
  }

  SshfsShare share_;
};

TEST_F(NetworkShareTest, ToolConnectsTheRememberedShareThenFindsItOpen) {
  struct Step {
    std::vector<std::string> args;
    const char* output;
  };
  const Step steps[] = {
      {{"G:", "/X"}, OpenedG},
      {{"g", "/X"}, AlreadyOpenG},
      {{"ALL", "/X"}, AlreadyOpenG},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(RunWithoutWait(step.args), step.output) << step.args[0];
    EXPECT_TRUE(share_.Mounted()) << step.args[0];
  }
  EXPECT_EQ(testing_support::ReadWholeFile(share_.MountPoint() + "/x.txt"), "share content\n");
}

TEST_F(NetworkShareTest, AllWaitsForOneKeyAndReportsTheShareBeforeIt) {
  ChildProcess child;
  Start(child, {"ALL"});
  ASSERT_TRUE(child.WaitUntilReadingInput(Watchdog)) << "no key wait";
  EXPECT_EQ(child.Output(), OpenedG);
  EXPECT_TRUE(share_.Mounted());
  ASSERT_TRUE(child.WriteInput("k"));
  ASSERT_TRUE(child.WaitForExit(Watchdog));
  EXPECT_EQ(child.ExitCode(), 0);
}

TEST_F(NetworkShareTest, AllWithXEndsWithoutKeyWait) {
  EXPECT_EQ(RunWithoutWait({"ALL", "/x"}), OpenedG);
  EXPECT_TRUE(share_.Mounted());
}

TEST_F(NetworkShareTest, RejectedFirstArgumentEndsAtOnceWithoutOutput) {
  for (const char* first : {"G:\\", "GG", "ALLX"}) {
    EXPECT_EQ(RunWithoutWait({first}), "") << first;
    EXPECT_FALSE(share_.Mounted()) << first;
  }
}

// With the server gone, or hanging without a word, the connect fails: no message on standard
// output, exit code 0, the reason on standard error, and the run ends within the provider's
// bound (the watchdog is far above it).
TEST_F(NetworkShareTest, UnreachableServerIsReportedWithMountsMessage) {
  share_.StopServer();
  ExpectFailureWithReason("Connection reset by peer");
}

TEST_F(NetworkShareTest, SilentServerIsReportedAsTimedOutWithinTheBound) {
  share_.FreezeServer();
  ExpectFailureWithReason("keine Verbindung innerhalb von 10 s (BRELVANT_MOUNT_TIMEOUT)");
}

// The server's host key is not known and must be: ssh refuses, and so does the mount.
TEST_F(NetworkShareTest, UnknownHostKeyIsReported) {
  std::string fstab = testing_support::ReadWholeFile(share_.Fstab());
  const std::string lenient = "StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null";
  ASSERT_NE(fstab.find(lenient), std::string::npos);
  std::ofstream(share_.Path("known_hosts")).flush();
  fstab.replace(fstab.find(lenient), lenient.size(),
                "StrictHostKeyChecking=yes,UserKnownHostsFile=" + share_.Path("known_hosts"));
  std::ofstream(share_.Fstab(), std::ios::trunc) << fstab;
  ExpectFailureWithReason("");
}

// The server refuses the logged-on user's key. The connect fails without asking for anything
// (standard input stays open and is never read), the reason on standard error, exit code 0; the
// library's primitive answers ReconnectFailed and prints nothing.
TEST_F(NetworkShareTest, RefusedCredentialsAreReportedWithoutAPrompt) {
  std::ofstream(share_.Path("authorized_keys"), std::ios::trunc).flush();
  ExpectFailureWithReason("");

  for (const auto& [name, value] : share_.Environment()) ::setenv(name.c_str(), value.c_str(), 1);
  ::setenv("BRELVANT_MOUNT_TIMEOUT", "10", 1);
  support::platform::ReloadDriveTable();
  EXPECT_EQ(support::ReconnectNetworkDrive('G'), support::ReconnectFailed);
  EXPECT_FALSE(share_.Mounted());
}

#ifdef HAVE_FILE_ACCESS
// The library's reconnection rule: the first existence test on the unmounted drive reconnects
// it and succeeds.
TEST_F(NetworkShareTest, FileAccessReconnectsAnUnmountedShare) {
  ASSERT_TRUE(share_.Mount());
  ASSERT_TRUE(share_.Unmount());
  for (const auto& [name, value] : share_.Environment()) ::setenv(name.c_str(), value.c_str(), 1);
  ::setenv("BRELVANT_MOUNT_TIMEOUT", "10", 1);
  support::platform::ReloadDriveTable();

  EXPECT_TRUE(support::FileExists("G:\\x.txt"));
  EXPECT_TRUE(share_.Mounted());
  EXPECT_TRUE(support::FileExists("g:\\X.TXT")) << "names are found without regard to case";
}
#endif

}  // namespace
