// Single files: streams in text and binary mode, read-only files as Windows treats them (even
// for root), rename without replacing, removal, file times and the exclusive-open probe.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#ifndef _WIN32
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

extern char** environ;
#endif

#include "support/platform/drive_table.h"
#include "support/platform/platform.h"
#include "tests/testing/drive_fixture.h"
#include "tests/testing/file_holder.h"
#include "tests/testing/file_times.h"
#include "tests/testing/wine.h"

namespace {

using namespace support;
using namespace support::platform;

// Each test starts with dir/a.txt holding "content" and an empty folder `other`. The calls under
// test get drive paths such as T:\dir\a.txt, while the checks look at the same entries by their
// path below the temporary folder, so a result is not judged by the code that made it.
class Files : public testing_support::MappedDriveTest {
 protected:
  void SetUp() override {
    MappedDriveTest::SetUp();
    temp.Write("dir/a.txt", "content");
    temp.MakeDir("other");
  }

  // Writes through a stream opened with the mode and returns what lies on disk afterwards.
  std::string WriteThrough(const char* mode, const std::string& data) {
    // The path is in capitals while the disk holds dir/a.txt, so each use also checks that an
    // existing file is found in another letter case.
    std::FILE* stream = OpenStream("T:\\DIR\\A.TXT", mode);
    EXPECT_NE(stream, nullptr) << mode;
    if (!stream) return "";
    // fwrite counts the caller's bytes, not those on disk: "a\nb\n" counts as 4 although text mode
    // stores 6.
    EXPECT_EQ(std::fwrite(data.data(), 1, data.size(), stream), data.size());
    // The stream may hold the data in its buffer until it is closed, so the file is read back
    // after this.
    EXPECT_EQ(std::fclose(stream), 0);
    return temp.Read("dir/a.txt");
  }
  std::string ReadThrough(const char* mode) {
    std::FILE* stream = OpenStream("T:\\dir\\a.txt", mode);
    EXPECT_NE(stream, nullptr) << mode;
    if (!stream) return "";
    std::string text;
    // Smaller than the longest input, LongLine with its 9099 bytes, so that one is collected over
    // several reads.
    char buffer[1000];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof(buffer), stream)) > 0) text.append(buffer, got);
    std::fclose(stream);
    return text;
  }
  // Whether the folder holds an entry of exactly this name: Windows finds a name in any case.
  bool HasEntry(const std::string& relative) const {
    // Compares the stored names themselves, which tells a.txt from A.TXT where a lookup by path
    // may not. If the parent folder is missing, the iterator with an error code is at its end at
    // once and the answer is false.
    const std::filesystem::path path = temp.path() / relative;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(path.parent_path(), error)) {
      if (entry.path().filename() == path.filename()) return true;
    }
    return false;
  }
  void MakeReadOnly(const std::string& relative) {
    ASSERT_TRUE(SetFileAttributesA(("T:\\" + relative).c_str(), AttrReadOnly | AttrArchive));
  }
};

// ---- Line ends -------------------------------------------------------------------------------

struct LineEndCase {
  // The mode decides both where the data lands (from the start, at the end, over old bytes) and
  // whether line ends are translated, so `before` is part of the expectation.
  const char* mode;
  std::string before;  // on disk before
  std::string data;    // written
  std::string after;   // on disk after
};
// GoogleTest finds PrintTo through the namespace of its argument, so it must stay beside the
// struct; without it a failing case would be shown as raw bytes.
void PrintTo(const LineEndCase& c, std::ostream* os) {
  *os << c.mode << " " << testing_support::Printable(c.data);
}

class WriteModes : public Files, public ::testing::WithParamInterface<LineEndCase> {};

// The file is laid down and read back raw; the stream in between is the one place where line ends
// may change.
TEST_P(WriteModes, TextModeWritesCarriageReturnLineFeed) {
  const LineEndCase& c = GetParam();
  temp.Write("dir/a.txt", c.before);
  EXPECT_EQ(WriteThrough(c.mode, c.data), c.after) << c.mode;
}

