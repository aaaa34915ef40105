// Linux only: mount(8) as the network provider.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "support/platform/drive_table.h"
#include "support/platform/platform.h"
#include "support/platform/posix/network.h"
#include "tests/testing/scratch_mount.h"
#include "tests/testing/temp_dir.h"

namespace {

namespace platform = support::platform;
namespace posix = support::platform::posix;
using platform::DriveKind;
using testing_support::ScratchMount;
using testing_support::TempDir;

// Twenty-one characters once the escapes are undone, so 22 bytes with the terminator; the buffer
// size tests below rest on that length.
constexpr const char* kRemote = "\\\\fileserver\\projekte";

// Null names go through unchanged, which the refusal cases need; the fields not set here stay
// zeroed.
platform::NetResource ResourceFor(const char* localName, const char* remoteName) {
  platform::NetResource resource{};
  resource.type = platform::ResourceTypeDisk;
  resource.localName = localName;
  resource.remoteName = remoteName;
  return resource;
}

// Connects with neither password nor user name, so whatever the result, it comes from the two
// names and the state of the drive.
std::uint32_t Connect(const char* localName, const char* remoteName) {
  const platform::NetResource resource = ResourceFor(localName, remoteName);
  return platform::AddConnection(&resource, nullptr, nullptr, platform::ConnectUpdateProfile);
}

// Standard output and error of this process go to files while the object lives.
class CapturedOutput {
 public:
  // Both streams are flushed before the descriptors move, or text buffered earlier would land in
  // the capture files. The duplicates keep the real output open for Restore.
  explicit CapturedOutput(const TempDir& temp) : temp_(temp) {
    std::fflush(stdout);
    std::fflush(stderr);
    savedOut_ = ::dup(1);
    savedErr_ = ::dup(2);
    Redirect(1, "captured-out");
    Redirect(2, "captured-err");
  }
  // Puts the output back even when Text was never called; after Text it does nothing.
  ~CapturedOutput() { Restore(); }
  // Everything the process wrote meanwhile; ends the capture.
  std::string Text() {
    // Restoring comes first because it flushes what stdio still buffers into the files that are
    // read next.
    Restore();
    return temp_.Read("captured-out") + temp_.Read("captured-err");
  }

