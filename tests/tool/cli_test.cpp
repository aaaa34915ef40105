// The brelvant program itself, run as a child process with standard input from a pipe that the
// test holds open: its output byte for byte, whether it waits for a key, and its exit code.
// Drive D: is a remembered network drive backed by a tmpfs entry of a test fstab, so that a
// reconnection really happens and its message can be seen.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/fstab_drives.h"
#include "tests/support/mount_table.h"

namespace {

using testing_support::ChildProcess;
using testing_support::FstabDrives;
using testing_support::IsMountPoint;

constexpr int Watchdog = 60;

const char* const UsageText =
    "\nBRELVANT.EXE V2.0, (c) brelvant developers\n"
    "\nProgrammaufruf : brelvant.exe <'ALL' oder Laufwerksbuchstabe> [Parameter (optional)]\n\n"
    "          'brelvant.exe' verbindet alle persistenten Netzwerklaufwerke\n"
    "          (im Arbeitsplatz sichtbar).\n"
    "\n"
    "          Im Falle eines einzelnen Laufwerksbuchstabens\n"
    "          wird nur das eine Netzwerklaufwerk verbunden.\n"
    "\n"
    "          [Parameter (optional)]\n"
    "          /X   ohne abschliessende Eingabeaufforderung.\n";

const char* const OpenedD = "... Netzlaufwerk D geoeffnet\n";
const char* const AlreadyOpenD = "... Netzlaufwerk D ist bereits geoeffnet\n";

class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string whyNot;
    if (!drives_.CanMount(&whyNot)) GTEST_SKIP() << whyNot;
    shareD_ = drives_.AddMountable('D');
  }

  // Starts brelvant with the arguments; its standard input is a pipe that stays open.
  void Start(ChildProcess& child, const std::vector<std::string>& args) {
    std::vector<std::string> command = {BRELVANT_BINARY};
    command.insert(command.end(), args.begin(), args.end());
    ASSERT_TRUE(child.Start(command, drives_.Environment(), drives_.Path("out.txt"), true));
  }

  // Runs brelvant to its end without writing anything to it: a run that waited for a key would
  // be ended by the watchdog and fail the first expectation.
  std::string RunWithoutWait(const std::vector<std::string>& args) {
    ChildProcess child;
    Start(child, args);
    EXPECT_TRUE(child.WaitForExit(Watchdog)) << "it waited for a key";
    EXPECT_EQ(child.ExitCode(), 0);
    return child.Output();
  }

  FstabDrives drives_;
  std::string shareD_;
};

TEST_F(CommandLineTest, WithoutArgumentsShowsUsageAndWaitsForOneKey) {
  ChildProcess child;
  Start(child, {});
  ASSERT_TRUE(child.WaitUntilReadingInput(Watchdog));
  EXPECT_EQ(child.Output(), UsageText) << "the text is out before the wait";
  ASSERT_TRUE(child.WriteInput("q"));
  ASSERT_TRUE(child.WaitForExit(Watchdog));
  EXPECT_EQ(child.ExitCode(), 0);
  EXPECT_EQ(child.Output(), UsageText);
}

TEST_F(CommandLineTest, EndOfInputEndsTheKeyWait) {
  ChildProcess child;
  Start(child, {"ALL"});
  ASSERT_TRUE(child.WaitUntilReadingInput(Watchdog));
  child.CloseInput();
  ASSERT_TRUE(child.WaitForExit(Watchdog));
  EXPECT_EQ(child.ExitCode(), 0);
}

// The first argument is examined on an upper-cased copy; the program's own argument stays as
// it was given (seen from outside through the kernel's record of the command line).
TEST_F(CommandLineTest, ArgumentsThemselvesAreNotUpperCased) {
  ChildProcess child;
  Start(child, {"all", "/y"});
  ASSERT_TRUE(child.WaitUntilReadingInput(Watchdog));
  std::ifstream cmdline("/proc/" + std::to_string(child.pid()) + "/cmdline", std::ios::binary);
  std::stringstream text;
  text << cmdline.rdbuf();
  EXPECT_EQ(text.str(), std::string(BRELVANT_BINARY) + '\0' + "all" + '\0' + "/y" + '\0');
  child.WriteInput("k");
  EXPECT_TRUE(child.WaitForExit(Watchdog));
}