// Each LF gets a CR, even after a CR that is already there. "r+" overwrites in place and counts
// the added byte: "X\n" becomes three bytes and leaves "def" of "abcdef", while "rb+" writes two
// and leaves "cdef".
INSTANTIATE_TEST_SUITE_P(Modes, WriteModes,
                         ::testing::Values(LineEndCase{"w", "old", "a\nb\n", "a\r\nb\r\n"},
                                           LineEndCase{"wt", "old", "a\nb\n", "a\r\nb\r\n"},
                                           LineEndCase{"wb", "old", "a\nb\n", "a\nb\n"},
                                           LineEndCase{"w", "", "a\r\n",
                                                       "a\r\r\n"},  // as the Windows C runtime
                                           LineEndCase{"a", "x\r\n", "y\n", "x\r\ny\r\n"},
                                           LineEndCase{"ab", "x\r\n", "y\n", "x\r\ny\n"},
                                           LineEndCase{"r+", "abcdef", "X\n", "X\r\ndef"},
                                           LineEndCase{"rb+", "abcdef", "X\n", "X\ncdef"},
                                           LineEndCase{"w+", "old", "\n\n", "\r\n\r\n"}));

struct ReadCase {
  const char* mode;
  std::string onDisk;
  std::string read;
};
// The first 12 bytes are enough to tell the cases apart and keep LongLine out of the test output.
void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << c.mode << " " << testing_support::Printable(c.onDisk.substr(0, 12));
}

class ReadModes : public Files, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadModes, TextModeReadsLineFeed) {
  temp.Write("dir/a.txt", GetParam().onDisk);
  EXPECT_EQ(ReadThrough(GetParam().mode), GetParam().read) << GetParam().mode;
}

// The first CR is byte 4095 and its LF byte 4096, so a reader working in blocks of 4096 sees them
// in different blocks and must remember the CR.
const std::string LongLine = std::string(4095, 'x') + "\r\n" + std::string(5000, 'y') + "\r\n";

// A CR is dropped when an LF follows directly, so "a\r\r\nb" loses one of its two. In "a\rb\n\r"
// the last CR has nothing behind it and must be delivered at the end of the file, not held back.
INSTANTIATE_TEST_SUITE_P(
    Modes, ReadModes,
    ::testing::Values(ReadCase{"r", "a\r\nb\r\n", "a\nb\n"},
                      ReadCase{"rb", "a\r\nb\r\n", "a\r\nb\r\n"},
                      ReadCase{"r", "a\rb\n\r", "a\rb\n\r"},  // a lone CR stays
                      ReadCase{"r", "a\r\r\nb", "a\r\nb"},
                      ReadCase{"r",
                               "ab\x1A"
                               "cd",
                               "ab"},  // Ctrl-Z ends text input
                      ReadCase{"rb",
                               "ab\x1A"
                               "cd",
                               "ab\x1A"
                               "cd"},
                      ReadCase{"r", LongLine,  // CR LF across the read buffer
                               std::string(4095, 'x') + "\n" + std::string(5000, 'y') + "\n"},
                      ReadCase{"r", "", ""}));

TEST_F(Files, TextModePositionsAreFileOffsets) {
  temp.Write("dir/a.txt", "one\r\ntwo\r\nthree\r\n");
  std::FILE* stream = OpenStream("T:\\dir\\a.txt", "r");
  ASSERT_NE(stream, nullptr);
  char line[32];
  ASSERT_NE(std::fgets(line, sizeof(line), stream), nullptr);
  EXPECT_STREQ(line, "one\n");
  // Four characters were delivered but five bytes consumed, as the CR counts. A position in
  // delivered characters would make the later seek land inside a line.
  EXPECT_EQ(std::ftell(stream), 5);
  ASSERT_NE(std::fgets(line, sizeof(line), stream), nullptr);
  const long afterTwo = std::ftell(stream);
  EXPECT_EQ(afterTwo, 10);
  ASSERT_NE(std::fgets(line, sizeof(line), stream), nullptr);
  EXPECT_STREQ(line, "three\n");
  EXPECT_EQ(std::fgets(line, sizeof(line), stream), nullptr);
  // The read before this hit the end of the file. A successful fseek clears that state, and offset
  // 10 is where "three" begins.
  ASSERT_EQ(std::fseek(stream, afterTwo, SEEK_SET), 0);
  ASSERT_NE(std::fgets(line, sizeof(line), stream), nullptr);
  EXPECT_STREQ(line, "three\n");
  std::fclose(stream);
}

