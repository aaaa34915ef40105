// Linux only: termios on a pseudo-terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "support/platform/platform.h"
#include "tests/testing/temp_dir.h"

namespace {

namespace platform = support::platform;
using testing_support::TempDir;

// ---- Key wait without a terminal -------------------------------------------------------------

// Standard input of this process reads from `fd` while the object lives.
class RedirectedInput {
 public:
  explicit RedirectedInput(int fd) : saved_(::dup(0)) {
    if (fd >= 0) {
      ::dup2(fd, 0);
    } else {
      ::close(0);
    }
  }
  ~RedirectedInput() {
    ::dup2(saved_, 0);
    ::close(saved_);
  }

 private:
  int saved_;
};

std::string Rest(int fd) {
  std::string rest;
  char chunk[64];
  ssize_t count;
  while ((count = ::read(fd, chunk, sizeof chunk)) > 0) rest.append(chunk, count);
  return rest;
}

// Exactly one byte is taken, so whatever follows stays for later readers.
TEST(KeyWaitWithoutTerminal, TakesOneByteOrReportsTheEnd) {
  struct Case {
    std::string input;
    int key;
    std::string rest;
  } cases[] = {
      {"A", 'A', ""},
      {"xy", 'x', "y"},
      {"\n", '\n', ""},
      {"\xFF", 255, ""},
      {std::string(1, '\0'), 0, ""},
      {"", -1, ""},
  };
  for (const Case& c : cases) {
    TempDir temp;
    temp.Write("input", c.input);
    const int file = ::open((temp.path() / "input").c_str(), O_RDONLY);
    ASSERT_GE(file, 0);
    {
      RedirectedInput input(file);
      EXPECT_EQ(platform::ReadKeyNoEcho(), c.key) << c.input;
    }
    EXPECT_EQ(Rest(file), c.rest) << c.input;
    ::close(file);
  }
}

TEST(KeyWaitWithoutTerminal, APipeWithoutWriterOrNoInputAtAllEndsAtOnce) {
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  ::close(pipeEnds[1]);
  {
    RedirectedInput input(pipeEnds[0]);
    EXPECT_EQ(platform::ReadKeyNoEcho(), -1);
  }
  ::close(pipeEnds[0]);
  {
    RedirectedInput input(-1);
    EXPECT_EQ(platform::ReadKeyNoEcho(), -1);
  }
  const int devNull = ::open("/dev/null", O_RDONLY);
  {
    RedirectedInput input(devNull);
    EXPECT_EQ(platform::ReadKeyNoEcho(), -1);
  }
  ::close(devNull);
}

// ---- Key wait on a pseudo-terminal -------------------------------------------------------------

class KeyWaitOnTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(::grantpt(master_), 0);
    ASSERT_EQ(::unlockpt(master_), 0);
    slaveName_ = ::ptsname(master_);
    slave_ = ::open(slaveName_.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave_, 0);
    ASSERT_EQ(::tcgetattr(slave_, &original_), 0);
    ASSERT_TRUE((original_.c_lflag & ECHO) && (original_.c_lflag & ICANON));
    ASSERT_EQ(::pipe(report_), 0);
  }
  void TearDown() override {
    if (child_ > 0) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, nullptr, 0);
    }
    for (int fd : {master_, slave_, report_[0], report_[1]}) {
      if (fd >= 0) ::close(fd);
    }
  }

  // A child with the terminal as its controlling terminal and standard input waits for a key and
  // reports the key and whether the four signals' handlers are as before.
  void StartWaitingChild(bool ignoreTerm = false) {
    child_ = ::fork();
    ASSERT_GE(child_, 0);
    if (child_ != 0) return;
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::setsid();
    const int terminal = ::open(slaveName_.c_str(), O_RDWR);
    ::dup2(terminal, 0);
    // The test program may have been started with these ignored (nohup, a background job of a
    // script): the child starts from the defaults of a program in a terminal.
    for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::signal(number, SIG_DFL);
    if (ignoreTerm) ::signal(SIGTERM, SIG_IGN);
    struct sigaction before[4], after[4];
    const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    for (int i = 0; i < 4; ++i) ::sigaction(signals[i], nullptr, &before[i]);
    int answer[2] = {platform::ReadKeyNoEcho(), 1};
    for (int i = 0; i < 4; ++i) {
      ::sigaction(signals[i], nullptr, &after[i]);
      if (after[i].sa_handler != before[i].sa_handler) answer[1] = 0;
    }
    (void)!::write(report_[1], answer, sizeof answer);
    ::_exit(0);
  }

  // Waits (bounded) until the child has switched the terminal into key mode.
  bool KeyModeSeen() {
    for (int i = 0; i < 2000; ++i) {
      termios now{};
      if (::tcgetattr(slave_, &now) == 0 && !(now.c_lflag & (ECHO | ICANON))) return true;
      const timespec pause{0, 5 * 1000 * 1000};
      ::nanosleep(&pause, nullptr);
    }
    return false;
  }

  bool Restored() {
    termios now{};
    return ::tcgetattr(slave_, &now) == 0 && now.c_lflag == original_.c_lflag &&
           now.c_cc[VMIN] == original_.c_cc[VMIN] && now.c_cc[VTIME] == original_.c_cc[VTIME];
  }

  std::string Echoed() {
    const int flags = ::fcntl(master_, F_GETFL);
    ::fcntl(master_, F_SETFL, flags | O_NONBLOCK);
    std::string echoed;
    char chunk[64];
    ssize_t count;
    while ((count = ::read(master_, chunk, sizeof chunk)) > 0) echoed.append(chunk, count);
    ::fcntl(master_, F_SETFL, flags);
    return echoed;
  }

  int master_ = -1;
  int slave_ = -1;
  int report_[2] = {-1, -1};
  std::string slaveName_;
  termios original_{};
  pid_t child_ = -1;
};

