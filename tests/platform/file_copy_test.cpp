// The platform's copy of one open file: the facts of the open source, the copy's refusals, a
// source that changes while it is copied, and holes kept whether the kernel copies or the
// read/write loop does.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "support/platform/platform.h"
#include "support/platform/test_hooks.h"
#include "tests/testing/drive_fixture.h"
#include "tests/testing/file_times.h"
#include "tests/testing/wine.h"

namespace {

namespace platform = support::platform;
using testing_support::MappedDriveTest;

// Each byte depends on its position alone, so Bytes(5000) is also the start of Bytes(9000). The i
// / 509 term breaks the 256-byte period of i * 7: byte 0 is 0 while byte 4096 is 8, so a page
// copied to the wrong place shows. The Windows build has no caller, hence maybe_unused.
[[maybe_unused]] std::string Bytes(std::size_t size) {
  std::string data(size, '\0');
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i * 7 + i / 509);
  return data;
}

class PlatformCopyTest : public MappedDriveTest {
 protected:
  // An armed failure that the test never reached would otherwise hit the next test's I/O. The
  // handle goes before the base class takes down its part, and it may still be InvalidFileHandle
  // here when a test opened nothing.
  void TearDown() override {
    platform::ClearIoFailures();
    platform::CloseFileHandle(handle_);
    MappedDriveTest::TearDown();
  }
  // Closes the previous source first, so a test may open several in a row without leaking one.
  // handle_ and facts_ then describe the latest source; a test that compares two sources has to
  // save the earlier facts itself.
  std::uint32_t Open(const char* path) {
    platform::CloseFileHandle(handle_);
    return platform::OpenFileToCopy(path, &handle_, &facts_);
  }
  // The entries of the drive's root, sorted, each followed by a blank.
  std::string Names() const {
    // directory_iterator gives no fixed order; the set makes the result comparable with a literal
    // such as "dir ro.txt s.txt ".
    std::set<std::string> sorted;
    for (const auto& entry : std::filesystem::directory_iterator(temp.path())) {
      sorted.insert(entry.path().filename().string());
    }
    std::string names;
    for (const std::string& name : sorted) names += name + " ";
    return names;
  }
  // Hidden and read-only (with archive), set with the system's own calls.
  void MakeHiddenAndReadOnly(const std::string& relative) const {
#ifdef _WIN32
    ASSERT_TRUE(::SetFileAttributesA(Posix(relative).c_str(), FILE_ATTRIBUTE_HIDDEN |
                                                                  FILE_ATTRIBUTE_READONLY |
                                                                  FILE_ATTRIBUTE_ARCHIVE));
#else
    // Hidden (0x02) and archive (0x20) are kept as the four characters "0x22", without a
    // terminating zero; read-only comes from the mode 0444. The attribute is written before the
    // chmod because a user without root rights needs write permission on the file to set it.
    ASSERT_EQ(0, ::setxattr(Posix(relative).c_str(), "user.DOSATTRIB", "0x22", 4, 0));
    ::chmod(Posix(relative).c_str(), 0444);
#endif
  }
  void MakeReadOnly(const std::string& relative) const {
    // Clearing all the bits and then adding the three for reading ends at 0444 whatever mode the
    // file had.
    std::filesystem::permissions(Posix(relative), std::filesystem::perms::all,
                                 std::filesystem::perm_options::remove);
    std::filesystem::permissions(Posix(relative),
                                 std::filesystem::perms::owner_read |
                                     std::filesystem::perms::group_read |
                                     std::filesystem::perms::others_read,
                                 std::filesystem::perm_options::add);
  }

#ifndef _WIN32
  // A file of `size` bytes that holds data only in its first and last 4 KiB.
  void WriteSparse(const std::string& relative, off_t size) const {
    // O_TRUNC drops the blocks of an earlier file of this name, so the middle is a hole again. The
    // second pwrite lies beyond the end and extends the file without filling the gap: with 1 MiB,
    // data lies at 0 to 4095 and 1044480 to 1048575. The size must be at least 8192 or the two
    // pages overlap.
    const int fd = ::open(Posix(relative).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const std::string page = Bytes(4096);
    ASSERT_EQ(4096, ::pwrite(fd, page.data(), page.size(), 0));
    ASSERT_EQ(4096, ::pwrite(fd, page.data(), page.size(), size - 4096));
    ::close(fd);
  }

  std::string BytesAt(const std::string& relative, off_t at, std::size_t count) const {
    // Gives fewer than `count` bytes when the file ends earlier and "" when the open or the read
    // fails, so a comparison with the expected bytes also checks the length.
    std::string bytes(count, '\0');
    const int fd = ::open(Posix(relative).c_str(), O_RDONLY);
    const ssize_t got = ::pread(fd, bytes.data(), count, at);
    ::close(fd);
    bytes.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    return bytes;
  }
#endif

  platform::FileHandle handle_ = platform::InvalidFileHandle;
  // What the source was when it was opened. The tests hand facts_.size to CopyOpenedFile, so the
  // copy is measured by that moment and not by the file's present size.
  platform::FileFacts facts_ = {};
};

TEST_F(PlatformCopyTest, FactsOfTheOpenSource) {
  temp.Write("a.txt", "12345");
  ASSERT_TRUE(testing_support::WriteFileTimes(Posix("a.txt"), {1300000000, 5}, {1200000000, 700}));
  MakeHiddenAndReadOnly("a.txt");
  // A second name for the same file must give the same volume and index, while c.txt, with equal
  // contents, must give another index.
  std::filesystem::create_hard_link(Posix("a.txt"), Posix("b.txt"));
  temp.Write("c.txt", "12345");

  ASSERT_EQ(platform::ErrorSuccess, Open("T:\\A.TXT"));
  EXPECT_EQ(5u, facts_.size);
  // Read-only 0x01, hidden 0x02 and archive 0x20 together.
  EXPECT_EQ(0x23u, facts_.attributes);
  // 100-ns ticks since 1601: the nanoseconds kept to that precision.
  const std::uint64_t write = (std::uint64_t{facts_.lastWriteTime.dwHighDateTime} << 32) |
                              facts_.lastWriteTime.dwLowDateTime;
  // 11644473600 is the number of seconds from 1601 to 1970, and the 700 ns of the write time make
  // the last 7 ticks.
  EXPECT_EQ((1200000000ull + 11644473600ull) * 10000000ull + 7, write);
  const platform::FileFacts first = facts_;
  ASSERT_EQ(platform::ErrorSuccess, Open("T:\\b.txt"));
  EXPECT_EQ(first.volume, facts_.volume);
  EXPECT_EQ(first.fileIndex, facts_.fileIndex);
  ASSERT_EQ(platform::ErrorSuccess, Open("T:\\c.txt"));
  EXPECT_NE(first.fileIndex, facts_.fileIndex);
  EXPECT_EQ(platform::AttrArchive, facts_.attributes);
}

TEST_F(PlatformCopyTest, WhatCannotBeOpened) {
  temp.MakeDir("dir");
  EXPECT_EQ(platform::ErrorFileNotFound, Open("T:\\missing.txt"));
  // A failed open must leave the invalid handle behind, since the next Open and TearDown pass
  // handle_ to CloseFileHandle again.
  EXPECT_EQ(platform::InvalidFileHandle, handle_);
  EXPECT_NE(platform::ErrorSuccess, Open("T:\\nodir\\missing.txt"));
  EXPECT_EQ(platform::ErrorAccessDenied, Open("T:\\dir"));
  EXPECT_EQ(platform::InvalidFileHandle, handle_);
#ifndef _WIN32  // a named pipe in a folder is Linux's
  ASSERT_EQ(0, ::mkfifo(Posix("fifo").c_str(), 0644));
  // Opening a pipe for reading normally blocks until somebody opens it for writing, so a plain
  // open would hang the test here.
  EXPECT_EQ(platform::ErrorAccessDenied, Open("T:\\fifo")) << "and it did not wait for a writer";
  EXPECT_EQ(platform::InvalidFileHandle, handle_);
#endif
}

TEST_F(PlatformCopyTest, RefusalsChangeNothing) {
  temp.Write("s.txt", "source");
  temp.Write("ro.txt", "read-only");
  MakeReadOnly("ro.txt");
  temp.MakeDir("dir");
  ASSERT_EQ(platform::ErrorSuccess, Open("T:\\s.txt"));
  // The target is the source itself in other letters. Were that missed, replacing the target would
  // destroy the data being read. CopyReplaceReadOnly is passed so that the refusal cannot come
  // from the read-only rule.
  EXPECT_EQ(platform::ErrorSharingViolation,
            platform::CopyOpenedFile(handle_, facts_.size, "T:\\S.TXT", platform::InvalidAttributes,
                                     platform::CopyReplaceReadOnly));
  // With flags 0 the read-only target is refused; the same call with CopyReplaceReadOnly succeeds
  // further down. Root may write to a file of mode 0444, so the mode bits alone would not stop the
  // copy in a run as root.
  EXPECT_EQ(
      platform::ErrorAccessDenied,
      platform::CopyOpenedFile(handle_, facts_.size, "T:\\ro.txt", platform::InvalidAttributes, 0));
  EXPECT_EQ(platform::ErrorAccessDenied,
            platform::CopyOpenedFile(handle_, facts_.size, "T:\\dir", platform::InvalidAttributes,
                                     platform::CopyReplaceReadOnly));
  EXPECT_EQ(platform::ErrorAccessDenied,
            platform::CopyOpenedFile(handle_, facts_.size, "T:\\", platform::InvalidAttributes,
                                     platform::CopyReplaceReadOnly));
  EXPECT_EQ("source", temp.Read("s.txt"));
  EXPECT_EQ("read-only", temp.Read("ro.txt"));
  EXPECT_EQ(platform::ErrorSuccess,
            platform::CopyOpenedFile(handle_, facts_.size, "T:\\ro.txt",
                                     platform::InvalidAttributes, platform::CopyReplaceReadOnly));
  EXPECT_EQ("source", temp.Read("ro.txt"));
  EXPECT_EQ("dir ro.txt s.txt ", Names()) << "no temporary name is left";
}

// A source that loses its end while it is copied fails (the copy would hold bytes it never had);
// one that grows gives what it had when it was opened.
TEST_F(PlatformCopyTest, SourceChangingWhileCopied) {
#ifdef _WIN32
  SKIP_ON_WINDOWS("the source is held without sharing its writing there: nobody may change it");
#else
  for (bool sparse : {false, true}) {
    SCOPED_TRACE(sparse ? "sparse" : "dense");
    if (sparse) {
      WriteSparse("s.bin", 1 << 20);
    } else {
      temp.Write("s.bin", Bytes(200000));
    }
    ASSERT_EQ(platform::ErrorSuccess, Open("T:\\s.bin"));
    const std::uint64_t size = facts_.size;
    // The handle stays open on the same file, which now holds 1000 bytes of the 200000 or 1048576
    // promised by `size`. The copy has to notice the early end and leave no target.
    ASSERT_EQ(0, ::truncate(Posix("s.bin").c_str(), 1000));
    EXPECT_EQ(platform::ErrorHandleEof,
              platform::CopyOpenedFile(handle_, size, "T:\\t.bin", platform::InvalidAttributes, 0));
    EXPECT_FALSE(Exists("t.bin"));

    temp.Write("g.bin", Bytes(5000));
    ASSERT_EQ(platform::ErrorSuccess, Open("T:\\g.bin"));
    temp.Write("g.bin", Bytes(9000));
    EXPECT_EQ(platform::ErrorSuccess, platform::CopyOpenedFile(handle_, facts_.size, "T:\\t.bin",
                                                               platform::InvalidAttributes, 0));
    // The first 5000 bytes of the grown file equal the old contents, so this holds whether they
    // are read before or after the growth; what must not appear is byte 5000 and beyond.
    EXPECT_EQ(Bytes(5000), temp.Read("t.bin"));
    // The next round expects t.bin to be absent after its failed copy, so this round's file must
    // go.
    std::filesystem::remove(Posix("t.bin"));
  }
#endif
}

// Holes stay holes, by the kernel's copy and by the read/write loop it falls back to when the
// kernel answers that it cannot copy between these files (forced here with the failure switch).
TEST_F(PlatformCopyTest, HolesAreKeptEitherWay) {
#ifdef _WIN32
  SKIP_ON_WINDOWS("holes are the posix copy's: the Win32 copy reads and writes every byte");
#else
  const off_t size = 64 << 20;
  WriteSparse("sparse.bin", size);
  const std::string page = Bytes(4096);
  for (bool fallBack : {false, true}) {
    SCOPED_TRACE(fallBack ? "read/write" : "kernel");
    ASSERT_EQ(platform::ErrorSuccess, Open("T:\\sparse.bin"));
    // Armed after Open, so that opening the source cannot use up the failure meant for the copy.
    if (fallBack) platform::FailNthIoCall(platform::IoCall::Read, 1, 17);  // ERROR_NOT_SAME_DEVICE
    ASSERT_EQ(platform::ErrorSuccess, platform::CopyOpenedFile(handle_, facts_.size, "T:\\copy.bin",
                                                               platform::InvalidAttributes, 0));
    // In the second round this proves that the copy ran into the forced failure and really went on
    // with the loop.
    EXPECT_FALSE(platform::IoFailurePending(platform::IoCall::Read));
    struct stat copied {};
    ASSERT_EQ(0, ::stat(Posix("copy.bin").c_str(), &copied));
    EXPECT_EQ(size, copied.st_size);
    // st_blocks counts units of 512 bytes. Filled holes would take 131072 of them for 64 MiB; the
    // two data pages need 16, and the limit of 2048 leaves room for the file system's own block
    // size.
    EXPECT_LT(copied.st_blocks * 512, 1 << 20) << "holes were filled";
    EXPECT_EQ(page, BytesAt("copy.bin", 0, 4096));
    // Asks for 8192 bytes where 4096 are left, so bytes added behind the end would show as well.
    EXPECT_EQ(page, BytesAt("copy.bin", size - 4096, 8192));
    EXPECT_EQ(std::string(4096, '\0'), BytesAt("copy.bin", size / 2, 4096));
    std::filesystem::remove(Posix("copy.bin"));
  }
#endif
}

// The copy gets the source's times only when asked, to the nanosecond (to 100 ns on Windows),
// as they were before the copy read the source.
TEST_F(PlatformCopyTest, TimesOnRequest) {
  using testing_support::AsKept;
  using testing_support::FileInstant;
  temp.Write("s.txt", "timed");
  const FileInstant access{1000000000, 111}, write{1100000000, 222};
  for (std::uint32_t flags : {0u, platform::CopyKeepTimes}) {
    // Set anew in each round, because the copy of the round before has read the source.
    ASSERT_TRUE(testing_support::WriteFileTimes(Posix("s.txt"), access, write));
    ASSERT_EQ(platform::ErrorSuccess, Open("T:\\s.txt"));
    ASSERT_EQ(platform::ErrorSuccess, platform::CopyOpenedFile(handle_, facts_.size, "T:\\t.txt",
                                                               platform::InvalidAttributes, flags));
    testing_support::FileTimesRead copy;
    ASSERT_TRUE(testing_support::ReadFileTimes(Posix("t.txt"), &copy));
    // One check for both rounds: without the flag the copy's times must differ from the source's,
    // with it they must be equal.
    EXPECT_EQ(flags != 0, copy.write == AsKept(write));
    EXPECT_EQ(flags != 0, copy.access == AsKept(access));
  }
}

// Reading for a copy is no access: the source's access time stays as it was.
TEST_F(PlatformCopyTest, TheSourcesAccessTimeIsKept) {
  SKIP_UNDER_WINE("reading moves the access time even when the handle asks to keep it");
  // The access time is older than the write time on purpose: a Linux mount with relatime moves the
  // access time on a read in just that case, so an ordinary read would be noticed.
  const testing_support::FileInstant access{1000000000, 111}, write{1100000000, 222};
  temp.Write("s.txt", "timed");
  ASSERT_TRUE(testing_support::WriteFileTimes(Posix("s.txt"), access, write));
  ASSERT_EQ(platform::ErrorSuccess, Open("T:\\s.txt"));
  ASSERT_EQ(platform::ErrorSuccess,
            platform::CopyOpenedFile(handle_, facts_.size, "T:\\t.txt", platform::InvalidAttributes,
                                     platform::CopyKeepTimes));
  testing_support::FileTimesRead source;
  ASSERT_TRUE(testing_support::ReadFileTimes(Posix("s.txt"), &source));
  EXPECT_EQ(testing_support::AsKept(access), source.access);
}

}  // namespace