TEST_F(Files, NewFilesTakeTheNameGiven) {
  for (const char* mode : {"w", "a", "wb", "ab"}) {
    // The name mixes cases, as in "Neu-w.TXT", and must be stored so, although the folder DIR is
    // found as dir.
    const std::string name = std::string("Neu-") + mode + ".TXT";
    std::FILE* stream = OpenStream(("T:\\DIR\\" + name).c_str(), mode);
    ASSERT_NE(stream, nullptr) << mode;
    std::fclose(stream);
    EXPECT_TRUE(Exists("dir/" + name)) << mode;
  }
  // The platform takes names as single bytes, here F6 and DF for the two letters outside ASCII,
  // and the file must appear under the matching Unicode name. The literal is split because the "e"
  // would otherwise be read as part of the hex escape.
  std::FILE* stream = OpenStream(
      "T:\\other\\Gr\xF6\xDF"
      "e.txt",
      "w");
  ASSERT_NE(stream, nullptr);
  std::fclose(stream);
  const std::filesystem::path made = temp.path() / "other" / std::filesystem::path(u8"Größe.txt");
  EXPECT_TRUE(std::filesystem::exists(made));
  // An existing file is written under its stored name, whatever the case asked for.
  EXPECT_EQ(WriteThrough("wb", "new"), "new");
  // WriteThrough asked for A.TXT; an entry of that name would mean a second file beside a.txt.
  EXPECT_FALSE(HasEntry("dir/A.TXT"));
}

// Windows' C runtime calls a file name ending in a separator an invalid name.
#ifdef _WIN32
constexpr int NameEndingInASeparator = EINVAL;
#else
constexpr int NameEndingInASeparator = EACCES;
#endif

TEST_F(Files, OpenFailures) {
  // Each row has one thing wrong. The bad modes name an existing file, so EINVAL can come from the
  // mode alone, and Q: is a letter this test does not map.
  const struct {
    const char* path;
    const char* mode;
    int error;
  } cases[] = {
      {"T:\\dir\\none.txt", "r", ENOENT},
      {"T:\\none\\new.txt", "w", ENOENT},
      {"T:\\dir", "r", EACCES},
      {"T:\\dir", "w", EACCES},
      {"T:\\dir\\new.txt\\", "w", NameEndingInASeparator},
      {"T:\\dir\\a.txt", "q", EINVAL},
      {"T:\\dir\\a.txt", "", EINVAL},
      {"T:\\dir\\?.txt", "w", EINVAL},
      {"Q:\\dir\\a.txt", "r", ENOENT},
  };
  for (const auto& c : cases) {
    // Cleared so that the code left by the row before cannot pass for this one's.
    errno = 0;
    EXPECT_EQ(OpenStream(c.path, c.mode), nullptr) << c.path << " " << c.mode;
    EXPECT_EQ(errno, c.error) << c.path << " " << c.mode;
  }
  // The row with the trailing separator must fail without creating the file it names.
  EXPECT_FALSE(Exists("dir/new.txt"));
}

// ---- Read-only files -------------------------------------------------------------------------

struct ReadOnlyCase {
  const char* what;
  std::function<bool()> operation;  // true: succeeded
};