TEST_F(KeyWaitOnTerminal, ReadsOneKeyWithoutEchoAndRestoresTheTerminal) {
  StartWaitingChild();
  ASSERT_TRUE(KeyModeSeen()) << "the terminal never left line mode with echo";
  ASSERT_EQ(::write(master_, "kx", 2), 2);
  int answer[2] = {0, 0};
  ASSERT_EQ(::read(report_[0], answer, sizeof answer), static_cast<ssize_t>(sizeof answer));
  int status = 0;
  ASSERT_EQ(::waitpid(child_, &status, 0), child_);
  child_ = -1;
  EXPECT_EQ(answer[0], 'k');
  EXPECT_EQ(answer[1], 1) << "signal handlers were not put back";
  EXPECT_TRUE(Restored());
  EXPECT_EQ(Echoed().find('k'), std::string::npos);
}

struct EndingSignal {
  int number;
  const char* typed;  // the control character that raises it from the keyboard, or null
  const char* name;
};
void PrintTo(const EndingSignal& c, std::ostream* out) { *out << c.name; }

class KeyWaitEndedBySignal : public KeyWaitOnTerminal,
                             public ::testing::WithParamInterface<EndingSignal> {};

// The process ends by the signal as it would have without the key wait, and leaves the terminal
// in line mode with echo.
TEST_P(KeyWaitEndedBySignal, LeavesTheTerminalRestored) {
  StartWaitingChild();
  ASSERT_TRUE(KeyModeSeen());
  if (GetParam().typed) {
    ASSERT_EQ(::write(master_, GetParam().typed, 1), 1);
  } else {
    ASSERT_EQ(::kill(child_, GetParam().number), 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child_, &status, 0), child_);
  child_ = -1;
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), GetParam().number);
  EXPECT_TRUE(Restored());
}