 private:
  // Works on the descriptor rather than the stream, so output of child processes that inherit it
  // is caught as well. O_TRUNC drops the text of an earlier capture in the same folder.
  void Redirect(int fd, const char* name) {
    const int file = ::open((temp_.path() / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(file, fd);
    ::close(file);
  }
  void Restore() {
    // A negative descriptor marks a capture already ended; without this check the destructor would
    // restore a second time from closed descriptors.
    if (savedOut_ < 0) return;
    // The flush has to precede the switch back, or the last captured text would appear on the real
    // console and be absent from the files.
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(savedOut_, 1);
    ::dup2(savedErr_, 2);
    ::close(savedOut_);
    ::close(savedErr_);
    savedOut_ = savedErr_ = -1;
  }
  // Held by reference: the folder must outlive the capture.
  const TempDir& temp_;
  int savedOut_ = -1;
  int savedErr_ = -1;
};

// ---- Mount table parsing ------------------------------------------------------------------

TEST(MountTable, EscapesAreUndone) {
  // An escape is a backslash and three octal digits naming one byte: \040 is 4*8 = 32, a blank.
  // Anything else stays as written: \04 is too short, \089 has digits that are not octal, and \477
  // would be 319, more than a byte holds. \303\244 gives the two bytes of one UTF-8 character.
  struct Case {
    const char* field;
    std::string decoded;
  } cases[] = {
      {"/mnt/plain", "/mnt/plain"},
      {"/mnt/with\\040blank", "/mnt/with blank"},
      {"/mnt/tab\\011and\\012newline", "/mnt/tab\tand\nnewline"},
      {"/mnt/back\\134slash", "/mnt/back\\slash"},
      {"/mnt/\\303\\244", "/mnt/\xC3\xA4"},
      {"/mnt/short\\04", "/mnt/short\\04"},
      {"/mnt/notoctal\\089", "/mnt/notoctal\\089"},
      {"/mnt/toolarge\\477", "/mnt/toolarge\\477"},
      {"/mnt/trailing\\", "/mnt/trailing\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(posix::DecodeMountField(c.field), c.decoded) << c.field;
}

// The fourth field, /mnt1, is a path too and must not be taken for the mount point. A line that
// ends after four fields, or an empty one, gives no value instead of a wrong one.
TEST(MountTable, MountPointIsTheFifthField) {
  EXPECT_EQ(posix::MountPointOfLine("36 35 98:0 /mnt1 /mnt/a\\040b rw,noatime master:1 - ext3 "
                                    "/dev/root rw"),
            "/mnt/a b");
  EXPECT_EQ(posix::MountPointOfLine("36 35 98:0 /"), std::nullopt);
  EXPECT_EQ(posix::MountPointOfLine(""), std::nullopt);
}

// The fresh directory lies inside some mounted file system, yet the answer is false: the path
// itself has to be a mount point.
TEST(MountTable, TheRootIsAlwaysMountedAndAFreshDirectoryIsNot) {
  TempDir temp;
  EXPECT_TRUE(posix::IsMounted("/"));
  EXPECT_FALSE(posix::IsMounted(temp.MakeDir("plain").string()));
}

// Accepted are plain digits from 1 to 3600. A value out of range is not clamped: 3601 gives 30,
// not 3600. Signs, blanks, units and fractions also give 30, as does a number too long for 64
// bits.
TEST(MountTimeout, WholeSecondsInRangeElseTheDefault) {
  struct Case {
    const char* text;
    int seconds;
  } cases[] = {
      {nullptr, 30},  {"", 30},   {"1", 1},     {"5", 5},    {"07", 7},
      {"3600", 3600}, {"0", 30},  {"3601", 30}, {"-5", 30},  {"+5", 30},
      {"5s", 30},     {" 5", 30}, {"1.5", 30},  {"abc", 30}, {"99999999999999999999", 30},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(posix::ParseMountTimeout(c.text), c.seconds) << (c.text ? c.text : "(null)");
  }
}

// ---- Provider query -------------------------------------------------------------------------

class ProviderQuery : public ::testing::Test {
 protected:
  // Sets up one drive of each sort: H: is a network drive whose folder exists but has nothing
  // mounted on it, T: is a fixed drive, and U: has no mapping.
  void SetUp() override {
    ASSERT_TRUE(platform::SetDriveMapping('H', DriveKind::Network,
                                          temp_.MakeDir("unmounted").c_str(), kRemote));
    ASSERT_TRUE(platform::SetDriveMapping('T', DriveKind::Fixed, temp_.str().c_str()));
    platform::ClearDriveMapping('U');
  }
  TempDir temp_;
};

TEST_F(ProviderQuery, RememberedButUnmountedGivesTheRemoteNameWith1201) {
  for (const char* name : {"H:", "h:"}) {
    // The old content shows that the name is written although the call returns an error code.
    char buffer[300] = "stale";
    std::uint32_t size = sizeof buffer;
    EXPECT_EQ(platform::GetConnection(name, buffer, &size), platform::ErrorConnectionUnavail);
    EXPECT_STREQ(buffer, kRemote);
  }
}

// Only a letter and a colon name a device here, so "H:\" and "H" fail although H: is remembered.
// The remote name is no device either, and a fixed drive counts as not connected.
TEST_F(ProviderQuery, EveryOtherDeviceIsNotConnected) {
  const char* cases[] = {"T:", "U:", "H", "H:\\", "HH", "", "1:", "\\\\fileserver\\projekte"};
  for (const char* name : cases) {
    char buffer[300] = "untouched";
    std::uint32_t size = sizeof buffer;
    EXPECT_EQ(platform::GetConnection(name, buffer, &size), platform::ErrorNotConnected) << name;
    EXPECT_STREQ(buffer, "untouched") << name;
  }
}

// A missing name and a missing size give the same code, the second even for a drive that is
// remembered.
TEST_F(ProviderQuery, NullArgumentsAreRefused) {
  char buffer[300];
  std::uint32_t size = sizeof buffer;
  EXPECT_EQ(platform::GetConnection(nullptr, buffer, &size), platform::ErrorBadDevice);
  EXPECT_EQ(platform::GetConnection("H:", buffer, nullptr), platform::ErrorBadDevice);
}

// The buffer is filled only when the name and its terminator fit; else the size needed is
// reported and no byte of the buffer changes.
TEST_F(ProviderQuery, ANameThatDoesNotFitGivesMoreDataAndTheSizeNeeded) {
  // 21 characters and the terminator make 22, so the sizes offered are 0, 1 and 21, the last one
  // byte short.
  const std::uint32_t needed = static_cast<std::uint32_t>(std::strlen(kRemote)) + 1;
  for (std::uint32_t offered : {0u, 1u, needed - 1}) {
    char buffer[64];
    // With every byte preset, even a partly copied name would show up in the check of all 64 bytes
    // below.
    std::memset(buffer, '#', sizeof buffer);
    std::uint32_t size = offered;
    EXPECT_EQ(platform::GetConnection("H:", buffer, &size), platform::ErrorMoreData) << offered;
    EXPECT_EQ(size, needed) << offered;
    for (char c : buffer) ASSERT_EQ(c, '#') << offered;
  }
  // A null buffer counts as too small however large the size claims to be, so a caller can ask for
  // the length this way.
  std::uint32_t size = 300;
  EXPECT_EQ(platform::GetConnection("H:", nullptr, &size), platform::ErrorMoreData);
  EXPECT_EQ(size, needed);

  // At exactly 22 bytes the name fits: it fills bytes 0 to 20, the terminator is byte 21, and byte
  // 22 must still hold the '#'.
  char exact[64];
  std::memset(exact, '#', sizeof exact);
  size = needed;
  EXPECT_EQ(platform::GetConnection("H:", exact, &size), platform::ErrorConnectionUnavail);
  EXPECT_STREQ(exact, kRemote);
  EXPECT_EQ(exact[needed], '#');
}

// The reconnecting caller offers 300 bytes: a remembered name of 300 characters cannot be
// answered there.
TEST_F(ProviderQuery, ARemoteNameBeyondTheCallersBufferIsRefused) {
  const std::string longName = "\\\\server\\" + std::string(291, 'x');
  ASSERT_EQ(longName.size(), 300u);
  ASSERT_TRUE(platform::SetDriveMapping('L', DriveKind::Network, temp_.MakeDir("long").c_str(),
                                        longName.c_str()));
  char buffer[300];
  std::uint32_t size = sizeof buffer;
  EXPECT_EQ(platform::GetConnection("L:", buffer, &size), platform::ErrorMoreData);
  EXPECT_EQ(size, 301u);
}

// ---- Connect: refusals before anything is run ------------------------------------------------

TEST_F(ProviderQuery, ConnectRefusesWhatIsNoRememberedDriveOfThatName) {
  // A local name that is not a remembered network drive gives the device error. Once H: is
  // accepted, a remote name that is null, empty or another share gives the net name error.
  struct Case {
    const char* localName;
    const char* remoteName;
    std::uint32_t result;
  } cases[] = {
      {nullptr, kRemote, platform::ErrorBadDevice},
      {"T:", kRemote, platform::ErrorBadDevice},
      {"U:", kRemote, platform::ErrorBadDevice},
      {"H:\\", kRemote, platform::ErrorBadDevice},
      {"HH", kRemote, platform::ErrorBadDevice},
      {"H:", nullptr, platform::ErrorBadNetName},
      {"H:", "\\\\fileserver\\andere", platform::ErrorBadNetName},
      {"H:", "", platform::ErrorBadNetName},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Connect(c.localName, c.remoteName), c.result)
        << (c.localName ? c.localName : "(null)") << " "
        << (c.remoteName ? c.remoteName : "(null)");
  }
  EXPECT_EQ(platform::AddConnection(nullptr, nullptr, nullptr, 0), platform::ErrorBadDevice);
  // None of the refused calls may have left a mount on the folder of H:.
  EXPECT_FALSE(posix::IsMounted((temp_.path() / "unmounted").string()));
}

// ---- Connect and query with real mounts -----------------------------------------------------

class RealMount : public ::testing::Test {
 protected:
  // The reason to skip is asked for first; GTEST_SKIP leaves SetUp there, so G: is mapped only
  // where real mounts can be made.
  void SetUp() override {
    if (const std::string why = scratch_.SkipReason(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(
        platform::SetDriveMapping('G', DriveKind::Network, scratch_.mountPoint().c_str(), kRemote));
  }
  // The environment belongs to the whole process, so a shortened timeout would otherwise carry
  // over to later tests.
  void TearDown() override { ::unsetenv("BRELVANT_MOUNT_TIMEOUT"); }

  // A mount.fuse "program#source" entry: mount(8) runs the script as the file system's program,
  // which lets a test see the process that mount starts, or make it hang, without installing
  // anything outside the temporary folder.
  bool WriteScriptEntry(const std::string& body) {
    // False tells the caller to skip its test, since without this helper mount(8) cannot start the
    // script.
    if (::access("/sbin/mount.fuse", X_OK) != 0 && ::access("/usr/sbin/mount.fuse", X_OK) != 0) {
      return false;
    }
    const std::string script = temp_.Write("fs-program", "#!/bin/sh\n" + body).string();
    ::chmod(script.c_str(), 0700);
    scratch_.WriteFstab(script + "#test", "fuse", "noauto");
    return true;
  }

  // The order matters: scratch_ is built from temp_, and members are destroyed in reverse, so the
  // mount object goes before its folder.
  TempDir temp_;
  ScratchMount scratch_{temp_, "share"};
};

TEST_F(RealMount, QueryAnswersZeroWithTheNameWhileMounted) {
  ASSERT_TRUE(scratch_.MountTmpfs());
  for (const char* name : {"G:", "g:"}) {
    char buffer[300] = "";
    std::uint32_t size = sizeof buffer;
    EXPECT_EQ(platform::GetConnection(name, buffer, &size), platform::ErrorSuccess);
    EXPECT_STREQ(buffer, kRemote);
  }
  // Connecting a drive that is already mounted succeeds without a second mount on top of the
  // first.
  EXPECT_EQ(Connect("G:", kRemote), platform::ErrorSuccess);
  EXPECT_EQ(testing_support::MountCount(scratch_.mountPoint()), 1);  // nothing mounted twice
}

TEST_F(RealMount, ConnectMountsTheFstabEntry) {
  scratch_.WriteFstab("brelvant-test", "tmpfs", "noauto,size=1m");
  char buffer[300];
  std::uint32_t size = sizeof buffer;
  ASSERT_EQ(platform::GetConnection("G:", buffer, &size), platform::ErrorConnectionUnavail);

  // The remote name may come in another case and with "/" separators: the same share.
  EXPECT_EQ(Connect("g:", "//FILESERVER/Projekte"), platform::ErrorSuccess);
  EXPECT_TRUE(scratch_.Mounted());
  // The mounted file system is a local tmpfs, yet the drive reads as remote, as its mapping says.
  EXPECT_EQ(platform::GetDriveTypeA("G:"), platform::DriveRemote);
  // The size is both input and output, so the length offered is set again before each query.
  size = sizeof buffer;
  EXPECT_EQ(platform::GetConnection("G:", buffer, &size), platform::ErrorSuccess);

  EXPECT_EQ(Connect("G:", kRemote), platform::ErrorSuccess);
  EXPECT_EQ(testing_support::MountCount(scratch_.mountPoint()), 1);
}

TEST_F(RealMount, ConnectWithAMountPointHoldingABlank) {
  // Blanks separate fstab fields, so this mount point stands there as \040 and is found only if
  // the escape is handled on both sides.
  ScratchMount blank(temp_, "with blank");
  ASSERT_TRUE(
      platform::SetDriveMapping('B', DriveKind::Network, blank.mountPoint().c_str(), kRemote));
  blank.WriteFstab("brelvant-test", "tmpfs", "noauto,size=1m");
  EXPECT_EQ(Connect("B:", kRemote), platform::ErrorSuccess);
  EXPECT_TRUE(blank.Mounted());
  EXPECT_EQ(platform::GetDriveTypeA("B:\\"), platform::DriveRemote);
}

// Failures show only in the result: mount's own complaints never reach the caller's console.
TEST_F(RealMount, AFailingMountFailsSilently) {
  struct Case {
    const char* what;
    std::string fstabLine;  // "" leaves the fstab file missing
  } cases[] = {
      {"unknown file system type", "brelvant-test " +
                                       testing_support::FstabField(scratch_.mountPoint()) +
                                       " brelventnosuchfs noauto 0 0\n"},
      {"mount point not in the fstab", "brelvant-test /nowhere/else tmpfs noauto 0 0\n"},
      {"device that does not exist", "/dev/brelvant-no-such-device " +
                                         testing_support::FstabField(scratch_.mountPoint()) +
                                         " ext4 noauto 0 0\n"},
      {"fstab file missing", ""},
  };
  for (const Case& c : cases) {
    // Each case starts without the file of the one before, which is what leaves the last case with
    // none.
    std::remove(scratch_.fstab().c_str());
    // The temporary stream closes at the end of the statement, so the line is on disk before the
    // connect runs.
    if (!c.fstabLine.empty()) std::ofstream(scratch_.fstab()) << c.fstabLine;
    std::string printed;
    std::uint32_t result = 0;
    {
      // The capture ends before the checks, so that their failure messages reach the real console
      // and not the files.
      CapturedOutput output(temp_);
      result = Connect("G:", kRemote);
      printed = output.Text();
    }
    EXPECT_NE(result, platform::ErrorSuccess) << c.what;
    EXPECT_FALSE(scratch_.Mounted()) << c.what;
    EXPECT_EQ(printed, "") << c.what;
  }
}

// mount(8) reports success, yet nothing is mounted: the connection has not been made.
TEST_F(RealMount, SuccessNeedsTheMountToBeThere) {
  // The script exits with 0 without mounting anything, so only a look at the mount table can tell
  // that the connect failed.
  if (!WriteScriptEntry("exit 0\n")) GTEST_SKIP() << "mount.fuse is not installed";
  EXPECT_EQ(Connect("G:", kRemote), platform::ErrorNoNetOrBadPath);
}

// Reads the pid, the name in parentheses and the state. No readable entry means the process is
// gone; Z is a process that has ended but was not yet reaped, X a dead one. Splitting at blanks
// works for names without any, such as (sleep).
bool ProcessEnded(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string pidField, name, state;
  return !(stat >> pidField >> name >> state) || state == "Z" || state == "X";
}

TEST_F(RealMount, AMountThatHangsIsEndedAndFails) {
  const std::string pidFile = (temp_.path() / "hanging-pid").string();
  // The shell writes its own pid and then becomes sleep through exec, so the pid in the file is
  // that of the process that hangs.
  if (!WriteScriptEntry("echo $$ > '" + pidFile + "'\nexec sleep 600\n")) {
    GTEST_SKIP() << "mount.fuse is not installed";
  }
  ::setenv("BRELVANT_MOUNT_TIMEOUT", "1", 1);
  EXPECT_EQ(Connect("G:", kRemote), platform::ErrorNoNetOrBadPath);
  EXPECT_FALSE(scratch_.Mounted());

  pid_t hanging = 0;
  ASSERT_TRUE(std::ifstream(pidFile) >> hanging) << "the file system program never ran";
  // The signal is on its way when the call returns; give the kernel a bounded moment.
  bool ended = ProcessEnded(hanging);
  // At most 1000 pauses of 10 ms, about 10 seconds, and none once the process has ended.
  for (int i = 0; i < 1000 && !ended; ++i) {
    const timespec pause{0, 10 * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
    ended = ProcessEnded(hanging);
  }
  EXPECT_TRUE(ended) << "pid " << hanging;
}

// What the process that mount(8) starts inherits: no terminal to prompt on, /dev/null for input
// and output, none of the caller's other descriptors, nothing that opens a desktop password
// prompt, and no credentials. The connect runs in a child that has a terminal of its own, so the
// absence of one is the connect's doing.
TEST_F(RealMount, TheMountProcessCannotAskAnybody) {
  const std::string probe = (temp_.path() / "probe").string();
  // The script records its own view: where input and errors lead, its terminal number (field 7 of
  // stat, 0 for none), its open descriptors, environment and arguments. It then exits with 1, so
  // the connect has to fail.
  const std::string body =
      "p=/proc/$$\n"
      "{ echo \"stdin $(readlink $p/fd/0)\"; echo \"stderr $(readlink $p/fd/2)\";\n"
      "  echo \"tty $(cut -d' ' -f7 $p/stat)\"; ls -l $p/fd/; env; echo \"args $*\"; } > '" +
      probe + "'\nexit 1\n";
  if (!WriteScriptEntry(body)) GTEST_SKIP() << "mount.fuse is not installed";
  // The child opens this file without close-on-exec; if the descriptor were passed on, its name
  // would appear in the listing.
  const std::string marker = temp_.Write("leak-marker", "x").string();

  int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(::grantpt(terminal), 0);
  ASSERT_EQ(::unlockpt(terminal), 0);
  // Copied at once, because ptsname returns a buffer that it may use again.
  const std::string terminalName = ::ptsname(terminal);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setsid();
    // Opening the terminal makes it the controlling one only for a session leader that has none,
    // hence the setsid before it.
    const int slave = ::open(terminalName.c_str(), O_RDWR);  // becomes the controlling terminal
    for (int fd = 0; fd <= 2; ++fd) ::dup2(slave, fd);
    ::open(marker.c_str(), O_RDONLY);  // inheritable on purpose
    ::setenv("DISPLAY", ":99", 1);
    ::setenv("SSH_ASKPASS", "/usr/bin/brelvant-askpass", 1);
    const platform::NetResource resource = ResourceFor("G:", kRemote);
    // User name and password both contain "secret", so one search of the probe's text finds
    // either, in the arguments or in the environment.
    const std::uint32_t result =
        platform::AddConnection(&resource, "secret-password", "secret-user", 1);
    ::_exit(result == platform::ErrorSuccess ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::close(terminal);
  // Exit code 1 means that the child ran to its end and the connect failed as the script intends;
  // a crash would not count.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);

  const std::string seen = temp_.Read("probe");
  ASSERT_FALSE(seen.empty()) << "the file system program never ran";
  EXPECT_NE(seen.find("stdin /dev/null\n"), std::string::npos) << seen;
  // Its messages are kept for the caller's report, never written to the caller's terminal.
  EXPECT_NE(seen.find("stderr /memfd:brelvant-mount"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("stderr " + terminalName), std::string::npos) << seen;
  EXPECT_NE(seen.find("tty 0\n"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("leak-marker"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("DISPLAY="), std::string::npos) << seen;
  EXPECT_NE(seen.find("SSH_ASKPASS_REQUIRE=never\n"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("brelvant-askpass"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("secret"), std::string::npos) << seen;
}

}  // namespace