// One list of operations runs twice: with the attribute set each must fail and leave the contents
// alone, and with it cleared each must succeed. The second pass shows that the refusals came from
// the attribute and not from a mistake in the call.
TEST_F(Files, ReadOnlyFileRefusesChangeUntilTheAttributeIsCleared) {
  SKIP_UNDER_WINE("read-only files open for writing and are removed as root");
  // Low half first, then high half. The value must not be zero, because a zero time means "leave
  // it", and the call would have nothing to change.
  const FILETIME time{0x12345678, 0x01D00000};
  const auto opens = [](const char* mode) {
    // Captures the mode by value, since the lambda outlives the parameter of the call that made
    // it.
    return [mode] {
      std::FILE* stream = OpenStream("T:\\dir\\a.txt", mode);
      if (stream) std::fclose(stream);
      return stream != nullptr;
    };
  };
  const ReadOnlyCase refused[] = {
      {"open w", opens("w")},
      {"open wb", opens("wb")},
      {"open a", opens("a")},
      {"open ab", opens("ab")},
      {"open r+", opens("r+")},
      {"open rb+", opens("rb+")},
      {"set times", [&] { return SetFileTimes("T:\\dir\\a.txt", nullptr, &time, &time); }},
      {"remove", [] { return RemoveFile("T:\\dir\\a.txt") == 0; }},
  };
  MakeReadOnly("dir/a.txt");
  for (const auto& c : refused) {
    EXPECT_FALSE(c.operation()) << c.what;
    // Checked after each operation: a "w" open that empties the file before it is refused would
    // show here.
    EXPECT_EQ(temp.Read("dir/a.txt"), "content") << c.what;
  }
  EXPECT_EQ(ReadThrough("r"), "content");
  EXPECT_EQ(ReadThrough("rb"), "content");
  EXPECT_EQ(ProbeExclusiveOpen("T:\\dir\\a.txt"), ErrorSuccess);

  // The call sets the whole attribute set, so leaving AttrReadOnly out of it clears that bit.
  ASSERT_TRUE(SetFileAttributesA("T:\\dir\\a.txt", AttrArchive));
  for (const auto& c : refused) {
    // Written anew each time, because the operations now take effect: "w" empties the file, and
    // the removal at the end of the list deletes it.
    temp.Write("dir/a.txt", "content");
    EXPECT_TRUE(c.operation()) << c.what;
  }
}

TEST_F(Files, RenameNeverReplacesEvenARenameOverAReadOnlyFile) {
  temp.Write("dir/b.txt", "b");
  MakeReadOnly("dir/b.txt");
  // The target exists as b.txt, so the clash has to be found across letter case; errno must tell
  // that it exists, not that it is read-only.
  EXPECT_EQ(RenameFile("T:\\dir\\a.txt", "T:\\dir\\B.TXT"), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(temp.Read("dir/a.txt"), "content");
  EXPECT_EQ(temp.Read("dir/b.txt"), "b");
}

// ---- Rename and remove -----------------------------------------------------------------------

struct RenameCase {
  const char* from;
  const char* to;
  int result;
  // Checked with HasEntry, so the letter case counts; null means that nothing is checked.
  const char* present;  // afterwards, below the root
  const char* absent;
};
void PrintTo(const RenameCase& c, std::ostream* os) {
  *os << testing_support::Printable(c.from) << " to " << testing_support::Printable(c.to);
}

class Renames : public Files, public ::testing::WithParamInterface<RenameCase> {
 protected:
  static std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return text;
  }
};

TEST_P(Renames, MoveWithoutReplacing) {
  temp.Write("dir/b.txt", "b");
  const RenameCase& c = GetParam();
  // Picks out the rows whose names differ in letter case alone. The first comparison goes through
  // std::string because two char pointers would compare addresses.
  if (std::string(c.from) != c.to && Lower(c.from) == Lower(c.to)) {
    SKIP_UNDER_WINE("a rename that changes only the case reports success and renames nothing");
  }
  EXPECT_EQ(RenameFile(c.from, c.to), c.result) << c.from << " -> " << c.to;
  if (c.present) {
    EXPECT_TRUE(HasEntry(c.present)) << c.present;
  }
  if (c.absent) {
    EXPECT_FALSE(HasEntry(c.absent)) << c.absent;
  }
  // A refused rename must not have touched b.txt, which is the target of two of the failing rows.
  if (c.result != 0) {
    EXPECT_EQ(temp.Read("dir/b.txt"), "b");
  }
}

