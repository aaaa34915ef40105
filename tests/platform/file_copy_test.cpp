// The platform's copy of one open file: the facts of the open source, the copy's refusals, a
// source that changes while it is copied, and holes kept whether the kernel copies or the
// read/write loop does.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/drive_fixture.h"
#include "support/platform/platform.h"

namespace {

namespace platform = support::platform;
using testing_support::MappedDriveTest;

std::string Bytes(std::size_t size) {
  std::string data(size, '\0');
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i * 7 + i / 509);
  return data;
}

class PlatformCopyTest : public MappedDriveTest {
 protected:
  void TearDown() override {
    platform::ClearIoFailures();
    platform::CloseFileHandle(handle_);
    MappedDriveTest::TearDown();
  }
  std::uint32_t Open(const char* path) {
    platform::CloseFileHandle(handle_);
    return platform::OpenFileToCopy(path, &handle_, &facts_);
  }
  // The entries of the drive's root, sorted, each followed by a blank.
  std::string Names() const {
    std::set<std::string> sorted;
    for (const auto& entry : std::filesystem::directory_iterator(temp.path())) {
      sorted.insert(entry.path().filename().string());
    }
    std::string names;
    for (const std::string& name : sorted) names += name + " ";
    return names;
  }
  // A file of `size` bytes that holds data only in its first and last 4 KiB.
  void WriteSparse(const std::string& relative, off_t size) const {
    const int fd = ::open(Posix(relative).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const std::string page = Bytes(4096);
    ASSERT_EQ(4096, ::pwrite(fd, page.data(), page.size(), 0));
    ASSERT_EQ(4096, ::pwrite(fd, page.data(), page.size(), size - 4096));
    ::close(fd);
  }

  std::string BytesAt(const std::string& relative, off_t at, std::size_t count) const {
    std::string bytes(count, '\0');
    const int fd = ::open(Posix(relative).c_str(), O_RDONLY);
    const ssize_t got = ::pread(fd, bytes.data(), count, at);
    ::close(fd);
    bytes.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    return bytes;
  }

  platform::FileHandle handle_ = platform::InvalidFileHandle;
  platform::FileFacts facts_ = {};
};

TEST_F(PlatformCopyTest, FactsOfTheOpenSource) {
  temp.Write("a.txt", "12345");
  ASSERT_EQ(0, ::setxattr(Posix("a.txt").c_str(), "user.DOSATTRIB", "0x22", 4, 0));
  ::chmod(Posix("a.txt").c_str(), 0444);
  const timespec times[2] = {{1300000000, 5}, {1200000000, 700}};
  ASSERT_EQ(0, ::utimensat(AT_FDCWD, Posix("a.txt").c_str(), times, 0));
  std::filesystem::create_hard_link(Posix("a.txt"), Posix("b.txt"));
  temp.Write("c.txt", "12345");

  ASSERT_EQ(platform::ErrorSuccess, Open("T:\\A.TXT"));
  EXPECT_EQ(5u, facts_.size);
  EXPECT_EQ(0x23u, facts_.attributes);
  // 100-ns ticks since 1601: the nanoseconds kept to that precision.
  const std::uint64_t write = (std::uint64_t{facts_.lastWriteTime.dwHighDateTime} << 32) |
                              facts_.lastWriteTime.dwLowDateTime;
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
  ASSERT_EQ(0, ::mkfifo(Posix("fifo").c_str(), 0644));
  EXPECT_EQ(platform::ErrorFileNotFound, Open("T:\\missing.txt"));
  EXPECT_EQ(platform::InvalidFileHandle, handle_);
  EXPECT_NE(platform::ErrorSuccess, Open("T:\\nodir\\missing.txt"));
  EXPECT_EQ(platform::ErrorAccessDenied, Open("T:\\dir"));
  EXPECT_EQ(platform::ErrorAccessDenied, Open("T:\\fifo")) << "and it did not wait for a writer";
  EXPECT_EQ(platform::InvalidFileHandle, handle_);
}

TEST_F(PlatformCopyTest, RefusalsChangeNothing) {
  temp.Write("s.txt", "source");
  temp.Write("ro.txt", "read-only");
  ::chmod(Posix("ro.txt").c_str(), 0444);
  temp.MakeDir("dir");
  ASSERT_EQ(platform::ErrorSuccess, Open("T:\\s.txt"));
  EXPECT_EQ(platform::ErrorSharingViolation,
            platform::CopyOpenedFile(handle_, facts_.size, "T:\\S.TXT", platform::InvalidAttributes,
                                     platform::CopyReplaceReadOnly));
  EXPECT_EQ(platform::ErrorAccessDenied,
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
            platform::CopyOpenedFile(handle_, facts_.size, "T:\\ro.txt", platform::InvalidAttributes,
                                     platform::CopyReplaceReadOnly));
  EXPECT_EQ("source", temp.Read("ro.txt"));
  EXPECT_EQ("dir ro.txt s.txt ", Names()) << "no temporary name is left";
}

// A source that loses its end while it is copied fails (the copy would hold bytes it never had);
// one that grows gives what it had when it was opened.
TEST_F(PlatformCopyTest, SourceChangingWhileCopied) {
  for (bool sparse : {false, true}) {
    SCOPED_TRACE(sparse ? "sparse" : "dense");
    if (sparse) {
      WriteSparse("s.bin", 1 << 20);
    } else {
      temp.Write("s.bin", Bytes(200000));
    }
    ASSERT_EQ(platform::ErrorSuccess, Open("T:\\s.bin"));
    const std::uint64_t size = facts_.size;
    ASSERT_EQ(0, ::truncate(Posix("s.bin").c_str(), 1000));
    EXPECT_EQ(platform::ErrorHandleEof,
              platform::CopyOpenedFile(handle_, size, "T:\\t.bin", platform::InvalidAttributes, 0));
    EXPECT_FALSE(Exists("t.bin"));

    temp.Write("g.bin", Bytes(5000));
    ASSERT_EQ(platform::ErrorSuccess, Open("T:\\g.bin"));
    temp.Write("g.bin", Bytes(9000));
    EXPECT_EQ(platform::ErrorSuccess,
              platform::CopyOpenedFile(handle_, facts_.size, "T:\\t.bin", platform::InvalidAttributes,
                                       0));
    EXPECT_EQ(Bytes(5000), temp.Read("t.bin"));
    std::filesystem::remove(Posix("t.bin"));
  }
}

// Holes stay holes, by the kernel's copy and by the read/write loop it falls back to when the
// kernel answers that it cannot copy between these files (forced here with the failure switch).
TEST_F(PlatformCopyTest, HolesAreKeptEitherWay) {
  const off_t size = 64 << 20;
  WriteSparse("sparse.bin", size);
  const std::string page = Bytes(4096);
  for (bool fallBack : {false, true}) {
    SCOPED_TRACE(fallBack ? "read/write" : "kernel");
    ASSERT_EQ(platform::ErrorSuccess, Open("T:\\sparse.bin"));
    if (fallBack) platform::FailNthIoCall(platform::IoCall::Read, 1, 17);  // ERROR_NOT_SAME_DEVICE
    ASSERT_EQ(platform::ErrorSuccess,
              platform::CopyOpenedFile(handle_, facts_.size, "T:\\copy.bin",
                                       platform::InvalidAttributes, 0));
    EXPECT_FALSE(platform::IoFailurePending(platform::IoCall::Read));
    struct stat copied {};
    ASSERT_EQ(0, ::stat(Posix("copy.bin").c_str(), &copied));
    EXPECT_EQ(size, copied.st_size);
    EXPECT_LT(copied.st_blocks * 512, 1 << 20) << "holes were filled";
    EXPECT_EQ(page, BytesAt("copy.bin", 0, 4096));
    EXPECT_EQ(page, BytesAt("copy.bin", size - 4096, 8192));
    EXPECT_EQ(std::string(4096, '\0'), BytesAt("copy.bin", size / 2, 4096));
    std::filesystem::remove(Posix("copy.bin"));
  }
}

// Reading for a copy leaves the source's access time as it was; the copy gets the times only
// when asked, to the nanosecond.
TEST_F(PlatformCopyTest, TimesOnRequestAndTheSourcesAccessTimeKept) {
  temp.Write("s.txt", "timed");
  const timespec times[2] = {{1000000000, 111}, {1100000000, 222}};
  ASSERT_EQ(0, ::utimensat(AT_FDCWD, Posix("s.txt").c_str(), times, 0));
  for (std::uint32_t flags : {0u, platform::CopyKeepTimes}) {
    ASSERT_EQ(platform::ErrorSuccess, Open("T:\\s.txt"));
    ASSERT_EQ(platform::ErrorSuccess,
              platform::CopyOpenedFile(handle_, facts_.size, "T:\\t.txt", platform::InvalidAttributes,
                                       flags));
    struct stat source {}, copy {};
    ::stat(Posix("s.txt").c_str(), &source);
    ::stat(Posix("t.txt").c_str(), &copy);
    EXPECT_EQ(1000000000, source.st_atim.tv_sec);
    EXPECT_EQ(111, source.st_atim.tv_nsec);
    EXPECT_EQ(flags != 0, copy.st_mtim.tv_sec == 1100000000 && copy.st_mtim.tv_nsec == 222);
    EXPECT_EQ(flags != 0, copy.st_atim.tv_sec == 1000000000 && copy.st_atim.tv_nsec == 111);
  }
}

}  // namespace
