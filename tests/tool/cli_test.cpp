// The brelvant program itself, run as a child process with standard input from a pipe that the
// test holds open: its output byte for byte, whether it waits for a key, and its exit code.
// On Linux drive D: is a remembered network drive backed by a tmpfs entry of a test fstab, so
// that a reconnection really happens and its message can be seen. On Windows no test can make a
// remembered network drive (it needs a server share), so the cases that connect D: skip there;
// and since nothing outside a process shows it sitting in its key wait, the key is written at
// once there and the wait is seen only in that the run ends.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/testing/child_process.h"
#include "tests/testing/wine.h"

#ifdef _WIN32
#include <windows.h>

#include "tests/testing/temp_dir.h"
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/testing/fstab_drives.h"
#include "tests/testing/mount_table.h"
#endif

namespace {

using testing_support::ChildProcess;
using testing_support::EnvironmentOverrides;

constexpr int Watchdog = 60;
constexpr char kNoNetworkDriveOnWindows[] =
    "a remembered network drive needs a server share, which a test cannot make on Windows";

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

// The program's standard output is in text mode: on Windows each line ends in CR LF.
std::string AsWritten(const std::string& text) {
#ifdef _WIN32
  std::string lines;
  for (char c : text) {
    if (c == '\n') lines += '\r';
    lines += c;
  }
  return lines;
#else
  return text;
#endif
}

class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef _WIN32
    std::string whyNot;
    if (!drives_.CanMount(&whyNot)) GTEST_SKIP() << whyNot;
    shareD_ = drives_.AddMountable('D');
#endif
  }

  // Starts brelvant with the arguments; its standard input is a pipe that stays open.
  void Start(ChildProcess& child, const std::vector<std::string>& args) {
    std::vector<std::string> command = {BRELVANT_BINARY};
    command.insert(command.end(), args.begin(), args.end());
    ASSERT_TRUE(child.Start(command, Environment(), OutputPath(), true));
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

  // Whether drive D: was connected: its tmpfs mounted. Windows tests never connect it.
  bool DriveDConnected() const {
#ifdef _WIN32
    return false;
#else
    return testing_support::IsMountPoint(shareD_);
#endif
  }

#ifdef _WIN32
  EnvironmentOverrides Environment() const { return {}; }
  std::string OutputPath() const { return folder_.str() + "\\out.txt"; }

  testing_support::TempDir folder_;
#else
  EnvironmentOverrides Environment() const { return drives_.Environment(); }
  std::string OutputPath() const { return drives_.Path("out.txt"); }

  testing_support::FstabDrives drives_;
  std::string shareD_;
#endif
};

TEST_F(CommandLineTest, WithoutArgumentsShowsUsageAndWaitsForOneKey) {
  ChildProcess child;
  Start(child, {});
#ifndef _WIN32
  ASSERT_TRUE(child.WaitUntilReadingInput(Watchdog));
  EXPECT_EQ(child.Output(), UsageText) << "the text is out before the wait";
#endif
  ASSERT_TRUE(child.WriteInput("q"));
  ASSERT_TRUE(child.WaitForExit(Watchdog));
  EXPECT_EQ(child.ExitCode(), 0);
  EXPECT_EQ(child.Output(), AsWritten(UsageText));
}

TEST_F(CommandLineTest, EndOfInputEndsTheKeyWait) {
  ChildProcess child;
  Start(child, {"ALL"});
#ifndef _WIN32
  ASSERT_TRUE(child.WaitUntilReadingInput(Watchdog));
#endif
  child.CloseInput();
  ASSERT_TRUE(child.WaitForExit(Watchdog));
  EXPECT_EQ(child.ExitCode(), 0);
}

// The first argument is examined on an upper-cased copy; the program's own argument stays as
// it was given (seen from outside through the kernel's record of the command line).
TEST_F(CommandLineTest, ArgumentsThemselvesAreNotUpperCased) {
#ifdef _WIN32
  SKIP_ON_WINDOWS("the command line is seen from outside through Linux's /proc");
#else
  ChildProcess child;
  Start(child, {"all", "/y"});
  ASSERT_TRUE(child.WaitUntilReadingInput(Watchdog));
  std::ifstream cmdline("/proc/" + std::to_string(child.pid()) + "/cmdline", std::ios::binary);
  std::stringstream text;
  text << cmdline.rdbuf();
  EXPECT_EQ(text.str(), std::string(BRELVANT_BINARY) + '\0' + "all" + '\0' + "/y" + '\0');
  child.WriteInput("k");
  EXPECT_TRUE(child.WaitForExit(Watchdog));
#endif
}

// Starts brelvant with standard input from nowhere and standard output a pipe whose reader has
// gone; whether it ended on its own (not by a signal or the watchdog) and with what code.
struct ClosedPipeRun {
  bool endedOnItsOwn = false;
  int exitCode = -1;
};