// The row from T:\dir to T:\other is refused although `other` is empty; the POSIX rename call
// would replace an empty directory. The row with A.TXT has to change the stored name and not take
// a.txt for an obstacle, and a rename to the very same name succeeds.
INSTANTIATE_TEST_SUITE_P(
    Cases, Renames,
    ::testing::Values(
        RenameCase{"T:\\dir\\a.txt", "T:\\dir\\c.txt", 0, "dir/c.txt", "dir/a.txt"},
        RenameCase{"T:\\DIR\\A.TXT", "T:\\OTHER\\Moved.txt", 0, "other/Moved.txt", "dir/a.txt"},
        RenameCase{"T:\\dir\\a.txt", "T:\\dir\\b.txt", -1, "dir/a.txt", nullptr},
        RenameCase{"T:\\dir\\a.txt", "T:\\dir\\B.TXT", -1, "dir/a.txt", "dir/B.TXT"},
        RenameCase{"T:\\dir\\a.txt", "T:\\dir\\A.TXT", 0, "dir/A.TXT", "dir/a.txt"},  // case only
        RenameCase{"T:\\dir\\a.txt", "T:\\dir\\a.txt", 0, "dir/a.txt", nullptr},
        RenameCase{"T:\\dir\\none.txt", "T:\\dir\\c.txt", -1, nullptr, "dir/c.txt"},
        RenameCase{"T:\\dir\\a.txt", "T:\\none\\c.txt", -1, "dir/a.txt", nullptr},
        RenameCase{"T:\\dir", "T:\\other\\dir2", 0, "other/dir2/a.txt", "dir"},
        RenameCase{"T:\\dir", "T:\\other", -1, "dir/a.txt", nullptr},
        RenameCase{"T:\\dir\\a.txt", "T:\\dir\\c?.txt", -1, "dir/a.txt", nullptr}));

#ifndef _WIN32
// A second file system: the RAM disk at /dev/shm, where the machine has one.
class OtherFileSystem {
 public:
  OtherFileSystem() {
    // mkdtemp writes the final name into this array, so it cannot be a constant string. If it
    // fails, path_ stays empty, and DiffersFrom then answers false.
    char pattern[] = "/dev/shm/brelvant-test-XXXXXX";
    if (::mkdtemp(pattern)) path_ = pattern;
  }
  ~OtherFileSystem() {
    std::error_code ignored;
    // The overload with an error code reports failure without throwing, as a destructor must not
    // throw.
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }
  // A folder at /dev/shm is not enough: if both paths lie on one device, a plain rename would
  // succeed and the copying would go untested.
  bool DiffersFrom(const std::string& other) const {
    struct stat a, b;
    return !path_.empty() && ::stat(path_.c_str(), &a) == 0 && ::stat(other.c_str(), &b) == 0 &&
           a.st_dev != b.st_dev;
  }

 private:
  std::string path_;
};

#endif