// Standard output is a pipe whose reader has gone before the run starts: every write fails
// (a signal would end the program by default), yet the run ends as always, with exit code 0.
TEST_F(CommandLineTest, OutputToAClosedPipeStillEndsWithZero) {
  for (const auto& [name, value] : drives_.Environment()) ::setenv(name.c_str(), value.c_str(), 1);
  const std::vector<std::vector<std::string>> commandLines = {{}, {"ALL", "/X"}, {"d", "/X"}};
  for (const std::vector<std::string>& args : commandLines) {
    int output[2];
    ASSERT_EQ(0, ::pipe2(output, O_CLOEXEC));
    ::close(output[0]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    std::vector<std::string> command = {BRELVANT_BINARY};
    command.insert(command.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : command) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    ASSERT_EQ(0, ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ));
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(output[1]);
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(Watchdog);
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << " with "
                                   << args.size() << " arguments";
    EXPECT_EQ(0, WEXITSTATUS(status)) << args.size() << " arguments";
  }
  EXPECT_TRUE(IsMountPoint(shareD_)) << "the drive was connected all the same";
}

// ---- Rejected first arguments: silence, no wait, exit code 0, nothing connected -------------

class RejectedFirstArgumentTest : public CommandLineTest,
                                  public ::testing::WithParamInterface<const char*> {};

TEST_P(RejectedFirstArgumentTest, EndsAtOnceWithoutOutput) {
  EXPECT_EQ(RunWithoutWait({GetParam()}), "");
  EXPECT_FALSE(IsMountPoint(shareD_));
}

INSTANTIATE_TEST_SUITE_P(Table, RejectedFirstArgumentTest,
                         ::testing::Values("ALLX", "AL", "d:\\", "/X", "", "ALL ", "DD", " D",
                                           "d:x"));

// ---- Key wait and output per command line ---------------------------------------------------

struct FlowCase {
  std::vector<std::string> args;
  bool waits;
  const char* output;
};

void PrintTo(const FlowCase& c, std::ostream* os) {
  *os << "brelvant";
  for (const std::string& arg : c.args) *os << " \"" << arg << "\"";
}

class FlowTest : public CommandLineTest, public ::testing::WithParamInterface<FlowCase> {};

TEST_P(FlowTest, PrintsItsLinesAndWaitsOnlyWithoutX) {
  const FlowCase& c = GetParam();
  ChildProcess child;
  Start(child, c.args);
  if (c.waits) {
    ASSERT_TRUE(child.WaitUntilReadingInput(Watchdog)) << "no key wait";
    EXPECT_EQ(child.Output(), c.output) << "the lines are out before the wait";
    ASSERT_TRUE(child.WriteInput("k"));
  }
  ASSERT_TRUE(child.WaitForExit(Watchdog)) << "it waited for a key";
  EXPECT_EQ(child.ExitCode(), 0);
  EXPECT_EQ(child.Output(), c.output);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FlowTest,
    ::testing::Values(FlowCase{{"ALL"}, true, OpenedD},
                      FlowCase{{"all", "/x"}, false, OpenedD},
                      FlowCase{{"All", "/XYZ"}, false, OpenedD},
                      FlowCase{{"ALL", "/xanything"}, false, OpenedD},
                      FlowCase{{"ALL", "/"}, true, OpenedD},
                      FlowCase{{"ALL", "x"}, true, OpenedD},
                      FlowCase{{"ALL", "-X"}, true, OpenedD},
                      FlowCase{{"ALL", "/X", "extra"}, false, OpenedD},
                      FlowCase{{"d", "/X"}, false, OpenedD},
                      FlowCase{{"d:", "/x"}, false, OpenedD},
                      FlowCase{{"D:", "foo", "/X", "bar"}, false, OpenedD},
                      FlowCase{{"D"}, true, OpenedD},
                      FlowCase{{"1"}, true, ""},
                      FlowCase{{"Q:", "/X"}, false, ""}));

// A second run finds the drive connected.
TEST_F(CommandLineTest, SecondRunReportsTheDriveAlreadyOpen) {
  EXPECT_EQ(RunWithoutWait({"d:", "/X"}), OpenedD);
  EXPECT_TRUE(IsMountPoint(shareD_));
  EXPECT_EQ(RunWithoutWait({"d", "/X"}), AlreadyOpenD);
  EXPECT_EQ(RunWithoutWait({"ALL", "/X"}), AlreadyOpenD);
}

}  // namespace
