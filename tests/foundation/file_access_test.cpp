// Drive-aware file access on real files in a temporary folder mapped to drive T:, real child
// processes for "another process holds the file open", and a real mount for the reconnection rule.
#include "support/foundation/file_access.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <sys/utime.h>
#else
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/fileops/long_path.h"
#include "support/platform/drive_table.h"
#include "support/platform/platform.h"
#include "support/platform/test_hooks.h"
#include "tests/testing/datetime_testing.h"
#include "tests/testing/file_holder.h"
#include "tests/testing/mount_table.h"
#include "tests/testing/temp_dir.h"
#include "tests/testing/test_drive.h"
#include "tests/testing/wine.h"
#ifndef _WIN32
#include "tests/testing/child_process.h"
#endif

namespace {

namespace fs = std::filesystem;
using support::platform::DriveKind;
using testing_support::TempDir;

// Drive T: is a fresh temporary folder; Z: is "/", so the test program's own directory has a
// drive form too. The working directory starts at T:\.
class FileAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing_support::MapOnlyTestDrive('T', root_, config_));
    ASSERT_EQ(0, support::platform::ChangeDirectory("T:\\"));
  }
#ifdef _WIN32
  void TearDown() override { testing_support::UnmapTestDriveLetter('T'); }
#endif

  std::string Posix(const std::string& relative) const {
    return (root_.path() / relative).string();
  }

  void SetWriteTime(const std::string& relative, std::time_t seconds) const {
#ifdef _WIN32
    struct _utimbuf times {
      seconds, seconds
    };
    ASSERT_EQ(0, ::_utime(Posix(relative).c_str(), &times));
#else
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, Posix(relative).c_str(), times, 0));
#endif
  }

  std::time_t WriteTimeOf(const std::string& relative) const {
    struct stat status {};
    ::stat(Posix(relative).c_str(), &status);
    return status.st_mtime;
  }

  std::string WorkingDirectory() const {
    char buffer[300] = {};
    support::GetWorkingDirectory(buffer);
    return buffer;
  }

  TempDir config_;
  TempDir root_;
};

// ---- Existence -----------------------------------------------------------------------------

struct ExistenceCase {
  const char* path;
  bool file;
  bool directory;
};

void PrintTo(const ExistenceCase& c, std::ostream* os) { *os << '"' << c.path << '"'; }

class ExistenceTest : public FileAccessTest, public ::testing::WithParamInterface<ExistenceCase> {};

TEST_P(ExistenceTest, FollowsTheFirstMatchOnly) {
  root_.Write("dir/a.txt", "abc");
  root_.Write("dir/b.txt", "");
  root_.MakeDir("dir/sub");
  const ExistenceCase& c = GetParam();
  const std::string path = c.path;
  if (path.ends_with("\\.") || path.ends_with("\\..")) {
    SKIP_UNDER_WINE("`sub\\.` and `sub\\..` find the folders they lead to, not their dot entries");
  }
  EXPECT_EQ(c.file, support::FileExists(c.path)) << c.path;
  EXPECT_EQ(c.directory, support::DirectoryExists(c.path)) << c.path;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ExistenceTest,
    ::testing::Values(
        ExistenceCase{"T:\\dir\\a.txt", true, false}, ExistenceCase{"t:\\DIR\\A.TXT", true, false},
        ExistenceCase{"T:\\dir\\sub", false, true}, ExistenceCase{"T:\\dir\\sub\\", false, false},
        ExistenceCase{"T:\\", false, false}, ExistenceCase{"T:\\dir\\sub\\.", false, false},
        ExistenceCase{"T:\\dir\\sub\\..", false, false},
        ExistenceCase{"T:\\dir\\missing.txt", false, false},
        ExistenceCase{"T:\\missing\\a.txt", false, false},
        // Wildcards: the first match in name order decides.
        ExistenceCase{"T:\\dir\\*.txt", true, false}, ExistenceCase{"T:\\dir\\s*", false, true},
        ExistenceCase{"T:\\dir\\*", false, false},  // "." comes first
        // Without a drive letter: tried twice, no reconnection, still false.
        ExistenceCase{"missing\\a.txt", false, false},
        ExistenceCase{"\\\\nohost\\noshare\\a.txt", false, false},
        ExistenceCase{"dir\\a.txt", true, false}, ExistenceCase{"", false, false}));