TEST_F(Files, RenameToAnotherFileSystemCopiesAFileButNoDirectory) {
#ifdef _WIN32
  SKIP_ON_WINDOWS("the second file system is a RAM-disk letter of the drive table at /dev/shm");
#else
  OtherFileSystem other;
  if (!other.DiffersFrom(temp.str())) GTEST_SKIP() << "no second file system at /dev/shm";
  ASSERT_TRUE(SetDriveMapping('S', DriveKind::Ramdisk, other.path().c_str()));
  // Access time first, then write time. The 500 ns are whole 100-ns ticks, so they survive a copy
  // that keeps times as FILETIME.
  const timespec times[2] = {{1000000000, 0}, {1100000000, 500}};
  ASSERT_EQ(::utimensat(AT_FDCWD, Posix("dir/a.txt").c_str(), times, 0), 0);
  const std::uint32_t attributes = AttrReadOnly | AttrHidden | AttrArchive;
  ASSERT_TRUE(SetFileAttributesA("T:\\dir\\a.txt", attributes));

  // The system's rename cannot cross file systems, so the contents, attributes and write time have
  // to be carried over and the source removed. The checks below look at each of these.
  ASSERT_EQ(RenameFile("T:\\dir\\a.txt", "S:\\Moved.txt"), 0);
  EXPECT_FALSE(Exists("dir/a.txt"));
  std::ifstream moved(other.path() + "/Moved.txt", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(moved), {}), "content");
  EXPECT_EQ(GetFileAttributesA("S:\\moved.txt"), attributes);
  struct stat status;
  ASSERT_EQ(::stat((other.path() + "/Moved.txt").c_str(), &status), 0);
  EXPECT_EQ(status.st_mtim.tv_sec, 1100000000);
  EXPECT_EQ(status.st_mtim.tv_nsec, 500);

  // A directory is left where it is and errno says EXDEV, so the caller learns that the reason is
  // the second file system.
  EXPECT_EQ(RenameFile("T:\\other", "S:\\other"), -1);
  EXPECT_EQ(errno, EXDEV);
  EXPECT_TRUE(Exists("other"));
  temp.Write("dir/b.txt", "b");
  EXPECT_EQ(RenameFile("T:\\dir\\b.txt", "S:\\MOVED.TXT"), -1);  // never replaces there either
  EXPECT_TRUE(Exists("dir/b.txt"));
#endif
}

TEST_F(Files, RemoveFile) {
  // The rows depend on their order: the second repeats the first path in its stored case and fails
  // because the file is already gone. The third shows that a folder is not removed by this call.
  const struct {
    const char* path;
    int result;
    const char* gone;
  } cases[] = {
      {"T:\\DIR\\A.TXT", 0, "dir/a.txt"},
      {"T:\\dir\\a.txt", -1, nullptr},
      {"T:\\dir", -1, nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RemoveFile(c.path), c.result) << c.path;
    if (c.gone) {
      EXPECT_FALSE(Exists(c.gone)) << c.path;
    }
  }
  EXPECT_TRUE(Exists("dir"));
}

TEST_F(Files, ReadOnlyFileIsNotRemoved) {
  SKIP_UNDER_WINE("a read-only file is removed as root");
  temp.Write("dir/b.txt", "b");
  MakeReadOnly("dir/b.txt");
  EXPECT_EQ(RemoveFile("T:\\dir\\b.txt"), -1);
  EXPECT_TRUE(Exists("dir/b.txt"));
}

TEST_F(Files, RemovingALinkLeavesWhatItPointsTo) {
  SKIP_UNDER_WINE("CreateSymbolicLinkA makes no link");
  temp.Write("dir/b.txt", "b");
  // The target is relative and resolves inside dir. The read-only attribute goes on b.txt, so a
  // removal that looked at the target instead of the link would be refused.
  std::filesystem::create_symlink("b.txt", Posix("dir/link"));
  MakeReadOnly("dir/b.txt");
  EXPECT_EQ(RemoveFile("T:\\dir\\link"), 0);
  EXPECT_FALSE(Exists("dir/link"));
  EXPECT_TRUE(Exists("dir/b.txt"));
}

// ---- Times -----------------------------------------------------------------------------------

FILETIME FileTimeOf(std::int64_t seconds, long nanoseconds) {
  // A negative second wraps when converted to unsigned, and the addition brings it back into
  // range: -86400 gives 11644387200. This holds for times from 1601 on. Nanoseconds below a full
  // 100 are cut off.
  const std::uint64_t ticks = (seconds + 11644473600ULL) * 10000000ULL + nanoseconds / 100;
  return FILETIME{static_cast<std::uint32_t>(ticks), static_cast<std::uint32_t>(ticks >> 32)};
}

