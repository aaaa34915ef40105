// Linux only: sshfs, mount(8), runuser and a pseudo-terminal.
// The tool on drives that do not connect: a server that takes the connection and never speaks, a
// file system left dead on its mount point, an fstab or a drive table that is wrong. Each drive
// that stays unconnected gets one line with its reason on standard error; standard output and
// the exit code stay as they are; nothing is left mounted and nothing dead is reported as open.
// Run as root and, where it matters, as the unprivileged user nobody.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/testing/child_process.h"
#include "tests/testing/listed_state.h"
#include "tests/testing/mount_table.h"
#include "tests/testing/silent_server.h"
#include "tests/testing/sshfs_share.h"
#include "tests/testing/temp_dir.h"
#include "tests/testing/unprivileged_fuse.h"

namespace {

using testing_support::ChildProcess;
using testing_support::EnvironmentOverrides;
using testing_support::ListedState;
using testing_support::MountCount;
using testing_support::ReadWholeFile;
using testing_support::SilentServer;
using testing_support::SshfsShare;
using testing_support::TempDir;

using Clock = std::chrono::steady_clock;

constexpr int Watchdog = 120;
constexpr int Timeout = 2;  // BRELVANT_MOUNT_TIMEOUT of these tests
// The documented bound of a whole run while drives hang: the time-out and ten seconds.
constexpr auto RunBound = std::chrono::seconds(Timeout + 10);

struct ProgramRun {
  int exitCode = -1;
  std::string output;
  std::string errors;
  Clock::duration took{};
};

ProgramRun RunProgram(const std::vector<std::string>& command,
                      const EnvironmentOverrides& environment, const std::string& outputFile) {
  ChildProcess child;
  ProgramRun run;
  const auto start = Clock::now();
  if (!child.Start(command, environment, outputFile, false)) return run;
  EXPECT_TRUE(child.WaitForExit(Watchdog)) << command[0] << " did not end by itself";
  run.took = Clock::now() - start;
  run.exitCode = child.ExitCode();
  run.output = child.Output();
  run.errors = child.ErrorOutput();
  return run;
}

std::string FailureLine(char letter, const std::string& mountPoint, const std::string& cause) {
  return std::string("brelvant: ") + letter + ": " + mountPoint + " nicht verbunden: " + cause +
         "\n";
}

std::string TimeoutCause() {
  return "keine Verbindung innerhalb von " + std::to_string(Timeout) +
         " s (BRELVANT_MOUNT_TIMEOUT)";
}

// A folder of drives for one test: drive table, fstab, mount points, all readable by nobody.
class DriveFolder {
 public:
  DriveFolder() {
    ::chmod(temp_.str().c_str(), 0755);
    Save();
  }

  std::string MountPoint(char letter) {
    const std::string path = temp_.str() + "/mnt_" + letter;
    std::filesystem::create_directories(path);
    ::chown(path.c_str(), owner_, static_cast<gid_t>(-1));
    return path;
  }

  // An sshfs entry for a server on the port that never answers; no key is ever needed.
  std::string AddSilentSshfs(char letter, int port) {
    const std::string mountPoint = MountPoint(letter);
    fstab_ += "root@127.0.0.1:/ " + mountPoint +
              " fuse.sshfs noauto,user,port=" + std::to_string(port) +
              ",BatchMode=yes,StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null 0 0\n";
    AddTableLine(letter, mountPoint);
    return mountPoint;
  }

  // A FUSE entry whose file system program is a script (mount.fuse's "program#source" form).
  std::string AddScript(char letter, const std::string& body) {
    const std::string mountPoint = MountPoint(letter);
    const std::string script = temp_.str() + "/fs_" + letter;
    std::ofstream(script) << "#!/bin/sh\n" << body;
    ::chmod(script.c_str(), 0755);
    fstab_ += script + "#x " + mountPoint + " fuse noauto,user 0 0\n";
    AddTableLine(letter, mountPoint);
    return mountPoint;
  }

  void AddFstabLine(const std::string& line) {
    fstab_ += line + "\n";
    Save();
  }
  void AddTableLine(char letter, const std::string& mountPoint) {
    table_ += std::string(1, letter) + ": network " + mountPoint + " \\\\srv\\" + letter + "\n";
    Save();
  }
  void OwnedBy(uid_t owner) { owner_ = owner; }

