// The I/O failure switch, and what the streams do when a read or write fails at any step: the
// failure is reported, what reached the disk is a clean prefix, and reading on afterwards loses
// or doubles nothing.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>

#include "support/platform/platform.h"
#include "support/platform/test_hooks.h"
#include "tests/testing/drive_fixture.h"
#include "tests/testing/wine.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

using namespace support;
using namespace support::platform;

constexpr std::uint32_t kDiskFull = 112;
constexpr std::uint32_t kReadFault = 30;  // ERROR_READ_FAULT: no errno of its own, EIO beside it
// The errno beside a sharing violation: the emulation's own choice, and the C runtime's on Windows.
#ifdef _WIN32
constexpr int kSharingErrno = EACCES;
#else
constexpr int kSharingErrno = EBUSY;
#endif

class IoFailures : public testing_support::MappedDriveTest {
 protected:
  void TearDown() override {
    ClearIoFailures();
    MappedDriveTest::TearDown();
  }
};

// Each kind stops exactly its nth call, leaves the calls before and after it alone, and tells
// the caller through errno what the chosen error is.
TEST_F(IoFailures, TheNthCallOfAKindFailsWithTheChosenError) {
  temp.Write("a.txt", "x");
  const FILETIME time{0x12345678, 0x01D00000};
  struct Case {
    const char* label;
    IoCall kind;
    std::uint32_t error;
    int expectedErrno;
    std::function<bool()> call;  // true when the call succeeded
  };
  const Case cases[] = {
      {"open", IoCall::Open, ErrorAccessDenied, EACCES,
       [] {
         std::FILE* stream = OpenStream("T:\\a.txt", "rb");
         if (stream) std::fclose(stream);
         return stream != nullptr;
       }},
      {"set attributes", IoCall::SetAttributes, ErrorAccessDenied, EACCES,
       [] {
         static bool hidden = false;  // one write of the stored bits each time
         hidden = !hidden;
         return SetFileAttributesA("T:\\a.txt", hidden ? AttrHidden : AttrArchive);
       }},
      {"set times", IoCall::SetTimes, kDiskFull, ENOSPC,
       [&] { return SetFileTimes("T:\\a.txt", nullptr, &time, &time); }},
      {"rename", IoCall::Rename, ErrorSharingViolation, kSharingErrno,
       [this] {
         const bool there = Exists("a.txt");
         return RenameFile(there ? "T:\\a.txt" : "T:\\b.txt", there ? "T:\\b.txt" : "T:\\a.txt") ==
                0;
       }},
  };
  for (const Case& c : cases) {
    FailNthIoCall(c.kind, 2, c.error);
    EXPECT_TRUE(c.call()) << c.label;
    EXPECT_TRUE(IoFailurePending(c.kind)) << c.label;
    errno = 0;
    EXPECT_FALSE(c.call()) << c.label;
    EXPECT_EQ(c.expectedErrno, errno) << c.label;
    EXPECT_FALSE(IoFailurePending(c.kind)) << c.label;
    EXPECT_TRUE(c.call()) << c.label;
  }
  FailNthIoCall(IoCall::Remove, 1, ErrorSharingViolation);
  FailNthIoCall(IoCall::Remove, 0, ErrorSharingViolation);  // off again
  temp.Write("gone.txt");
  EXPECT_EQ(0, RemoveFile("T:\\gone.txt"));
  EXPECT_FALSE(Exists("gone.txt"));

  temp.Write("stays.txt");
  FailNthIoCall(IoCall::Remove, 1, ErrorSharingViolation);
  EXPECT_EQ(-1, RemoveFile("T:\\stays.txt"));
  EXPECT_EQ(kSharingErrno, errno);
  EXPECT_TRUE(Exists("stays.txt"));
  FailNthIoCall(IoCall::Open, 1, ErrorSharingViolation);
  EXPECT_EQ(ErrorSharingViolation, ProbeExclusiveOpen("T:\\stays.txt"));
  FailNthIoCall(IoCall::Write, 3, kDiskFull);
  ClearIoFailures();
  EXPECT_FALSE(IoFailurePending(IoCall::Write));
}

// A stream opened for writing that cannot be opened leaves the file as it was: no truncation.
TEST_F(IoFailures, FailedOpenForWritingTruncatesNothing) {
  temp.Write("a.txt", "before");
  for (const char* mode : {"w", "wb", "a", "r+"}) {
    FailNthIoCall(IoCall::Open, 1, ErrorAccessDenied);
    EXPECT_EQ(nullptr, OpenStream("T:\\a.txt", mode)) << mode;
    EXPECT_EQ(EACCES, errno) << mode;
    EXPECT_EQ("before", temp.Read("a.txt")) << mode;
  }
}

// Lines long enough that the text stream's chunks and read buffer end inside them, with a
// carriage return and line feed pair across every such boundary somewhere.
std::string ManyLines() {
  std::string text;
  for (int line = 0; text.size() < 20000; ++line) {
    text += std::string(static_cast<std::size_t>(line % 97), static_cast<char>('a' + line % 26));
    text += '\n';
  }
  return text;
}

std::string WithCarriageReturns(const std::string& text) {
  std::string disk;
  for (char c : text) {
    if (c == '\n') disk += '\r';
    disk += c;
  }
  return disk;
}