TEST_F(Files, SetFileTimesSetsAccessAndWrite) {
  using testing_support::FileInstant;
  const std::string path = Posix("dir/a.txt");
  const FILETIME access = FileTimeOf(1600000000, 123456700);
  const FILETIME write = FileTimeOf(-86400, 500);  // before 1970
  const FILETIME zero{0, 0};
  // A null pointer and a zero time both mean "leave it", so the expected values are then the {100,
  // 0} and {200, 0} set before the call.
  const struct {
    const FILETIME* access;
    const FILETIME* write;
    FileInstant expectedAccess;
    FileInstant expectedWrite;
  } cases[] = {
      {&access, &write, {1600000000, 123456700}, {-86400, 500}},
      {nullptr, &write, {100, 0}, {-86400, 500}},
      {&access, nullptr, {1600000000, 123456700}, {200, 0}},
      {&zero, &zero, {100, 0}, {200, 0}},  // 0 leaves a time as it is
  };
  for (const auto& c : cases) {
    // Reset in each round, or a time left alone would carry the value of the round before.
    ASSERT_TRUE(testing_support::WriteFileTimes(path, {100, 0}, {200, 0}));
    const FILETIME creation = FileTimeOf(0, 0);
    ASSERT_TRUE(SetFileTimes("T:\\dir\\A.txt", &creation, c.access, c.write));
    testing_support::FileTimesRead times;
    ASSERT_TRUE(testing_support::ReadFileTimes(path, &times));
    EXPECT_EQ(times.access.seconds, c.expectedAccess.seconds);
    EXPECT_EQ(times.access.nanoseconds, c.expectedAccess.nanoseconds);
    EXPECT_EQ(times.write.seconds, c.expectedWrite.seconds);
    EXPECT_EQ(times.write.nanoseconds, c.expectedWrite.nanoseconds);
  }
  EXPECT_FALSE(SetFileTimes("T:\\dir\\none.txt", nullptr, &access, &write));
  // A directory is refused, although it has times of its own.
  EXPECT_FALSE(SetFileTimes("T:\\dir", nullptr, &access, &write));
}

// ---- Exclusive open --------------------------------------------------------------------------

TEST_F(Files, SharingViolationWhileAnotherProcessHoldsTheFile) {
  testing_support::FileHolder holder(Posix("dir/a.txt"), Posix("holder.log"));
  // Waits for the holder to report that it is ready; a probe before that could find the file still
  // free.
  ASSERT_TRUE(holder.ready());
  EXPECT_EQ(ProbeExclusiveOpen("T:\\dir\\a.txt"), ErrorSharingViolation);
  holder.Stop();
  // The same probe succeeds once the holder has stopped, so the violation above came from its hold
  // on the file.
  EXPECT_EQ(ProbeExclusiveOpen("T:\\dir\\a.txt"), ErrorSuccess);
}

TEST_F(Files, ExclusiveProbeResults) {
  // Opened with the C library directly, not through OpenStream, so the probe cannot rely on the
  // platform's own record of streams.
  std::FILE* own = std::fopen(Posix("dir/open.txt").c_str(), "w");
  ASSERT_NE(own, nullptr);
  // A missing file and a missing folder have different codes, and a directory is denied, not
  // reported as missing.
  const struct {
    const char* path;
    std::uint32_t result;
  } cases[] = {
      {"T:\\dir\\A.TXT", ErrorSuccess},
      {"T:\\dir\\open.txt", ErrorSharingViolation},  // this process holds it as well
      {"T:\\dir\\none.txt", ErrorFileNotFound},
      {"T:\\none\\a.txt", ErrorPathNotFound},
      {"T:\\dir", ErrorAccessDenied},
  };
  for (const auto& c : cases) EXPECT_EQ(ProbeExclusiveOpen(c.path), c.result) << c.path;
  std::fclose(own);
  // Closing the stream frees the file at once for an exclusive open.
  EXPECT_EQ(ProbeExclusiveOpen("T:\\dir\\open.txt"), ErrorSuccess);
}

}  // namespace