  EnvironmentOverrides Environment(int timeout = Timeout) const {
    return {{"BRELVANT_DRIVES", temp_.str() + "/drives"},
            {"BRELVANT_FSTAB", temp_.str() + "/fstab"},
            {"BRELVANT_MOUNT_TIMEOUT", std::to_string(timeout)},
            {"XDG_CONFIG_HOME", temp_.str()},
            {"HOME", temp_.str()}};
  }
  std::string Path(const std::string& name) const { return temp_.str() + "/" + name; }
  const TempDir& temp() const { return temp_; }

 private:
  void Save() const {
    std::ofstream(temp_.str() + "/drives", std::ios::trunc) << "Z: fixed /\n" << table_;
    std::ofstream(temp_.str() + "/fstab", std::ios::trunc) << fstab_;
  }

  TempDir temp_;
  std::string table_, fstab_;
  uid_t owner_ = 0;
};

bool SshfsInstalled() {
  return !testing_support::FindProgram({"sshfs"}).empty() && ::access("/dev/fuse", F_OK) == 0;
}

// ---- The server that never answers ---------------------------------------------------------

// How the hanging connect is made: sshfs itself, or a file system program that leaves sshfs
// running in a session of its own (out of reach of the time-out's signals) with its mount on
// the mount point, so that only taking the mount away can leave the drive clean.
struct HangCase {
  const char* name;
  bool escapes;
};
const HangCase HangCases[] = {{"sshfs", false}, {"an sshfs that escapes the time-out", true}};

class SilentServerTest : public ::testing::TestWithParam<bool> {  // true: as nobody
 protected:
  void SetUp() override {
    if (!SshfsInstalled()) GTEST_SKIP() << "sshfs or FUSE is not available";
    ASSERT_GT(server_.Port(), 0);
    if (GetParam()) {
      std::string whyNot;
      if (!testing_support::LetNobodyUseFuse(drives_.temp(), &whyNot)) GTEST_SKIP() << whyNot;
      drives_.OwnedBy(65534);
    }
  }

  std::vector<std::string> Command(const std::vector<std::string>& command, int timeout) {
    if (!GetParam()) return command;
    return testing_support::AsNobody(command, drives_.Environment(timeout));
  }
  ProgramRun Brelvant(const std::vector<std::string>& args, int timeout = Timeout) {
    std::vector<std::string> command = {BRELVANT_BINARY};
    command.insert(command.end(), args.begin(), args.end());
    return RunProgram(Command(command, timeout), drives_.Environment(timeout),
                      drives_.Path("brelvant.out"));
  }
  std::string Listing() {
    return RunProgram(Command({BRELVANT_DRIVES_BINARY}, Timeout), drives_.Environment(),
                      drives_.Path("listing.out"))
        .output;
  }

  std::string AddHangingDrive(char letter, bool escapes) {
    if (!escapes) return drives_.AddSilentSshfs(letter, server_.Port());
    return drives_.AddScript(
        letter,
        "setsid sshfs -f \"root@127.0.0.1:/\" \"$2\" -o port=" + std::to_string(server_.Port()) +
            ",BatchMode=yes,StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null "
            "</dev/null >/dev/null 2>&1 &\nexec sleep 600\n");
  }

