// What a copy gives away and what it opens, for every copy of the library: a copied file never
// has wider permission bits than its source, and a FIFO among the sources is never opened (which
// would release a writer blocked opening it). Linux only: mode bits and FIFOs.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "support/fileops/file_copy.h"
#include "support/fileops/tree_copy.h"
#include "support/listing/directory_listing.h"
#include "tests/testing/drive_fixture.h"

namespace {

// One way of copying the file S\<name> to out\<name>; the result is 0 when it says it copied.
struct CopyWay {
  const char* label;
  std::function<int(const std::string& name)> copy;
};

const CopyWay kCopyWays[] = {
    {"CopyTree",
     [](const std::string& name) {
       return support::CopyTree(("T:\\S\\" + name).c_str(), "T:\\out");
     }},
    {"CopyTreeFiles",
     [](const std::string& name) {
       support::DirectoryListing listing;
       char source[] = "T:\\S";
       char target[] = "T:\\out";
       const std::string extension = name.substr(name.rfind('.') + 1);
       return listing.CopyTreeFiles(source, target, extension.c_str());
     }},
    {"CopyFileLong",
     [](const std::string& name) {
       return support::CopyFileLong(("T:\\S\\" + name).c_str(), ("T:\\out\\" + name).c_str());
     }},
    {"CopyFileWithOptions",
     [](const std::string& name) {
       return support::CopyFileWithOptions(("T:\\S\\" + name).c_str(), ("T:\\out\\" + name).c_str(),
                                           true, true);
     }},
};

class CopyModesTest : public testing_support::MappedDriveTest {
 protected:
  void SetUp() override {
    MappedDriveTest::SetUp();
    savedMask_ = ::umask(022);
  }
  void TearDown() override {
    ::umask(savedMask_);
    MappedDriveTest::TearDown();
  }
  mode_t ModeOf(const std::string& relative) const {
    struct stat status {};
    if (::stat(Posix(relative).c_str(), &status) != 0) return 07777;
    return status.st_mode & 07777;
  }

 private:
  mode_t savedMask_ = 022;
};

TEST_F(CopyModesTest, ACopyIsNeverReadableByMoreThanItsSource) {
  for (const mode_t mode : {0600, 0640, 0700, 0400, 0644}) {
    for (const CopyWay& way : kCopyWays) {
      for (const bool replacing : {false, true}) {
        const std::string name = "f.m" + std::to_string(mode);
        temp.Write("S/" + name, "data");
        ASSERT_EQ(0, ::chmod(Posix("S/" + name).c_str(), mode));
        temp.MakeDir("out");
        if (replacing) {
          temp.Write("out/" + name, "old target, readable by all");
          ASSERT_EQ(0, ::chmod(Posix("out/" + name).c_str(), 0666));
        }
        EXPECT_EQ(0, way.copy(name)) << way.label << " " << std::oct << mode;
        EXPECT_EQ(temp.Read("out/" + name), "data") << way.label;
        EXPECT_EQ(mode, ModeOf("out/" + name))
            << way.label << (replacing ? " over an old target" : "") << ", source " << std::oct
            << mode << ", copy " << ModeOf("out/" + name);
        ASSERT_EQ(0, ::chmod(Posix("out").c_str(), 0755));
        std::filesystem::remove_all(Posix("out"));
        std::filesystem::remove_all(Posix("S"));
      }
    }
  }
}

// A copy that does not keep the attribute word makes a writable file of a read-only source, but
// still grants no one else more than the source does.
TEST_F(CopyModesTest, WithoutTheAttributeWordOnlyTheOwnerMayWriteTheCopy) {
  temp.Write("S/r.txt", "data");
  ASSERT_EQ(0, ::chmod(Posix("S/r.txt").c_str(), 0440));
  temp.MakeDir("out");
  EXPECT_EQ(0, support::CopyFileWithOptions("T:\\S\\r.txt", "T:\\out\\r.txt", false, false));
  EXPECT_EQ(0640u, ModeOf("out/r.txt"));
}

// A writer blocked opening a FIFO for writing: it writes a line once a reader opens the FIFO.
class BlockedProducer {
 public:
  explicit BlockedProducer(const std::string& fifo) : fifo_(fifo) {
    pid_ = ::fork();
    if (pid_ == 0) {
      ::alarm(60);  // never outlives a test that went wrong
      const int fd = ::open(fifo.c_str(), O_WRONLY);
      const char line[] = "produced\n";
      ::_exit(fd >= 0 && ::write(fd, line, sizeof(line) - 1) == sizeof(line) - 1 ? 0 : 3);
    }
  }
  // The producer sleeps in its open of the FIFO, as the kernel shows in /proc/<pid>/syscall
  // ("running" once a reader has woken it).
  bool IsBlockedOpening() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/syscall");
    std::string line;
    std::getline(in, line);
    const std::string openat = std::to_string(SYS_openat) + " ";
    return line.compare(0, openat.size(), openat) == 0;
  }
  // Waits (bounded) until the producer sleeps in its open; false if it never gets there.
  bool WaitUntilBlocked() const {
    for (int round = 0; round < 1000; ++round) {
      if (IsBlockedOpening()) return true;
      ::usleep(10000);
    }
    return false;
  }
  ~BlockedProducer() {
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  // Opens the FIFO as its one reader and takes what the producer writes: "produced\n" when the
  // producer was still waiting for this reader, nothing when someone else had released it.
  std::string Consume() {
    const int fd = ::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK);
    std::string got;
    for (int round = 0; fd >= 0 && round < 100 && got.find('\n') == std::string::npos; ++round) {
      pollfd wait = {fd, POLLIN, 0};
      if (::poll(&wait, 1, 100) <= 0) continue;
      char buffer[64];
      const ssize_t n = ::read(fd, buffer, sizeof(buffer));
      if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
    }
    if (fd >= 0) ::close(fd);
    return got;
  }

  // The producer's end: its exit status, or the signal that ended it (SIGPIPE when the reader that
  // released it went away before it wrote).
  std::string End() {
    int status = 0;
    for (int round = 0; round < 200; ++round) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
        return "exit " + std::to_string(WEXITSTATUS(status));
      }
      ::usleep(50000);
    }
    return "still running";
  }

 private:
  std::string fifo_;
  pid_t pid_ = -1;
  bool reaped_ = false;
};

TEST_F(CopyModesTest, AFifoAmongTheSourcesIsNeverOpened) {
  for (const CopyWay& way : kCopyWays) {
    temp.Write("S/a.pip", "plain file");
    ASSERT_EQ(0, ::mkfifo(Posix("S/p.pip").c_str(), 0600));
    temp.MakeDir("out");
    BlockedProducer producer(Posix("S/p.pip"));
    ASSERT_TRUE(producer.WaitUntilBlocked()) << "the producer never waited in its open";
    const bool single = std::string(way.label).rfind("CopyFile", 0) == 0;
    EXPECT_NE(0, way.copy(single ? "p.pip" : "*.pip")) << way.label << " claims the FIFO copied";
    EXPECT_TRUE(producer.IsBlockedOpening()) << way.label << " opened the FIFO: its writer woke";
    EXPECT_EQ("produced\n", producer.Consume()) << way.label << " opened the FIFO";
    EXPECT_EQ("exit 0", producer.End()) << way.label;
    EXPECT_FALSE(Exists("out/p.pip")) << way.label;
    std::filesystem::remove_all(Posix("out"));
    std::filesystem::remove_all(Posix("S"));
  }
}

}  // namespace