// ---- Size, write time, stamp, file info ------------------------------------------------------

struct SizeTimeCase {
  const char* path;
  std::uint32_t size;
  support::TimeValue writeTime;
};

void PrintTo(const SizeTimeCase& c, std::ostream* os) { *os << '"' << c.path << '"'; }

class SizeTimeTest : public FileAccessTest, public ::testing::WithParamInterface<SizeTimeCase> {};

TEST_P(SizeTimeTest, ZeroForMissingEmptyAndEpoch) {
  root_.Write("three.txt", "abc");
  SetWriteTime("three.txt", 1000000000);
  root_.Write("empty.txt", "");
  SetWriteTime("empty.txt", 0);
  const SizeTimeCase& c = GetParam();
  EXPECT_EQ(c.size, support::FileSize(c.path)) << c.path;
  EXPECT_EQ(c.writeTime, support::FileWriteTime(c.path)) << c.path;
}

INSTANTIATE_TEST_SUITE_P(Paths, SizeTimeTest,
                         ::testing::Values(SizeTimeCase{"T:\\three.txt", 3, 1000000000},
                                           SizeTimeCase{"T:\\empty.txt", 0, 0},
                                           SizeTimeCase{"T:\\missing.txt", 0, 0},
                                           SizeTimeCase{"T:\\*.txt", 0, 0}));  // empty.txt first

struct StampCase {
  bool create;
  std::time_t writeTime;
  support::DateTimeStamp expected;
};

void PrintTo(const StampCase& c, std::ostream* os) {
  *os << (c.create ? "written at " : "missing, ") << c.writeTime;
}

class WriteStampTest : public FileAccessTest, public ::testing::WithParamInterface<StampCase> {};

TEST_P(WriteStampTest, IsTheLocalBreakdown) {
  USE_ZONE("Europe/Berlin");
  const StampCase& c = GetParam();
  if (c.create) {
    root_.Write("f.txt", "x");
    SetWriteTime("f.txt", c.writeTime);
  }
  support::DateTimeStamp stamp;
  std::memset(&stamp, 0xAB, sizeof(stamp));
  EXPECT_EQ(0, support::FileWriteStamp("T:\\f.txt", &stamp));
  EXPECT_EQ(0, std::memcmp(&c.expected, &stamp, sizeof(stamp)));
}

INSTANTIATE_TEST_SUITE_P(
    Files, WriteStampTest,
    ::testing::Values(
        // A missing file is time value 0: 1 January 1970 at the local offset, not the zero stamp.
        StampCase{false, 0, {{1970, 1, 1}, {1, 0, 0, 0}}},
        StampCase{true, 1000000000, {{2001, 9, 9}, {3, 46, 40, 0}}},     // summer time
        StampCase{true, 1200000000, {{2008, 1, 10}, {22, 20, 0, 0}}}));  // winter time

TEST_F(FileAccessTest, FileInfoHoldsNameSizeAndTwoEqualWriteTimes) {
  root_.Write("Kunde.dat", "12345");
  SetWriteTime("Kunde.dat", 1200000000);
  support::FileInfoRecord record;
  std::memset(&record, 0xAB, sizeof(record));
  ASSERT_TRUE(support::GetFileInfo("T:\\KUNDE.DAT", &record));
  EXPECT_STREQ("Kunde.dat", record.name);  // the name as stored
  EXPECT_EQ(5u, record.size);
  support::FILETIME expected;
  support::FileTimeFromTime(&expected, 1200000000);
  EXPECT_EQ(0, std::memcmp(&expected, &record.firstFileTime, sizeof(expected)));
  EXPECT_EQ(0, std::memcmp(&expected, &record.secondFileTime, sizeof(expected)));
  // Everything after the name's terminator is cleared.
  std::size_t end = std::strlen(record.name);
  for (std::size_t i = end; i < sizeof(record.name); ++i) ASSERT_EQ(0, record.name[i]) << i;
}