  DriveFolder drives_;
  SilentServer server_;
};

TEST_P(SilentServerTest, GivenUpMountLeavesNothingAndIsNeverReportedOpen) {
  for (const HangCase& hang : HangCases) {
    const char letter = hang.escapes ? 'H' : 'G';
    const std::string mountPoint = AddHangingDrive(letter, hang.escapes);
    const ProgramRun run = Brelvant({std::string(1, letter) + ":", "/X"});
    EXPECT_EQ(run.exitCode, 0) << hang.name;
    EXPECT_EQ(run.output, "") << hang.name;
    EXPECT_EQ(run.errors, FailureLine(letter, mountPoint, TimeoutCause())) << hang.name;
    EXPECT_EQ(MountCount(mountPoint), 0) << hang.name << ": a dead mount was left behind";
    EXPECT_EQ(ListedState(Listing(), letter), "Nicht verbunden") << hang.name;
    // Asked again, the drive is tried again, not "already open".
    EXPECT_EQ(Brelvant({"ALL", "/X"}).output, "") << hang.name;
    EXPECT_EQ(MountCount(mountPoint), 0) << hang.name;
  }
}

// While a connect hangs, its mount may already sit on the mount point: it is not listed OK, and
// a second run does not call the drive open.
TEST_P(SilentServerTest, HangingMountIsNotConnectedWhileItHangs) {
  const std::string mountPoint = AddHangingDrive('G', true);
  ChildProcess first;
  ASSERT_TRUE(first.Start(Command({BRELVANT_BINARY, "G:", "/X"}, 8), drives_.Environment(8),
                          drives_.Path("first.out"), false));
  for (int i = 0; i < 500 && MountCount(mountPoint) == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (MountCount(mountPoint) == 0) GTEST_SKIP() << "this sshfs does not mount before it connects";
  EXPECT_EQ(ListedState(Listing(), 'G'), "Keine Antwort");
  const ProgramRun second = Brelvant({"ALL", "/X"});
  EXPECT_EQ(second.output, "");
  EXPECT_NE(second.errors.find("brelvant: G: " + mountPoint + " nicht verbunden: "),
            std::string::npos)
      << second.errors;
  ASSERT_TRUE(first.WaitForExit(Watchdog));
  EXPECT_EQ(first.Output(), "");
  EXPECT_EQ(MountCount(mountPoint), 0);
}

// Three drives that hang share one bound: the run ends within the time-out and ten seconds, each
// with its line.
TEST_P(SilentServerTest, ThreeHangingDrivesEndWithinOneBound) {
  std::string expected;
  for (char letter : {'G', 'H', 'K'}) {
    const std::string mountPoint = AddHangingDrive(letter, letter == 'H');
    expected += FailureLine(letter, mountPoint, TimeoutCause());
  }
  const ProgramRun run = Brelvant({"ALL", "/X"});
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.errors, expected);
  EXPECT_LE(run.took, RunBound)
      << std::chrono::duration_cast<std::chrono::milliseconds>(run.took).count() << " ms";
  for (char letter : {'G', 'H', 'K'}) {
    EXPECT_EQ(MountCount(drives_.MountPoint(letter)), 0) << letter;
  }
}

INSTANTIATE_TEST_SUITE_P(AsRootAndAsNobody, SilentServerTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("Nobody") : std::string("Root");
                         });

// ---- Feedback on a terminal ------------------------------------------------------------------