#ifdef _WIN32
ClosedPipeRun RunIntoAClosedPipe(const std::vector<std::string>& args) {
  ClosedPipeRun run;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE reader = nullptr;
  HANDLE writer = nullptr;
  if (!::CreatePipe(&reader, &writer, &inherit, 0)) return run;
  ::CloseHandle(reader);
  std::string commandLine = testing_support::QuotedArgument(BRELVANT_BINARY);
  for (const std::string& arg : args) commandLine += " " + testing_support::QuotedArgument(arg);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = writer;
  startup.hStdError = writer;
  PROCESS_INFORMATION process{};
  const bool started = ::CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &startup, &process);
  ::CloseHandle(writer);
  if (!started) return run;
  ::CloseHandle(process.hThread);
  if (::WaitForSingleObject(process.hProcess, Watchdog * 1000) == WAIT_OBJECT_0) {
    DWORD code = 0;
    ::GetExitCodeProcess(process.hProcess, &code);
    run.endedOnItsOwn = true;
    run.exitCode = static_cast<int>(code);
  } else {
    ::TerminateProcess(process.hProcess, 1);
    ::WaitForSingleObject(process.hProcess, INFINITE);
  }
  ::CloseHandle(process.hProcess);
  return run;
}
#else
ClosedPipeRun RunIntoAClosedPipe(const std::vector<std::string>& args) {
  ClosedPipeRun run;
  int output[2];
  if (::pipe2(output, O_CLOEXEC) != 0) return run;
  ::close(output[0]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);  // a signal would end the program by default
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  std::vector<std::string> command = {BRELVANT_BINARY};
  command.insert(command.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : command) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int failed = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(output[1]);
  if (failed != 0) return run;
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
  run.endedOnItsOwn = WIFEXITED(status);
  run.exitCode = run.endedOnItsOwn ? WEXITSTATUS(status) : -1;
  return run;
}
#endif

// Standard output is a pipe whose reader has gone before the run starts: every write fails,
// yet the run ends as always, with exit code 0.
TEST_F(CommandLineTest, OutputToAClosedPipeStillEndsWithZero) {
#ifndef _WIN32
  drives_.Apply();  // the runs inherit this process's environment
#endif
  const std::vector<std::vector<std::string>> commandLines = {{}, {"ALL", "/X"}, {"d", "/X"}};
  for (const std::vector<std::string>& args : commandLines) {
    const ClosedPipeRun run = RunIntoAClosedPipe(args);
    ASSERT_TRUE(run.endedOnItsOwn)
        << "ended by a signal or the watchdog with " << args.size() << " arguments";
    EXPECT_EQ(0, run.exitCode) << args.size() << " arguments";
  }
#ifndef _WIN32
  EXPECT_TRUE(DriveDConnected()) << "the drive was connected all the same";
#endif
}

// ---- Rejected first arguments: silence, no wait, exit code 0, nothing connected -------------

class RejectedFirstArgumentTest : public CommandLineTest,
                                  public ::testing::WithParamInterface<const char*> {};

TEST_P(RejectedFirstArgumentTest, EndsAtOnceWithoutOutput) {
  EXPECT_EQ(RunWithoutWait({GetParam()}), "");
  EXPECT_FALSE(DriveDConnected());
}

INSTANTIATE_TEST_SUITE_P(Table, RejectedFirstArgumentTest,
                         ::testing::Values("ALLX", "AL", "d:\\", "/X", "", "ALL ", "DD", " D",
                                           "d:x"));

// ---- Key wait and output per command line ---------------------------------------------------

struct FlowCase {
  std::vector<std::string> args;
  bool waits;
  const char* output;  // every case that prints connects D:
};

void PrintTo(const FlowCase& c, std::ostream* os) {
  *os << "brelvant";
  for (const std::string& arg : c.args) *os << " \"" << arg << "\"";
}

class FlowTest : public CommandLineTest, public ::testing::WithParamInterface<FlowCase> {};

TEST_P(FlowTest, PrintsItsLinesAndWaitsOnlyWithoutX) {
  const FlowCase& c = GetParam();
#ifdef _WIN32
  if (*c.output != '\0') SKIP_ON_WINDOWS(kNoNetworkDriveOnWindows);
#endif
  ChildProcess child;
  Start(child, c.args);
  if (c.waits) {
#ifndef _WIN32
    ASSERT_TRUE(child.WaitUntilReadingInput(Watchdog)) << "no key wait";
    EXPECT_EQ(child.Output(), c.output) << "the lines are out before the wait";
#endif
    ASSERT_TRUE(child.WriteInput("k"));
  }
  ASSERT_TRUE(child.WaitForExit(Watchdog)) << "it waited for a key";
  EXPECT_EQ(child.ExitCode(), 0);
  EXPECT_EQ(child.Output(), AsWritten(c.output));
}

INSTANTIATE_TEST_SUITE_P(
    Table, FlowTest,
    ::testing::Values(
        FlowCase{{"ALL"}, true, OpenedD}, FlowCase{{"all", "/x"}, false, OpenedD},
        FlowCase{{"All", "/XYZ"}, false, OpenedD}, FlowCase{{"ALL", "/xanything"}, false, OpenedD},
        FlowCase{{"ALL", "/"}, true, OpenedD}, FlowCase{{"ALL", "x"}, true, OpenedD},
        FlowCase{{"ALL", "-X"}, true, OpenedD}, FlowCase{{"ALL", "/X", "extra"}, false, OpenedD},
        FlowCase{{"d", "/X"}, false, OpenedD}, FlowCase{{"d:", "/x"}, false, OpenedD},
        FlowCase{{"D:", "foo", "/X", "bar"}, false, OpenedD}, FlowCase{{"D"}, true, OpenedD},
        FlowCase{{"1"}, true, ""}, FlowCase{{"Q:", "/X"}, false, ""}));

// A second run finds the drive connected.
TEST_F(CommandLineTest, SecondRunReportsTheDriveAlreadyOpen) {
#ifdef _WIN32
  SKIP_ON_WINDOWS(kNoNetworkDriveOnWindows);
#endif
  EXPECT_EQ(RunWithoutWait({"d:", "/X"}), OpenedD);
  EXPECT_TRUE(DriveDConnected());
  EXPECT_EQ(RunWithoutWait({"d", "/X"}), AlreadyOpenD);
  EXPECT_EQ(RunWithoutWait({"ALL", "/X"}), AlreadyOpenD);
}

}  // namespace