struct StreamMode {
  const char* write;
  const char* read;
  bool text;
};
void PrintTo(const StreamMode& m, std::ostream* os) { *os << m.write << "/" << m.read; }

// What a stream leaves behind a read failing with ERROR_READ_FAULT: EIO on Linux, where the
// emulation chooses the errno; on Windows the errno is the C runtime's own choice, and the last
// error keeps the fault.
bool ReportsTheReadFault() {
#ifdef _WIN32
  return ::GetLastError() == kReadFault;
#else
  return errno == EIO;
#endif
}

class StreamFailures : public IoFailures, public ::testing::WithParamInterface<StreamMode> {};

// Whichever write fails, the stream says so (the write or the flush reports it), and the file
// holds a prefix of what was written, with no line end torn in half.
TEST_P(StreamFailures, AFailedWriteIsReportedAndLeavesACleanPrefix) {
  const StreamMode& mode = GetParam();
  const std::string text = ManyLines();
  const std::string disk = mode.text ? WithCarriageReturns(text) : text;
  for (int n = 1;; ++n) {
    std::FILE* stream = OpenStream("T:\\out.txt", mode.write);
    ASSERT_NE(nullptr, stream);
    FailNthIoCall(IoCall::Write, n, kDiskFull);
    bool reported = false;
    // As a careful caller does: no more writing once a write has failed.
    for (std::size_t at = 0; at < text.size() && !reported; at += 1000) {
      const std::string piece = text.substr(at, 1000);
      if (std::fwrite(piece.data(), 1, piece.size(), stream) != piece.size()) reported = true;
    }
    if (!reported && std::fflush(stream) != 0) reported = true;
    std::fclose(stream);  // whether the close reports an earlier failure is the next test's
    const bool fired = !IoFailurePending(IoCall::Write);
    ClearIoFailures();
    const std::string written = temp.Read("out.txt");
    if (!fired) {
      EXPECT_FALSE(reported) << n;
      EXPECT_TRUE(disk == written) << n;
      break;
    }
    EXPECT_TRUE(reported) << "write " << n << " failed silently";
    EXPECT_TRUE(disk != written) << n;
    // The text stream holds nothing back, so what it reported written is what lies on disk; the
    // binary stream's buffer is the C library's to keep or drop.
    if (!mode.text) continue;
    EXPECT_TRUE(disk.substr(0, written.size()) == written) << n;
    if (!written.empty()) {
      EXPECT_NE('\r', written.back()) << n;
    }
  }
}

// A caller that closes without flushing first learns of a failed write from the close: the
// write of what the stream still held when it was closed fails.
TEST_P(StreamFailures, TheCloseReportsAFailedWriteOfTheLastBuffer) {
  SKIP_UNDER_WINE(
      "fclose does not report a failed write of the stream's last buffer (fflush does)");
  const StreamMode& mode = GetParam();
  std::FILE* stream = OpenStream("T:\\out.txt", mode.write);
  ASSERT_NE(nullptr, stream);
  const std::string line = "a line the stream holds until it is closed\n";
  ASSERT_EQ(line.size(), std::fwrite(line.data(), 1, line.size(), stream));
  FailNthIoCall(IoCall::Write, 1, kDiskFull);
  const int closed = std::fclose(stream);
  const bool fired = !IoFailurePending(IoCall::Write);
  ClearIoFailures();
  if (!fired) GTEST_SKIP() << "the stream wrote the line before the close";
  EXPECT_NE(0, closed) << "the close reported success";
}

// Whichever read fails, the reader sees the error, and reading on after it gives exactly the
// rest: nothing lost, nothing doubled, no carriage return let through untranslated.
TEST_P(StreamFailures, ReadingOnAfterAFailedReadLosesNothing) {
  const StreamMode& mode = GetParam();
  if (mode.text) {
    SKIP_ON_WINDOWS(
        "the C runtime's text mode lets the carriage return before a failed read through and "
        "reports no error (an open fault of the Windows streams, which are the C runtime's)");
  }
  // A line end split by the end of the text stream's 4096-byte buffer.
  // Built by appending: GCC 12 wrongly warns of an out-of-bounds copy in string(...) + "...".
  std::string text(4095, 'x');
  text += '\n';
  text += ManyLines();
  const std::string disk = mode.text ? WithCarriageReturns(text) : text;
  temp.Write("in.txt", disk);
  for (int n = 1;; ++n) {
    std::FILE* stream = OpenStream("T:\\in.txt", mode.read);
    ASSERT_NE(nullptr, stream);
    FailNthIoCall(IoCall::Read, n, kReadFault);
    std::string read;
    int errors = 0;
    for (;;) {
      const int c = std::fgetc(stream);
      if (c != EOF) {
        read += static_cast<char>(c);
        continue;
      }
      if (!std::ferror(stream) || ++errors > 1) break;
      EXPECT_TRUE(ReportsTheReadFault()) << n;
      std::clearerr(stream);
    }
    std::fclose(stream);
    const bool fired = !IoFailurePending(IoCall::Read);
    ClearIoFailures();
    EXPECT_EQ(fired ? 1 : 0, errors) << n;
    EXPECT_TRUE(read == text) << "read " << n << " failing: " << read.size() << " characters of "
                              << text.size();
    if (!fired) break;
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, StreamFailures,
                         ::testing::Values(StreamMode{"w", "r", true},
                                           StreamMode{"wb", "rb", false}));

}  // namespace