// Runs the tool with standard error on a pseudo-terminal; what the terminal received.
std::string RunWithTerminalError(const std::vector<std::string>& args,
                                 const EnvironmentOverrides& environment) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return "no terminal";
  const std::string slaveName = ::ptsname(master);
  const pid_t child = ::fork();
  if (child == 0) {
    ::setsid();
    const int slave = ::open(slaveName.c_str(), O_RDWR);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(slave, 2);
    for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv = {const_cast<char*>(BRELVANT_BINARY)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(BRELVANT_BINARY, argv.data());
    ::_exit(127);
  }
  std::string seen;
  const auto deadline = Clock::now() + std::chrono::seconds(Watchdog);
  while (Clock::now() < deadline) {
    pollfd ready{master, POLLIN, 0};
    if (::poll(&ready, 1, 50) > 0) {
      char buffer[512];
      const ssize_t got = ::read(master, buffer, sizeof buffer);
      if (got <= 0) break;  // the terminal's other side has closed: the tool has ended
      seen.append(buffer, static_cast<std::size_t>(got));
    } else if (::waitpid(child, nullptr, WNOHANG) == child) {
      break;
    }
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(master);
  return seen;
}

TEST(ConnectFeedback, OnATerminalAWaitingLineIsReplacedByTheResult) {
  DriveFolder drives;
  const std::string mountPoint = drives.AddScript('G', "exec sleep 600\n");
  const std::string seen = RunWithTerminalError({"ALL", "/X"}, drives.Environment(3));
  const std::string notice = "G: wird verbunden \u2026";
  const std::size_t at = seen.find(notice);
  ASSERT_NE(at, std::string::npos) << seen;
  // The notice is taken away (carriage return, erase line) before the result takes its place.
  EXPECT_EQ(
      seen.substr(at + notice.size()),
      "\r\033[Kbrelvant: G: " + mountPoint +
          " nicht verbunden: keine Verbindung innerhalb von 3 s (BRELVANT_MOUNT_TIMEOUT)\r\n");
}

TEST(ConnectFeedback, WithoutATerminalThereIsNoWaitingLine) {
  DriveFolder drives;
  drives.AddScript('G', "exec sleep 600\n");
  const ProgramRun run =
      RunProgram({BRELVANT_BINARY, "G", "/X"}, drives.Environment(2), drives.Path("out"));
  EXPECT_EQ(run.errors.find("wird verbunden"), std::string::npos) << run.errors;
}

// ---- A reason for every failure ----------------------------------------------------------------

// In fstab and expected texts "@" stands for the drive's mount point.
struct ReasonCase {
  const char* name;
  const char* fstab;       // "" = no entry
  const char* scriptBody;  // a file system program instead of an fstab line, or nullptr
  bool removeMountPoint;
  const char* cause;          // the whole cause, or where `causePart` is set, ""
  const char* causePart;      // a part the cause must hold
  const char* causeMustLack;  // a part it must not hold
};

const ReasonCase ReasonCases[] = {
    {"no fstab entry", "", nullptr, false, "kein Eintrag in #", nullptr, nullptr},
    {"mount point missing", "tmpfs @ tmpfs noauto,user 0 0", nullptr, true, "Einhaengepunkt fehlt",
     nullptr, nullptr},
    {"mount's own message", "brelvant-test @ brelventnosuchfs noauto 0 0", nullptr, false, "",
     "unknown filesystem type 'brelventnosuchfs'", nullptr},
    {"the helper's last line, without the password", nullptr,
     "echo 'connecting' >&2\necho 'mount error(13): Permission denied, options "
     "rw,username=anna,password=geheim,domain=x' >&2\necho >&2\n"
     "echo 'Refer to the mount.cifs(8) manual page' >&2\nexit 32\n",
     false, "", "Permission denied, options rw,username=anna,password=***,domain=x", "geheim"},
    {"a helper that says nothing", nullptr, "exit 3\n", false, "", "Status", nullptr},
};

std::string Expand(std::string text, const std::string& mountPoint, const std::string& fstab) {
  for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + 1)) {
    text.replace(at, 1, mountPoint);
  }
  for (std::size_t at = text.find('#'); at != std::string::npos; at = text.find('#', at + 1)) {
    text.replace(at, 1, fstab);
  }
  return text;
}

TEST(FailureReasons, EachFailedDriveGetsOneLineWithItsReasonAndStdoutStaysEmpty) {
  for (const ReasonCase& reason : ReasonCases) {
    DriveFolder drives;
    std::string mountPoint;
    if (reason.scriptBody) {
      mountPoint = drives.AddScript('G', reason.scriptBody);
    } else {
      mountPoint = drives.MountPoint('G');
      drives.AddTableLine('G', mountPoint);
      if (*reason.fstab) drives.AddFstabLine(Expand(reason.fstab, mountPoint, ""));
    }
    if (reason.removeMountPoint) std::filesystem::remove(mountPoint);
    for (const char* first : {"ALL", "g:"}) {
      const ProgramRun run =
          RunProgram({BRELVANT_BINARY, first, "/X"}, drives.Environment(), drives.Path("out"));
      EXPECT_EQ(run.exitCode, 0) << reason.name;
      EXPECT_EQ(run.output, "") << reason.name;
      const std::string prefix = "brelvant: G: " + mountPoint + " nicht verbunden: ";
      ASSERT_EQ(run.errors.rfind(prefix, 0), 0u) << reason.name << ": " << run.errors;
      const std::string cause = run.errors.substr(prefix.size());
      EXPECT_EQ(std::count(cause.begin(), cause.end(), '\n'), 1) << reason.name << ": " << cause;
      if (*reason.cause) {
        EXPECT_EQ(cause, Expand(reason.cause, mountPoint, drives.Path("fstab")) + "\n")
            << reason.name;
      }
      if (reason.causePart) {
        EXPECT_NE(cause.find(reason.causePart), std::string::npos) << reason.name << ": " << cause;
      }
      if (reason.causeMustLack) {
        EXPECT_EQ(cause.find(reason.causeMustLack), std::string::npos) << reason.name;
      }
      EXPECT_EQ(MountCount(mountPoint), 0) << reason.name;
    }
  }
}