INSTANTIATE_TEST_SUITE_P(Signals, KeyWaitEndedBySignal,
                         ::testing::Values(EndingSignal{SIGINT, "\x03", "CtrlC"},
                                           EndingSignal{SIGQUIT, "\x1c", "CtrlBackslash"},
                                           EndingSignal{SIGINT, nullptr, "Int"},
                                           EndingSignal{SIGTERM, nullptr, "Term"},
                                           EndingSignal{SIGHUP, nullptr, "Hup"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A signal the host program ignores stays ignored during the wait.
TEST_F(KeyWaitOnTerminal, AnIgnoredSignalStaysIgnored) {
  StartWaitingChild(/*ignoreTerm=*/true);
  ASSERT_TRUE(KeyModeSeen());
  ASSERT_EQ(::kill(child_, SIGTERM), 0);
  ASSERT_EQ(::write(master_, "q", 1), 1);
  int answer[2] = {0, 0};
  ASSERT_EQ(::read(report_[0], answer, sizeof answer), static_cast<ssize_t>(sizeof answer));
  int status = 0;
  ASSERT_EQ(::waitpid(child_, &status, 0), child_);
  child_ = -1;
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(answer[0], 'q');
  EXPECT_EQ(answer[1], 1);
  EXPECT_TRUE(Restored());
}

// ---- Program path ------------------------------------------------------------------------------

TEST(ProgramPath, NamesTheRunningTestProgram) {
  char buffer[4096];
  ASSERT_TRUE(platform::GetProgramPath(buffer, sizeof buffer));
  const std::string path = buffer;
  EXPECT_EQ(path.front(), '/');
  const std::string tail = "/platform_tests";
  ASSERT_GE(path.size(), tail.size());
  EXPECT_EQ(path.substr(path.size() - tail.size()), tail);
}

// The second half of the test below, run in a copy of this program: writes what it is told its
// path is into the file the variable names. Skipped in ordinary runs.
constexpr char kProgramPathReport[] = "PLATFORM_TESTS_PROGRAM_PATH_REPORT";

TEST(ProgramPath, ReportsItselfWhenAsked) {
  const char* report = std::getenv(kProgramPathReport);
  if (!report) GTEST_SKIP() << "runs only as the copy started by ProgramPath.IsInTheCodePage";
  char buffer[4096];
  ASSERT_TRUE(platform::GetProgramPath(buffer, sizeof buffer));
  const int fd = ::open(report, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  const ssize_t length = static_cast<ssize_t>(std::strlen(buffer));
  EXPECT_EQ(::write(fd, buffer, length), length);
  ::close(fd);
}

// Like every text the library is given, the path is ANSI: a program in "Größe" sees the
// Windows-1252 bytes, which the path functions can open again.
TEST(ProgramPath, IsInTheCodePage) {
  TempDir temp;
  const std::string copy = temp.str() +
                           "/Gr\xC3\xB6\xC3\x9F"
                           "e/platform_tests";
  std::filesystem::create_directories(std::filesystem::path(copy).parent_path());
  ASSERT_TRUE(std::filesystem::copy_file("/proc/self/exe", copy));
  ASSERT_EQ(::chmod(copy.c_str(), 0755), 0);
  const std::string report = temp.str() + "/report";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setenv(kProgramPathReport, report.c_str(), 1);
    const char* argv[] = {copy.c_str(), "--gtest_filter=ProgramPath.ReportsItselfWhenAsked",
                          nullptr};
    ::execv(copy.c_str(), const_cast<char* const*>(argv));
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string expected = temp.str() +
                               "/Gr\xF6\xDF"
                               "e/platform_tests";
  EXPECT_EQ(temp.Read("report"), expected);
  EXPECT_NE(platform::GetFileAttributesA(expected.c_str()), platform::InvalidAttributes);
}

// A path that does not fit fails and leaves an empty text; nothing is written past the size.
TEST(ProgramPath, FitsExactlyOrFailsWithinTheBuffer) {
  char full[4096];
  ASSERT_TRUE(platform::GetProgramPath(full, sizeof full));
  const std::size_t length = std::strlen(full);
  struct Case {
    std::size_t size;
    bool fits;
  } cases[] = {
      {1, false}, {length / 2, false}, {length, false}, {length + 1, true}, {length + 50, true}};
  for (const Case& c : cases) {
    std::string buffer(length + 64, '#');
    EXPECT_EQ(platform::GetProgramPath(buffer.data(), c.size), c.fits) << c.size;
    if (c.fits) {
      EXPECT_STREQ(buffer.c_str(), full) << c.size;
    } else {
      EXPECT_EQ(buffer[0], '\0') << c.size;
    }
    for (std::size_t i = std::max<std::size_t>(c.size, 1); i < buffer.size(); ++i) {
      if (c.fits && i <= length) continue;
      ASSERT_EQ(buffer[i], '#') << "size " << c.size << " byte " << i;
    }
  }
  EXPECT_FALSE(platform::GetProgramPath(nullptr, 100));
  char untouched = '#';
  EXPECT_FALSE(platform::GetProgramPath(&untouched, 0));
  EXPECT_EQ(untouched, '#');
}

}  // namespace