TEST_F(FileAccessTest, FileInfoOfNothingIsFalseAndAllZero) {
  support::FileInfoRecord record;
  std::memset(&record, 0xAB, sizeof(record));
  EXPECT_FALSE(support::GetFileInfo("T:\\missing.dat", &record));
  support::FileInfoRecord zero;
  std::memset(&zero, 0, sizeof(zero));
  EXPECT_EQ(0, std::memcmp(&zero, &record, sizeof(record)));
}

// ---- Find data and carrying times over -------------------------------------------------------

constexpr std::uint64_t kUnixEpochAsFileTime = 116444736000000000ull;

std::uint64_t Ticks(const support::FILETIME& time) {
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

TEST_F(FileAccessTest, FindDataOfAFileIsThePlatformsRecord) {
  root_.Write("a.txt", "abcd");
  SetWriteTime("a.txt", 1000000000);
  support::FindData data;
  std::memset(&data, 0xAB, sizeof(data));
  EXPECT_EQ(0, support::GetFindData("T:\\A.TXT", &data));
  EXPECT_STREQ("a.txt", data.cFileName);
  EXPECT_EQ(4u, data.nFileSizeLow);
  EXPECT_EQ(0u, data.dwFileAttributes & support::platform::AttrDirectory);
  EXPECT_EQ(kUnixEpochAsFileTime + 1000000000ull * 10000000ull, Ticks(data.ftLastWriteTime));
}

TEST_F(FileAccessTest, FindDataOfNoFileIsAllZero) {
  root_.MakeDir("sub");
  support::FindData zero;
  std::memset(&zero, 0, sizeof(zero));
  for (const char* path : {"T:\\missing.txt", "T:\\sub", "T:\\"}) {
    support::FindData data;
    std::memset(&data, 0xAB, sizeof(data));
    EXPECT_EQ(0, support::GetFindData(path, &data));
    EXPECT_EQ(0, std::memcmp(&zero, &data, sizeof(data))) << path;
  }
}

TEST_F(FileAccessTest, FindDataCarriesTimesToAnotherFile) {
  root_.Write("from.txt", "a");
  root_.Write("to.txt", "b");
  SetWriteTime("from.txt", 1100000000);
  support::FindData data;
  support::GetFindData("T:\\from.txt", &data);
  EXPECT_EQ(0, support::SetFileTimesFromFindData("T:\\to.txt", &data));
  EXPECT_EQ(1100000000, WriteTimeOf("to.txt"));
}

TEST_F(FileAccessTest, SettingTimesLeavesReadOnlyAndMissingFilesAlone) {
  root_.Write("from.txt", "a");
  root_.Write("locked.txt", "b");
  SetWriteTime("from.txt", 1100000000);
  SetWriteTime("locked.txt", 1200000000);
  ASSERT_TRUE(
      support::platform::SetFileAttributesA("T:\\locked.txt", support::platform::AttrReadOnly));
  SKIP_UNDER_WINE("read-only files open for writing as root");
  support::FindData data;
  support::GetFindData("T:\\from.txt", &data);
  EXPECT_EQ(0, support::SetFileTimesFromFindData("T:\\locked.txt", &data));
  EXPECT_EQ(1200000000, WriteTimeOf("locked.txt"));
  EXPECT_EQ(0, support::SetFileTimesFromFindData("T:\\missing.txt", &data));
  EXPECT_FALSE(fs::exists(Posix("missing.txt")));
}

// ---- Read-only attribute ---------------------------------------------------------------------

struct ReadOnlyCase {
  const char* name;
  bool startReadOnly;
  bool set;
  int result;
  bool endReadOnly;
};

void PrintTo(const ReadOnlyCase& c, std::ostream* os) {
  *os << c.name << (c.startReadOnly ? " read-only" : " writable") << (c.set ? ", set" : ", clear");
}

class SetReadOnlyTest : public FileAccessTest,
                        public ::testing::WithParamInterface<ReadOnlyCase> {};

TEST_P(SetReadOnlyTest, ChangesOnlyWhatIsAsked) {
  const ReadOnlyCase& c = GetParam();
  root_.Write("file.txt", "x");
  root_.MakeDir("dir");
  std::uint32_t start = c.startReadOnly ? support::platform::AttrReadOnly : 0;
  ASSERT_TRUE(support::platform::SetFileAttributesA("T:\\file.txt", start));
  bool hidden =
      support::platform::SetFileAttributesA("T:\\file.txt", start | support::platform::AttrHidden);
  if (!hidden) {
    ASSERT_TRUE(support::platform::SetFileAttributesA("T:\\file.txt", start));
  }
  std::string path = std::string("T:\\") + c.name;
  EXPECT_EQ(c.result, support::SetReadOnly(path.c_str(), c.set));
  std::uint32_t after = support::platform::GetFileAttributesA("T:\\file.txt");
  EXPECT_EQ(c.endReadOnly, (after & support::platform::AttrReadOnly) != 0);
  // The other bits are written back as they were read.
  if (hidden) {
    EXPECT_NE(0u, after & support::platform::AttrHidden);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetReadOnlyTest,
    ::testing::Values(ReadOnlyCase{"file.txt", false, true, support::ReadOnlyChanged, true},
                      ReadOnlyCase{"file.txt", true, true, support::ReadOnlyUnchanged, true},
                      ReadOnlyCase{"file.txt", true, false, support::ReadOnlyChanged, false},
                      ReadOnlyCase{"file.txt", false, false, support::ReadOnlyUnchanged, false},
                      ReadOnlyCase{"FILE.TXT", false, true, support::ReadOnlyChanged, true},
                      ReadOnlyCase{"missing.txt", false, true, support::ReadOnlyNoFile, false},
                      ReadOnlyCase{"dir", false, true, support::ReadOnlyNoFile, false}));

// A write that fails leaves the file as it was and is reported as not confirmed, whichever way
// the bit goes (set: the attribute word, then the mode; cleared: the mode first).
TEST_F(FileAccessTest, SetReadOnlyReportsAFailedWriteAsNotConfirmed) {
  for (const bool set : {true, false}) {
    SCOPED_TRACE(set ? "set" : "clear");
    root_.Write("file.txt", "x");
    ASSERT_TRUE(support::platform::SetFileAttributesA("T:\\file.txt",
                                                      set ? 0 : support::platform::AttrReadOnly));
    support::platform::FailNthIoCall(support::platform::IoCall::SetAttributes, 1,
                                     support::platform::ErrorAccessDenied);
    EXPECT_EQ(support::ReadOnlyNotConfirmed, support::SetReadOnly("T:\\file.txt", set));
    support::platform::ClearIoFailures();
    const std::uint32_t after = support::platform::GetFileAttributesA("T:\\file.txt");
    EXPECT_EQ(!set, (after & support::platform::AttrReadOnly) != 0);
    ASSERT_TRUE(support::platform::SetFileAttributesA("T:\\file.txt", 0));
  }
}

#ifndef _WIN32
// The attribute word as Samba keeps it may hold bits this layer does not manage, and a read-only
// bit of its own: the unmanaged bits stay, the word's read-only bit goes (the mode holds it).
TEST_F(FileAccessTest, SetReadOnlyKeepsTheBitsItDoesNotManage) {
  root_.Write("samba.txt", "x");
  const std::string path = Posix("samba.txt");
  const char value[] = "0x123";  // 0x100 unmanaged, archive, hidden, read-only
  if (::lsetxattr(path.c_str(), "user.DOSATTRIB", value, sizeof(value) - 1, 0) != 0) {
    GTEST_SKIP() << "the file system keeps no extended attributes";
  }
  EXPECT_EQ(support::ReadOnlyChanged, support::SetReadOnly("T:\\SAMBA.TXT", true));
  char stored[32] = {};
  ASSERT_GT(::lgetxattr(path.c_str(), "user.DOSATTRIB", stored, sizeof(stored) - 1), 0);
  EXPECT_STREQ("0x122", stored);
  struct stat status {};
  ASSERT_EQ(0, ::lstat(path.c_str(), &status));
  EXPECT_EQ(0u, status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH));
  EXPECT_EQ(support::ReadOnlyUnchanged, support::SetReadOnly("T:\\samba.txt", true));
  EXPECT_EQ(support::ReadOnlyChanged, support::SetReadOnly("T:\\samba.txt", false));
  EXPECT_NE(0u,
            support::platform::GetFileAttributesA("T:\\samba.txt") & support::platform::AttrHidden);
}

// A link keeps no attributes of its own: setting read-only on it is not confirmed, and the file
// it leads to keeps its mode.
TEST_F(FileAccessTest, SetReadOnlyOfALinkIsNotConfirmed) {
  root_.Write("target.txt", "x");
  ASSERT_EQ(0, ::symlink(Posix("target.txt").c_str(), Posix("link.txt").c_str()));
  EXPECT_EQ(support::ReadOnlyNotConfirmed, support::SetReadOnly("T:\\link.txt", true));
  struct stat status {};
  ASSERT_EQ(0, ::stat(Posix("target.txt").c_str(), &status));
  EXPECT_NE(0u, status.st_mode & S_IWUSR);
}
#endif

// ---- Another process holding a file open ------------------------------------------------------

TEST_F(FileAccessTest, LockedOnlyWhileAnotherProcessHoldsTheFile) {
  root_.Write("held.txt", "x");
  root_.Write("free.txt", "x");
  EXPECT_FALSE(support::IsFileLocked("T:\\held.txt"));
  EXPECT_FALSE(support::IsFileLocked("T:\\missing.txt"));

  testing_support::FileHolder holder(Posix("held.txt"), Posix("holder.log"));
  ASSERT_TRUE(holder.ready()) << "the holder never opened the file";
  EXPECT_TRUE(support::IsFileLocked("T:\\held.txt"));
  EXPECT_TRUE(support::IsFileLocked("t:\\HELD.TXT"));
  EXPECT_FALSE(support::IsFileLocked("T:\\free.txt"));

  holder.Stop();
  EXPECT_FALSE(support::IsFileLocked("T:\\held.txt"));
}

// Entries the search reports as files but that cannot be opened at all, not even by root: a link
// whose target is gone, a socket. The exclusive open fails for another reason than a sharing
// violation, so nobody holds them.
TEST_F(FileAccessTest, NotLockedWhenTheOpenFailsForAnotherReason) {
#ifdef _WIN32
  SKIP_ON_WINDOWS("a dangling link and a socket: entries of a POSIX folder that no open reaches");
#else
  fs::create_symlink(Posix("gone.txt"), Posix("dangling.txt"));
  int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_LE(0, listener);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string socketPath = Posix("socket.txt");
  ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  ASSERT_EQ(0, ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
  for (const char* path : {"T:\\dangling.txt", "T:\\socket.txt"}) {
    ASSERT_TRUE(support::FileExists(path)) << path;
    EXPECT_EQ(nullptr, support::OpenFileReconnecting(path, "rb")) << path << " can be opened";
    EXPECT_FALSE(support::IsFileLocked(path)) << path;
  }
  ::close(listener);
#endif
}

// ---- Free space --------------------------------------------------------------------------------

TEST_F(FileAccessTest, FreeSpaceOfNoDriveIsZero) {
  EXPECT_EQ(0.0, support::FreeDiskSpace('Q'));
  EXPECT_EQ(0.0, support::FreeDiskSpace('\0'));
}

TEST_F(FileAccessTest, FreeSpaceOfAnExistingDriveIsPositive) {
  EXPECT_GT(support::FreeDiskSpace('T'), 0.0);
}

struct FreeSpaceCase {
  const char* size;
  double bytes;
};

void PrintTo(const FreeSpaceCase& c, std::ostream* os) { *os << "size=" << c.size; }

class FreeSpaceTest : public FileAccessTest, public ::testing::WithParamInterface<FreeSpaceCase> {
 protected:
  void TearDown() override {
#ifndef _WIN32
    if (mounted_) testing_support::RunToEnd({"umount", mountPoint_}, Posix("umount.log"));
#endif
    FileAccessTest::TearDown();
  }
  std::string mountPoint_;
  bool mounted_ = false;
};

// An empty tmpfs of a known size answers with exactly that size, also beyond 32 bits.
TEST_P(FreeSpaceTest, IsTheWholeCountAvailableToTheCaller) {
#ifdef _WIN32
  SKIP_ON_WINDOWS("the drive of a known size is a tmpfs that mount(8) puts on a folder");
#else
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs of a known size needs root";
  mountPoint_ = root_.MakeDir("ram").string();
  std::string options = std::string("size=") + GetParam().size;
  mounted_ =
      testing_support::RunToEnd({"mount", "-t", "tmpfs", "-o", options, "tmpfs", mountPoint_},
                                Posix("mount.log")) == 0;
  if (!mounted_) GTEST_SKIP() << "this machine does not let the tests mount a tmpfs";
  ASSERT_TRUE(support::platform::SetDriveMapping('R', DriveKind::Ramdisk, mountPoint_.c_str()));
  EXPECT_EQ(GetParam().bytes, support::FreeDiskSpace('R'));
#endif
}

INSTANTIATE_TEST_SUITE_P(Sizes, FreeSpaceTest,
                         ::testing::Values(FreeSpaceCase{"1m", 1048576.0},
                                           FreeSpaceCase{"5g", 5368709120.0}));

// ---- Streams -----------------------------------------------------------------------------------

TEST_F(FileAccessTest, OpensStreamsWithTheModeGiven) {
  root_.Write("in.txt", "line\r\n");
  std::FILE* in = support::OpenFileReconnecting("T:\\IN.TXT", "rb");
  ASSERT_NE(nullptr, in);
  char buffer[16] = {};
  EXPECT_EQ(6u, std::fread(buffer, 1, sizeof(buffer), in));
  std::fclose(in);

  std::FILE* out = support::OpenFileReconnecting("T:\\out.bin", "wb");
  ASSERT_NE(nullptr, out);
  std::fputs("xy", out);
  std::fclose(out);
  EXPECT_EQ("xy", root_.Read("out.bin"));

  EXPECT_EQ(nullptr, support::OpenFileReconnecting("T:\\missing.txt", "r"));
  EXPECT_EQ(nullptr, support::OpenFileReconnecting("T:\\nodir\\new.txt", "wb"));
  EXPECT_EQ(nullptr, support::OpenFileReconnecting("relative\\missing.txt", "r"));
}

// ---- Working directory -------------------------------------------------------------------------

TEST_F(FileAccessTest, WorkingDirectoryInDriveForm) {
  root_.MakeDir("Daten");
  ASSERT_EQ(0, support::platform::ChangeDirectory("T:\\Daten"));
  EXPECT_EQ("T:\\Daten", WorkingDirectory());
}

// A working directory of 259 characters or more does not fit and gives the empty text; the
// caller's buffer of 259 characters is never written beyond.
TEST_F(FileAccessTest, WorkingDirectoryTooLongGivesEmptyText) {
  struct Case {
    std::size_t length;
    bool fits;
  };
  for (Case c : {Case{258, true}, Case{259, false}, Case{300, false}}) {
    // "T:\" then levels of at most 50 characters, until the drive form has c.length characters.
    std::string drivePath = "T:";
    fs::path posix = root_.path();
    for (char letter = 'a'; drivePath.size() < c.length; ++letter) {
      std::size_t room = c.length - drivePath.size() - 1;
      std::size_t level = room < 50 ? room : 50;
      if (room - level == 1) --level;  // leave room for one more "\x"
      std::string name(level, letter);
      drivePath += "\\" + name;
      posix /= name;
    }
    fs::create_directories(posix);
#ifdef _WIN32
    // Windows keeps no working directory of MAX_PATH - 1 characters or more: where it refuses
    // one, nothing can read one back.
    if (!c.fits) {
      SKIP_UNDER_WINE(
          "a working directory of 259 characters is taken, and reading it back "
          "ends the process in Wine's heap");
    }
    if (support::platform::ChangeDirectory(drivePath.c_str()) != 0 && !c.fits) continue;
#else
    ASSERT_EQ(0, ::chdir(posix.c_str()));
#endif
    std::vector<char> buffer(259 + 8, 'G');
    support::GetWorkingDirectory(buffer.data());
    if (c.fits) {
      EXPECT_EQ(drivePath, std::string(buffer.data()));
    } else {
      EXPECT_STREQ("", buffer.data()) << c.length;
    }
    for (std::size_t i = 259; i < buffer.size(); ++i) ASSERT_EQ('G', buffer[i]) << c.length;
  }
}

struct ChangeCase {
  const char* start;
  const char* path;
  int result;
  const char* after;
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.start << " -> " << c.path; }

class ChangeToDirectoryTest : public FileAccessTest,
                              public ::testing::WithParamInterface<ChangeCase> {
 protected:
  void SetUp() override {
    FileAccessTest::SetUp();
    root_.MakeDir("Daten/x");
    root_.MakeDir("other");
    other_.MakeDir("Daten/x");
    ASSERT_TRUE(testing_support::MapTestDriveLetter('D', other_.str()));
  }
#ifdef _WIN32
  void TearDown() override {
    testing_support::UnmapTestDriveLetter('D');
    FileAccessTest::TearDown();
  }
#endif
  TempDir other_;
};

TEST_P(ChangeToDirectoryTest, SelectsADriveOnlyForADesignator) {
  const ChangeCase& c = GetParam();
  ASSERT_EQ(0, support::platform::ChangeDirectory(c.start));
  EXPECT_EQ(c.result, support::ChangeToDirectory(c.path)) << c.path;
  std::string after = c.after;
#ifdef _WIN32
  // Windows keeps the letter as the caller wrote it: "t:\other" reads back so.
  if (c.result == 0 && c.path[1] == ':') after[0] = c.path[0];
#endif
  EXPECT_EQ(after, WorkingDirectory()) << c.path;
  EXPECT_EQ((c.after[0] & ~0x20) - 'A' + 1, support::platform::CurrentDrive()) << c.path;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ChangeToDirectoryTest,
    ::testing::Values(
        // A relative path that begins with an upper-case letter stays on the current drive.
        ChangeCase{"T:\\", "Daten\\x", 0, "T:\\Daten\\x"},
        ChangeCase{"T:\\", "Daten", 0, "T:\\Daten"},
        ChangeCase{"T:\\", "D:\\Daten", 0, "D:\\Daten"},
        ChangeCase{"D:\\Daten", "T:\\other", 0, "T:\\other"},
        // A lower-case letter selects no drive itself, yet the directory still changes.
        ChangeCase{"D:\\Daten", "t:\\other", 0, "T:\\other"},
        // Failures leave the working directory, and the drive, as they were.
        ChangeCase{"T:\\other", "D:\\missing", -1, "T:\\other"},
        ChangeCase{"T:\\other", "Q:\\", -1, "T:\\other"},
        ChangeCase{"T:\\other", "missing", -1, "T:\\other"},
        ChangeCase{"D:\\Daten", "T:\\Daten\\missing", -1, "D:\\Daten"}));

// A working directory that lies in no drive (no Z: for "/" here) is kept by a failed change just
// the same; a change that succeeds leads onto the drive.
TEST_F(FileAccessTest, ChangeFromOutsideEveryDrive) {
  SKIP_ON_WINDOWS("every folder there lies on a drive");
  root_.MakeDir("Daten");
  support::platform::ClearDriveMapping('Z');
  TempDir outside;
  struct Case {
    const char* path;
    int result;
    fs::path after;
  };
  const Case cases[] = {
      {"T:\\missing", -1, outside.path()},
      {"Q:\\", -1, outside.path()},
      {"T:\\Daten", 0, root_.path() / "Daten"},
      {"t:\\Daten", 0, root_.path() / "Daten"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(0, ::chdir(outside.str().c_str()));
    ASSERT_EQ(0, support::platform::CurrentDrive());
    EXPECT_EQ(c.result, support::ChangeToDirectory(c.path)) << c.path;
    EXPECT_EQ(fs::canonical(c.after), fs::current_path()) << c.path;
  }
}

// ---- The reconnection rule ---------------------------------------------------------------------

// Drive N: is a remembered network drive whose mount point is not mounted now; its fstab entry
// binds a folder with x.txt and sub\ onto the mount point, so the files appear only once the drive
// has been connected.
class NetworkDriveTest : public FileAccessTest {
 protected:
  void SetUp() override {
#ifdef _WIN32
    SKIP_ON_WINDOWS("the remembered network drive is an fstab entry that mount(8) connects");
#else
    if (::geteuid() != 0) GTEST_SKIP() << "mounting the test share needs root";
    FileAccessTest::SetUp();
    share_ = root_.MakeDir("share").string();
    mountPoint_ = root_.MakeDir("mnt").string();
    root_.Write("share/x.txt", "hello");
    root_.MakeDir("share/sub");
    std::ofstream(config_.path() / "fstab")
        << share_ << " " << mountPoint_ << " none bind,noauto 0 0\n";
    ::setenv("BRELVANT_FSTAB", (config_.path() / "fstab").c_str(), 1);
    ASSERT_TRUE(support::platform::SetDriveMapping('N', DriveKind::Network, mountPoint_.c_str(),
                                                   "\\\\loopback\\share"));
    ASSERT_FALSE(testing_support::IsMountPoint(mountPoint_));
#endif
  }
  void TearDown() override {
#ifndef _WIN32
    while (!mountPoint_.empty() && testing_support::IsMountPoint(mountPoint_)) {
      if (testing_support::RunToEnd({"umount", mountPoint_}, Posix("umount.log")) != 0) break;
    }
#endif
  }
  std::string share_;
  std::string mountPoint_;
};

class ReconnectionTest : public NetworkDriveTest,
                         public ::testing::WithParamInterface<const char*> {};

TEST_P(ReconnectionTest, SucceedsAtTheFirstCall) {
  std::string what = GetParam();
  if (what == "FileExists") {
    EXPECT_TRUE(support::FileExists("N:\\x.txt"));
  } else if (what == "FileExistsLowerCase") {
    EXPECT_TRUE(support::FileExists("n:\\x.txt"));
  } else if (what == "DirectoryExists") {
    EXPECT_TRUE(support::DirectoryExists("N:\\sub"));
  } else if (what == "FileSize") {
    EXPECT_EQ(5u, support::FileSize("N:\\x.txt"));
  } else if (what == "FileWriteTime") {
    EXPECT_NE(0, support::FileWriteTime("N:\\x.txt"));
  } else if (what == "GetFileInfo") {
    support::FileInfoRecord record;
    EXPECT_TRUE(support::GetFileInfo("N:\\x.txt", &record));
    EXPECT_STREQ("x.txt", record.name);
  } else if (what == "OpenFileReconnecting") {
    std::FILE* stream = support::OpenFileReconnecting("N:\\x.txt", "rb");
    EXPECT_NE(nullptr, stream);
    if (stream != nullptr) std::fclose(stream);
  } else if (what == "FileExistsLong") {
    EXPECT_TRUE(support::FileExistsLong("N:\\x.txt"));
  } else if (what == "FreeDiskSpace") {
    EXPECT_GT(support::FreeDiskSpace('N'), 0.0);
  }
  EXPECT_TRUE(testing_support::IsMountPoint(mountPoint_)) << what;
}

INSTANTIATE_TEST_SUITE_P(Functions, ReconnectionTest,
                         ::testing::Values("FileExists", "FileExistsLowerCase", "DirectoryExists",
                                           "FileSize", "FileWriteTime", "GetFileInfo",
                                           "OpenFileReconnecting", "FileExistsLong",
                                           "FreeDiskSpace"));

// Paths without a drive letter are tried twice but never reconnect a drive, not even when they
// begin with the drive's letter.
TEST_F(NetworkDriveTest, PathsWithoutADriveLetterNeverReconnect) {
  for (const char* path : {"N\\x.txt", "n\\x.txt", "N", "Nx.txt", "\\\\loopback\\share\\x.txt"}) {
    EXPECT_FALSE(support::FileExists(path)) << path;
    EXPECT_FALSE(support::DirectoryExists(path)) << path;
    EXPECT_EQ(nullptr, support::OpenFileReconnecting(path, "rb")) << path;
    EXPECT_FALSE(testing_support::IsMountPoint(mountPoint_)) << path;
  }
}

// A drive that cannot be connected leaves the answer at "not found" after the one retry.
TEST_F(NetworkDriveTest, UnreachableDriveIsNotFound) {
  std::ofstream(config_.path() / "fstab", std::ios::trunc) << "";
  EXPECT_FALSE(support::FileExists("N:\\x.txt"));
  EXPECT_EQ(nullptr, support::OpenFileReconnecting("N:\\x.txt", "rb"));
  EXPECT_FALSE(testing_support::IsMountPoint(mountPoint_));
}

}  // namespace