TEST(FailureReasons, NothingOnStandardErrorWhenEveryDriveConnects) {
  DriveFolder drives;
  const std::string mountPoint = drives.MountPoint('G');
  drives.AddTableLine('G', mountPoint);
  drives.AddFstabLine("tmpfs " + mountPoint + " tmpfs noauto,user,size=1m 0 0");
  const ProgramRun run =
      RunProgram({BRELVANT_BINARY, "ALL", "/X"}, drives.Environment(), drives.Path("out"));
  const bool mounted = MountCount(mountPoint) > 0;
  if (mounted) testing_support::RunToEnd({"umount", mountPoint}, drives.Path("umount.log"));
  if (!mounted && run.errors.find("permission") != std::string::npos) {
    GTEST_SKIP() << "this machine does not let the tests mount a tmpfs";
  }
  EXPECT_EQ(run.output, "... Netzlaufwerk G geoeffnet\n");
  EXPECT_EQ(run.errors, "");
}

// A mount that fails at once (a server that drops connections beyond its limit, as sshd does
// under a log-on storm) is tried once more while time remains; only a second failure is reported,
// with the second attempt's reason.
TEST(FailureReasons, AQuickFailureIsTriedOnceMore) {
  struct Case {
    const char* name;
    bool secondSucceeds;
  } cases[] = {{"the second attempt connects", true}, {"both attempts fail", false}};
  for (const Case& each : cases) {
    DriveFolder drives;
    const std::string marker = drives.Path("first-attempt");
    const std::string second =
        each.secondSucceeds ? "mount -t tmpfs -o size=1m brelvant-retry \"$2\"; exit $?\n"
                            : "echo 'second: Connection closed by remote host' >&2; exit 1\n";
    const std::string mountPoint = drives.AddScript(
        'G', "if [ -e '" + marker + "' ]; then\n" + second + "fi\ntouch '" + marker +
                 "'\necho 'first: Connection closed by remote host' >&2\nexit 1\n");
    const ProgramRun run =
        RunProgram({BRELVANT_BINARY, "ALL", "/X"}, drives.Environment(10), drives.Path("out"));
    const bool mounted = MountCount(mountPoint) > 0;
    if (mounted) testing_support::RunToEnd({"umount", mountPoint}, drives.Path("umount.log"));
    if (each.secondSucceeds) {
      EXPECT_EQ(run.output, "... Netzlaufwerk G geoeffnet\n") << each.name << run.errors;
      EXPECT_EQ(run.errors, "") << each.name;
      EXPECT_TRUE(mounted) << each.name;
    } else {
      EXPECT_EQ(run.output, "") << each.name;
      EXPECT_EQ(run.errors,
                FailureLine('G', mountPoint, "second: Connection closed by remote host"))
          << each.name;
      EXPECT_FALSE(mounted) << each.name;
    }
  }
}

// ---- Unusable settings --------------------------------------------------------------------------

TEST(UnusableSettings, AMountTimeoutThatIsNoPositiveNumberIsNamedOnceAndTheDefaultHolds) {
  struct Case {
    const char* value;
    bool named;
  } cases[] = {{"5s", true},   {"0", true},   {"-5", true}, {" 5", true},
               {"3601", true}, {"05", false}, {"5", false}, {"", false}};
  for (const Case& each : cases) {
    DriveFolder drives;
    // Two drives that fail at once: the setting is still named only once.
    for (char letter : {'G', 'H'}) drives.AddScript(letter, "exit 1\n");
    EnvironmentOverrides environment = drives.Environment();
    for (auto& [name, value] : environment) {
      if (name == "BRELVANT_MOUNT_TIMEOUT") value = each.value;
    }
    const ProgramRun run =
        RunProgram({BRELVANT_BINARY, "ALL", "/X"}, environment, drives.Path("out"));
    const std::string line = std::string("brelvant: BRELVANT_MOUNT_TIMEOUT=\"") + each.value +
                             "\" ist keine Zahl von Sekunden zwischen 1 und 3600; es gelten 30 s\n";
    EXPECT_EQ(run.errors.find(line) != std::string::npos, each.named) << each.value << run.errors;
    EXPECT_EQ(run.errors.find("BRELVANT_MOUNT_TIMEOUT=\""),
              run.errors.rfind("BRELVANT_MOUNT_TIMEOUT=\""))
        << "named more than once: " << run.errors;
    EXPECT_EQ(run.output, "") << each.value;
  }
}

// ---- A file system left dead on the mount point ------------------------------------------------

// The processes whose command line names the mount point and sshfs: the share's FUSE daemon.
std::vector<pid_t> SshfsProcessesOf(const std::string& mountPoint) {
  std::vector<pid_t> found;
  DIR* proc = ::opendir("/proc");
  if (!proc) return found;
  while (const dirent* entry = ::readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0) continue;
    std::string commandLine = ReadWholeFile("/proc/" + std::string(entry->d_name) + "/cmdline");
    for (char& c : commandLine) {
      if (c == '\0') c = ' ';
    }
    if (commandLine.find(mountPoint) != std::string::npos &&
        commandLine.find("sshfs") != std::string::npos && commandLine.rfind("ssh ", 0) != 0) {
      found.push_back(pid);
    }
  }
  ::closedir(proc);
  return found;
}

class DeadMountTest : public ::testing::TestWithParam<bool> {  // true: as nobody
 protected:
  void SetUp() override {
    std::string whyNot;
    if (GetParam() && !testing_support::LetNobodyUseFuse(fuseFolder_, &whyNot)) {
      GTEST_SKIP() << whyNot;
    }
    if (!share_.Start(&whyNot)) GTEST_SKIP() << whyNot;
    if (GetParam()) share_.HandTo(65534);
  }

  std::vector<std::string> Command(const std::vector<std::string>& command) {
    return GetParam() ? testing_support::AsNobody(command, Environment()) : command;
  }
  EnvironmentOverrides Environment() {
    EnvironmentOverrides environment = share_.Environment();
    environment.emplace_back("BRELVANT_MOUNT_TIMEOUT", "20");
    return environment;
  }

  TempDir fuseFolder_;
  SshfsShare share_;
};

// The FUSE daemon of a mounted share dies: the mount stays, and every access says "Transport
// endpoint is not connected". The drive is not open: it is listed as not answering, and the
// reconnect takes the dead mount away and mounts the share again.
TEST_P(DeadMountTest, ReconnectReplacesADeadMount) {
  ASSERT_EQ(testing_support::RunToEnd(Command({"mount", "-T", share_.Fstab(), share_.MountPoint()}),
                                      share_.Path("mount.log")),
            0)
      << ReadWholeFile(share_.Path("mount.log.err"));
  const std::vector<pid_t> daemons = SshfsProcessesOf(share_.MountPoint());
  ASSERT_FALSE(daemons.empty());
  for (pid_t daemon : daemons) ::kill(daemon, SIGKILL);
  for (int i = 0; i < 500 && !SshfsProcessesOf(share_.MountPoint()).empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(MountCount(share_.MountPoint()), 1) << "the dead mount is the test's premise";

  const ProgramRun listing =
      RunProgram(Command({BRELVANT_DRIVES_BINARY}), Environment(), share_.Path("listing.out"));
  EXPECT_EQ(ListedState(listing.output, 'G'), "Keine Antwort") << listing.output;

  const ProgramRun run = RunProgram(Command({BRELVANT_BINARY, "ALL", "/X"}), Environment(),
                                    share_.Path("brelvant.out"));
  EXPECT_EQ(run.output, "... Netzlaufwerk G geoeffnet\n");
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(MountCount(share_.MountPoint()), 1) << "the dead mount is gone, the new one is there";
  EXPECT_EQ(ListedState(RunProgram(Command({BRELVANT_DRIVES_BINARY}), Environment(),
                                   share_.Path("listing.out"))
                            .output,
                        'G'),
            "OK");
  share_.Unmount();
}

INSTANTIATE_TEST_SUITE_P(AsRootAndAsNobody, DeadMountTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("Nobody") : std::string("Root");
                         });

}  // namespace
