// CopyFileLong and CopyFileWithOptions on real files of drive T:, with real mounts for full disks,
// network drives and files beyond 4 GiB.
#include "support/fileops/file_copy.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/fileops/long_path.h"
#include "support/platform/drive_table.h"
#include "support/platform/platform.h"
#include "support/platform/test_hooks.h"
#include "tests/testing/copy_fixture.h"
#include "tests/testing/wine.h"
#ifndef _WIN32
#include "tests/testing/child_process.h"
#include "tests/testing/mount_table.h"
#endif

namespace {

using copy_testing::CopyTest;
using copy_testing::Pattern;
using copy_testing::SameTime;
namespace fs = std::filesystem;

// The two functions with every option on, so that tables can run the same case through both.
struct Function {
  const char* name;
  std::function<int(const char*, const char*)> copy;
};

const Function kFunctions[] = {
    {"CopyFileLong", [](const char* s, const char* t) { return support::CopyFileLong(s, t); }},
    {"CopyFileWithOptions",
     [](const char* s, const char* t) {
       return support::CopyFileWithOptions(s, t, true, true, 0);
     }},
};

// ---- Main paths ------------------------------------------------------------------------------

// Empty, below one chunk of either function, exact multiples of both, and larger sizes.
TEST_F(CopyTest, CopiesEverySizeByteForByte) {
  for (const Function& function : kFunctions) {
    for (std::size_t size : {0, 1, 9999, 10000, 100000, 250001, (1 << 20) + 7}) {
      SCOPED_TRACE(std::string(function.name) + " " + std::to_string(size));
      const std::string data = Pattern(size);
      Write("T:\\short\\source.bin", data);
      EXPECT_EQ(support::CopyDone, function.copy("T:\\short\\source.bin", "T:\\other\\copy.bin"));
      EXPECT_TRUE(Read("T:\\other\\copy.bin") == data);
      EXPECT_TRUE(Read("T:\\short\\source.bin") == data);
      EXPECT_EQ("T:\\start", WorkingDirectory());
      EXPECT_EQ(std::vector<std::string>{"copy.bin"}, Names("T:\\other")) << "no stray names";
      fs::remove(Posix("T:\\other\\copy.bin"));
    }
  }
}

TEST_F(CopyTest, ReplacesAnExistingTargetWithTheWholeSource) {
  for (const Function& function : kFunctions) {
    SCOPED_TRACE(function.name);
    Write("T:\\short\\source.bin", Pattern(1000));
    Write("T:\\other\\copy.bin", Pattern(300000, 3));
    EXPECT_EQ(support::CopyDone, function.copy("T:\\short\\source.bin", "T:\\other\\COPY.BIN"));
    EXPECT_TRUE(Read("T:\\other\\copy.bin") == Pattern(1000));
    EXPECT_EQ(std::vector<std::string>{"copy.bin"}, Names("T:\\other"))
        << "the target keeps its stored name";
  }
}

// keepTimes and keepAttributes each carry their half only; the short forms fill in false and 0.
TEST_F(CopyTest, OptionsCarryTimesAndAttributesOnRequest) {
  SKIP_UNDER_WINE("the archive bit is always added, and reading moves the access time");
  const timespec access{1300000000, 123456789};
  const timespec write{1200000000, 987654321};
  struct Case {
    const char* name;
    std::function<int()> copy;
    bool times;
    bool attributes;
  };
  const Case cases[] = {
      {"(s, t)",
       [] { return support::CopyFileWithOptions("T:\\short\\s.txt", "T:\\other\\t.txt"); }, false,
       false},
      {"(s, t, true)",
       [] { return support::CopyFileWithOptions("T:\\short\\s.txt", "T:\\other\\t.txt", true); },
       true, false},
      {"(s, t, false, true)",
       [] {
         return support::CopyFileWithOptions("T:\\short\\s.txt", "T:\\other\\t.txt", false, true);
       },
       false, true},
      {"(s, t, true, true, 0)",
       [] {
         return support::CopyFileWithOptions("T:\\short\\s.txt", "T:\\other\\t.txt", true, true, 0);
       },
       true, true},
      {"CopyFileLong", [] { return support::CopyFileLong("T:\\short\\s.txt", "T:\\other\\t.txt"); },
       true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write("T:\\short\\s.txt", "content");
    ASSERT_TRUE(support::platform::SetFileAttributes(
        "T:\\short\\s.txt", support::platform::AttrHidden | support::platform::AttrReadOnly));
    SetTimes("T:\\short\\s.txt", access, write);

    EXPECT_EQ(support::CopyDone, c.copy());
    const testing_support::FileTimesRead copied =
        TimesOf("T:\\other\\t.txt");  // before reading touches it
    EXPECT_EQ("content", Read("T:\\other\\t.txt"));
    EXPECT_EQ(c.times, SameTime(copied.write, write));
    EXPECT_EQ(c.times, SameTime(copied.access, access));
    const std::uint32_t word = support::platform::GetFileAttributes("T:\\other\\t.txt");
    EXPECT_EQ(c.attributes ? 0x03u : 0x20u, word);
    // The source keeps everything, its access time included.
    const testing_support::FileTimesRead source = TimesOf("T:\\short\\s.txt");
    EXPECT_TRUE(SameTime(source.write, write));
    EXPECT_TRUE(SameTime(source.access, access));
    EXPECT_EQ(0x03u, support::platform::GetFileAttributes("T:\\short\\s.txt"));
    MakeWritable("T:\\short\\s.txt");
    MakeWritable("T:\\other\\t.txt");
    fs::remove(Posix("T:\\other\\t.txt"));
  }
}

// Without keepAttributes a replaced target keeps its own word: the copy only changes its data.
TEST_F(CopyTest, WithoutKeepAttributesAReplacedTargetKeepsItsWord) {
  SKIP_UNDER_WINE("the archive bit is always added: hidden and system read back 0x26");
  Write("T:\\short\\s.txt", "new");
  Write("T:\\other\\t.txt", "old");
  ASSERT_TRUE(support::platform::SetFileAttributes(
      "T:\\other\\t.txt", support::platform::AttrHidden | support::platform::AttrSystem));
  EXPECT_EQ(support::CopyDone,
            support::CopyFileWithOptions("T:\\short\\s.txt", "T:\\other\\t.txt"));
  EXPECT_EQ("new", Read("T:\\other\\t.txt"));
  EXPECT_EQ(0x06u, support::platform::GetFileAttributes("T:\\other\\t.txt"));
}

TEST_F(CopyTest, ExpectedSizeIsTestedBeforeTheCopy) {
  Write("T:\\short\\s.txt", Pattern(12345));
  EXPECT_EQ(support::CopyDone, support::CopyFileWithOptions("T:\\short\\s.txt", "T:\\other\\t.txt",
                                                            true, true, 12345));
  EXPECT_TRUE(Read("T:\\other\\t.txt") == Pattern(12345));

  // A size that matches neither file: nothing is created, an existing target stays as it was.
  for (std::uint32_t wrong : {1u, 12344u, 12346u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(wrong);
    EXPECT_EQ(
        support::CopySourceMissing,
        support::CopyFileWithOptions("T:\\short\\s.txt", "T:\\other\\new.txt", true, true, wrong));
    EXPECT_FALSE(Exists("T:\\other\\new.txt"));
    Write("T:\\other\\old.txt", "old");
    EXPECT_EQ(support::CopySourceMissing,
              support::CopyFileWithOptions("T:\\short\\s.txt", "T:\\other\\old.txt", false, false,
                                           wrong));
    EXPECT_EQ("old", Read("T:\\other\\old.txt"));
  }
  // An empty source with expectedSize 0 performs no test.
  Write("T:\\short\\empty.txt", "");
  EXPECT_EQ(support::CopyDone, support::CopyFileWithOptions("T:\\short\\empty.txt",
                                                            "T:\\other\\e.txt", true, true, 0));
  EXPECT_TRUE(Exists("T:\\other\\e.txt"));
}

// A read-only target is replaced where the attributes go with the copy; CopyFileWithOptions
// without keepAttributes cannot write it, as on Windows, and leaves it as it was.
TEST_F(CopyTest, ReadOnlyTarget) {
  struct Case {
    const char* name;
    std::function<int()> copy;
    int result;
  };
  const Case cases[] = {
      {"CopyFileLong", [] { return support::CopyFileLong("T:\\short\\s.txt", "T:\\other\\t.txt"); },
       support::CopyDone},
      {"keepAttributes",
       [] {
         return support::CopyFileWithOptions("T:\\short\\s.txt", "T:\\other\\t.txt", false, true);
       },
       support::CopyDone},
      {"without keepAttributes",
       [] { return support::CopyFileWithOptions("T:\\short\\s.txt", "T:\\other\\t.txt", true); },
       support::CopyFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write("T:\\short\\s.txt", "new");
    Write("T:\\other\\t.txt", "old");
    MakeReadOnly("T:\\other\\t.txt");
    EXPECT_EQ(c.result, c.copy());
    if (c.result == support::CopyDone) {
      EXPECT_EQ("new", Read("T:\\other\\t.txt"));
      EXPECT_FALSE(IsReadOnly("T:\\other\\t.txt")) << "the source's word, not the target's";
    } else {
      EXPECT_EQ("old", Read("T:\\other\\t.txt"));
      EXPECT_TRUE(IsReadOnly("T:\\other\\t.txt"));
    }
    EXPECT_EQ(std::vector<std::string>{"t.txt"}, Names("T:\\other"));
  }
}

TEST_F(CopyTest, TargetNamingADirectoryFails) {
  Write("T:\\short\\s.txt", "data");
  root_.MakeDir("other/dir");
  root_.Write("other/dir/inside.txt", "inside");
  for (const Function& function : kFunctions) {
    SCOPED_TRACE(function.name);
    EXPECT_EQ(support::CopyFailed, function.copy("T:\\short\\s.txt", "T:\\other\\dir"));
    EXPECT_EQ(std::vector<std::string>{"inside.txt"}, Names("T:\\other\\dir"));
    EXPECT_EQ(std::vector<std::string>{"dir"}, Names("T:\\other"));
  }
}

TEST_F(CopyTest, MissingSourceGivesTwoAndCreatesNothing) {
  const std::string longMissing = MakeDirectory(250, 'm', "T:") + "\\missing.txt";
  for (const Function& function : kFunctions) {
    for (const std::string& source : {std::string("T:\\short\\missing.txt"),
                                      std::string("T:\\nofolder\\missing.txt"), longMissing}) {
      // CopyFileWithOptions hands paths to the platform as they are: beyond its limit is no
      // answer about existence (see PathsBeyondThePlatformLimit).
      const bool asGiven = std::string(function.name) == "CopyFileWithOptions";
      if (source == longMissing && asGiven) continue;
      SCOPED_TRACE(std::string(function.name) + " " + source);
      EXPECT_EQ(support::CopySourceMissing, function.copy(source.c_str(), "T:\\other\\t.txt"));
      EXPECT_TRUE(Names("T:\\other").empty());
      EXPECT_EQ("T:\\start", WorkingDirectory());
    }
  }
  // Only the source's absence counts as missing: a source that is a directory cannot be copied.
  EXPECT_EQ(support::CopyFailed, support::CopyFileLong("T:\\short", "T:\\other\\t.txt"));
  EXPECT_EQ(support::CopyFailed, support::CopyFileWithOptions("T:\\short", "T:\\other\\t.txt"));
}

TEST_F(CopyTest, NullPathsFail) {
  Write("T:\\short\\s.txt", "data");
  for (const Function& function : kFunctions) {
    EXPECT_EQ(support::CopyFailed, function.copy(nullptr, "T:\\other\\t.txt"));
    EXPECT_EQ(support::CopyFailed, function.copy("T:\\short\\s.txt", nullptr));
  }
  EXPECT_TRUE(Names("T:\\other").empty());
}

// A link as source copies what it leads to; a link as target is replaced by the copy, and the
// file it led to stays as it was.
TEST_F(CopyTest, LinksAsSourceAndTarget) {
  SKIP_UNDER_WINE("CreateSymbolicLinkA makes no link");
  for (const Function& function : kFunctions) {
    SCOPED_TRACE(function.name);
    Write("T:\\short\\real.txt", "real");
    Write("T:\\short\\elsewhere.txt", "elsewhere");
    fs::remove(Posix("T:\\short\\link.txt"));
    fs::create_symlink(Posix("T:\\short\\real.txt"), Posix("T:\\short\\link.txt"));
    fs::remove(Posix("T:\\other\\to-elsewhere.txt"));
    fs::create_symlink(Posix("T:\\short\\elsewhere.txt"), Posix("T:\\other\\to-elsewhere.txt"));

    EXPECT_EQ(support::CopyDone,
              function.copy("T:\\short\\link.txt", "T:\\other\\to-elsewhere.txt"));
    EXPECT_EQ("real", Read("T:\\other\\to-elsewhere.txt"));
    EXPECT_FALSE(fs::is_symlink(Posix("T:\\other\\to-elsewhere.txt")));
    EXPECT_EQ("elsewhere", Read("T:\\short\\elsewhere.txt"));
    EXPECT_TRUE(fs::is_symlink(Posix("T:\\short\\link.txt")));
  }
}

// ---- The same file under another name -----------------------------------------------------------

// Every way of naming the source again is refused with 1, and the source keeps its bytes, its
// attributes and its times, read-only or not.
struct SameFileCase {
  std::string source;
  std::string target;
};

class SameFileTest : public CopyTest {
 protected:
  void SetUp() override {
    CopyTest::SetUp();
    ASSERT_TRUE(MapSecondLetter());
    std::string detour = "T:\\short";
    while (detour.size() < 270) detour += "\\.";
    detour_ = detour + "\\Src.txt";
    const std::string longDirectory = MakeDirectory(262, 'q', "T:");
    longSource_ = longDirectory + "\\Src.txt";
    longOther_ = longDirectory.substr(0, longDirectory.rfind('\\')) + "\\..\\" +
                 longDirectory.substr(longDirectory.rfind('\\') + 1) + "\\SRC.TXT";
  }

  void ExpectEachRefused(const std::vector<SameFileCase>& cases) const {
    const std::string data = Pattern(150000);
    for (const Function& function : kFunctions) {
      for (bool readOnly : {false, true}) {
        for (const SameFileCase& c : cases) {
          SCOPED_TRACE(std::string(function.name) + (readOnly ? " read-only " : " ") + c.source +
                       " -> " + c.target);
          const std::string& stored = c.source == longSource_ ? longSource_ : "T:\\short\\Src.txt";
          Write(stored, data);
          std::error_code ignored;
          fs::remove(Posix("T:\\other\\hardlink.txt"), ignored);
          fs::remove(Posix("T:\\other\\symlink.txt"), ignored);
          fs::create_hard_link(Posix("T:\\short\\Src.txt"), Posix("T:\\other\\hardlink.txt"),
                               ignored);
          fs::create_symlink(Posix("T:\\short\\Src.txt"), Posix("T:\\other\\symlink.txt"), ignored);
          SetTimes(stored, {1000000000, 5}, {1100000000, 7});
          SetHidden(stored);
          if (readOnly) MakeReadOnly(stored);

          EXPECT_EQ(support::CopyFailed, function.copy(c.source.c_str(), c.target.c_str()));
          EXPECT_TRUE(Read(stored) == data) << "the source lost its bytes";
          EXPECT_EQ(HiddenBits, StoredBits(stored));
          EXPECT_EQ(readOnly, IsReadOnly(stored));
          EXPECT_TRUE(SameTime(TimesOf(stored).write, {1100000000, 7}));
          EXPECT_EQ("T:\\start", WorkingDirectory());
          EXPECT_EQ((std::vector<std::string>{"Src.txt"}), Names("T:\\short"));
        }
      }
    }
  }

  std::string detour_;
  std::string longSource_;
  std::string longOther_;
};

TEST_F(SameFileTest, EverySpellingOfTheSourceIsRefused) {
  ExpectEachRefused({
      {"T:\\short\\Src.txt", "T:\\short\\Src.txt"},
      {"T:\\short\\Src.txt", "T:\\SHORT\\SRC.TXT"},
      {"T:\\short\\Src.txt", "T:\\short\\.\\Src.txt"},
      {"T:\\short\\Src.txt", "T:\\other\\..\\short\\src.txt"},
      {"T:\\short\\Src.txt", "T:/short/Src.txt"},
      {"T:\\short\\Src.txt", "U:\\short\\Src.txt"},
      {"T:\\short\\Src.txt", Posix("T:\\short\\Src.txt")},
      {"T:\\short\\Src.txt", "T:\\other\\hardlink.txt"},
      {"T:\\short\\Src.txt", detour_},
      {longSource_, longOther_},
      {longSource_, longSource_},
  });
}

TEST_F(SameFileTest, ALinkToTheSourceIsRefused) {
  SKIP_UNDER_WINE("CreateSymbolicLinkA makes no link");
  ExpectEachRefused({{"T:\\short\\Src.txt", "T:\\other\\symlink.txt"}});
}

// ---- Long paths -------------------------------------------------------------------------------

// A long path is reached from inside its folder, which the platform must still be able to enter
// (a folder path of at most 259 characters); its file name may be up to 255 characters.
TEST_F(CopyTest, PathsOf255And256CharactersAndLonger) {
  struct Case {
    std::size_t folder;
    std::size_t name;
  };
  for (const Case c : {Case{245, 9}, Case{246, 9}, Case{240, 59}, Case{250, 248}}) {
    SCOPED_TRACE(c.folder + 1 + c.name);
    const std::string folder = MakeDirectory(c.folder, 'c', "T:");
    const std::string source = folder + "\\" + std::string(c.name - 4, 's') + ".dat";
    const std::string target = folder + "\\" + std::string(c.name - 4, 't') + ".dat";
    Write(source, Pattern(300001));
    EXPECT_EQ(support::CopyDone, support::CopyFileLong(source.c_str(), "T:\\other\\a.bin"));
    EXPECT_EQ(support::CopyDone, support::CopyFileLong("T:\\other\\a.bin", target.c_str()));
    EXPECT_TRUE(Read(target) == Pattern(300001));
    EXPECT_EQ("T:\\start", WorkingDirectory());
    RemoveTree(folder.substr(0, folder.find('\\', 3)));
  }
  // A folder path the platform cannot enter: refused, nothing read or written elsewhere.
  const std::string deep = MakeDirectory(300, 'd', "T:") + "\\deep.txt";
  Write(deep, "deep");
  EXPECT_EQ(support::CopyFailed, support::CopyFileLong(deep.c_str(), "T:\\other\\b.bin"));
  EXPECT_EQ(support::CopyFailed, support::CopyFileLong("T:\\other\\a.bin", deep.c_str()));
  EXPECT_EQ("deep", Read(deep));
  EXPECT_EQ(std::vector<std::string>{"a.bin"}, Names("T:\\other"));
}

// CopyFileWithOptions takes what the platform takes (up to 259 characters) and touches no
// working directory; longer paths fail.
TEST_F(CopyTest, PathsBeyondThePlatformLimit) {
  const std::string folder = MakeDirectory(250, 'p', "T:");
  const std::string fits = folder + "\\ab.txt";       // 257
  const std::string tooLong = folder + "\\abcd.txt";  // 259 + 1
  Write(fits, "fits");
  Write(folder + "\\abcd.txt", "too long");
  EXPECT_EQ(support::CopyDone, support::CopyFileWithOptions(fits.c_str(), "T:\\other\\1.txt"));
  EXPECT_EQ("fits", Read("T:\\other\\1.txt"));
  const std::string longer = folder + "\\abcdefgh.txt";
  Write(longer, "longer");
  EXPECT_EQ(support::CopyFailed, support::CopyFileWithOptions(longer.c_str(), "T:\\other\\2.txt"));
  EXPECT_EQ(support::CopyFailed, support::CopyFileWithOptions("T:\\other\\1.txt", longer.c_str()));
  EXPECT_EQ("longer", Read(longer));
  EXPECT_FALSE(Exists("T:\\other\\2.txt"));
  EXPECT_EQ("T:\\start", WorkingDirectory());
}

// Over 599 characters nothing is cut: the text refused whole, nothing created or changed, also
// where the first 599 characters would name an existing file.
TEST_F(CopyTest, PathsOver599CharactersAreRefused) {
  const std::string folder = MakeDirectory(590, 'r', "T:");
  const std::string cut = folder + "\\12345678";  // 599
  const std::string over = cut + "9";             // 600
  ASSERT_EQ(600u, over.size());
  Write(cut, "existing");
  Write("T:\\short\\s.txt", "source");
  EXPECT_EQ(support::CopyFailed, support::CopyFileLong("T:\\short\\s.txt", over.c_str()));
  EXPECT_EQ(support::CopyFailed, support::CopyFileLong(over.c_str(), "T:\\other\\t.txt"));
  EXPECT_EQ("existing", Read(cut));
  EXPECT_EQ(std::vector<std::string>{"12345678"}, Names(folder));
  EXPECT_TRUE(Names("T:\\other").empty());
  EXPECT_EQ("T:\\start", WorkingDirectory());
}

// Only a long target whose source is short gets its folder created; with a long source the
// target's folder must exist.
TEST_F(CopyTest, OnlyALongTargetOfAShortSourceCreatesItsFolder) {
  const std::string longSourceFolder = MakeDirectory(260, 's', "T:");
  Write("T:\\short\\s.txt", "short source");
  Write(longSourceFolder + "\\s.txt", "long source");
  const std::string newFolder = "T:\\made\\" + std::string(120, 'n') + "\\" + std::string(130, 'o');

  EXPECT_EQ(support::CopyDone,
            support::CopyFileLong("T:\\short\\s.txt", (newFolder + "\\t.txt").c_str()));
  EXPECT_EQ("short source", Read(newFolder + "\\t.txt"));
  RemoveTree("T:\\made");

  EXPECT_EQ(support::CopyFailed, support::CopyFileLong((longSourceFolder + "\\s.txt").c_str(),
                                                       (newFolder + "\\t.txt").c_str()));
  EXPECT_FALSE(Exists("T:\\made"));
  EXPECT_EQ(support::CopyFailed,
            support::CopyFileLong((longSourceFolder + "\\s.txt").c_str(), "T:\\nofolder\\t.txt"));
  EXPECT_FALSE(Exists("T:\\nofolder"));
  EXPECT_EQ("T:\\start", WorkingDirectory());
}

// Both long, the target existing and longer than the source: exactly the source's bytes remain,
// with the source's times, and the source was read once, not once per chunk.
TEST_F(CopyTest, BothLongOverALongerTarget) {
  const std::string source = MakeDirectory(250, 'a', "T:") + "\\source.bin";
  const std::string target = MakeDirectory(255, 'k', "T:") + "\\target-that-is-longer.bin";
  Write(source, Pattern(1234567));
  Write(target, Pattern(3000000, 9));
  SetTimes(source, {1500000000, 1}, {1400000000, 2});
  EXPECT_EQ(support::CopyDone, support::CopyFileLong(source.c_str(), target.c_str()));
  EXPECT_TRUE(SameTime(TimesOf(target).write, {1400000000, 2}));
  EXPECT_TRUE(Read(target) == Pattern(1234567));
  EXPECT_EQ("T:\\start", WorkingDirectory());
}

// When a long path's folder cannot be entered, nothing happens in the folder the process is in,
// although a file there has the bare name: with a long target whose folder cannot be made (a
// file stands in the way), and with a long source whose folder is missing.
TEST_F(CopyTest, AFolderThatCannotBeEnteredNeverActsElsewhere) {
  const std::string blocked = "T:\\blocked";
  Write(blocked, "a file where a folder should be");
  const std::string target =
      blocked + "\\" + std::string(200, 'x') + "\\" + std::string(40, 'y') + "\\same.txt";
  const std::string source =
      "T:\\gone\\" + std::string(200, 'g') + "\\" + std::string(40, 'h') + "\\same.txt";
  ASSERT_GT(target.size(), support::kLongPathThreshold);
  Write("T:\\start\\same.txt", "bystander");
  Write("T:\\short\\s.txt", "source");

  EXPECT_EQ(support::CopyFailed, support::CopyFileLong("T:\\short\\s.txt", target.c_str()));
  EXPECT_EQ(support::CopyFailed, support::CopyFileLong(source.c_str(), "T:\\other\\t.txt"));
  EXPECT_EQ(support::CopyFailed, support::CopyFileLong(source.c_str(), target.c_str()));
  EXPECT_EQ("bystander", Read("T:\\start\\same.txt"));
  EXPECT_EQ(std::vector<std::string>{"same.txt"}, Names("T:\\start"));
  EXPECT_TRUE(Names("T:\\other").empty());
  EXPECT_EQ("a file where a folder should be", Read(blocked));
  EXPECT_EQ("T:\\start", WorkingDirectory());
}

// ---- Times in every season ------------------------------------------------------------------

// The copy's times are the source's to the nanosecond, whatever the local time zone does at that
// instant: winter, summer, both passes of the hour repeated when the clocks go back, and around
// the hour skipped when they go forward (Europe/Berlin).
TEST_F(CopyTest, TimesAreExactInEverySeason) {
  const char* whyNot = nullptr;
  ASSERT_TRUE(support::platform::SelectTestTimeZone("Europe/Berlin", &whyNot)) << whyNot;
  struct Instant {
    const char* name;
    std::time_t utc;
  };
  const Instant instants[] = {
      {"winter", 1610712000},                      // 2021-01-15 12:00 UTC
      {"summer", 1626350400},                      // 2021-07-15 12:00 UTC
      {"repeated hour, first pass", 1635640200},   // 2021-10-31 00:30 UTC = 02:30 CEST
      {"repeated hour, second pass", 1635643800},  // 2021-10-31 01:30 UTC = 02:30 CET
      {"before the skipped hour", 1616893199},     // 2021-03-28 00:59:59 UTC = 01:59:59 CET
      {"after the skipped hour", 1616894100},      // 2021-03-28 01:15 UTC = 03:15 CEST
  };
  for (const Function& function : kFunctions) {
    for (const Instant& instant : instants) {
      SCOPED_TRACE(std::string(function.name) + " " + instant.name);
      Write("T:\\short\\s.txt", "timed");
      const timespec write{instant.utc, 123456789};
      const timespec access{instant.utc + 1, 987654321};
      SetTimes("T:\\short\\s.txt", access, write);
      ASSERT_EQ(support::CopyDone, function.copy("T:\\short\\s.txt", "T:\\other\\t.txt"));
      const testing_support::FileTimesRead copied = TimesOf("T:\\other\\t.txt");
      EXPECT_TRUE(SameTime(copied.write, write)) << copied.write.seconds - write.tv_sec;
      EXPECT_TRUE(SameTime(copied.access, access)) << copied.access.seconds - access.tv_sec;
    }
  }
  support::platform::SelectTestTimeZone(nullptr, &whyNot);
}

// ---- Real faults of a full disk, and memory
// -------------------------------------------------------

// A copy onto a full file system fails with 1: no half file, and an existing target is the old
// file, since the copy is made beside it and only then takes its name.
TEST_F(CopyTest, FullDiskLeavesNoHalfFileAndTheOldTarget) {
#ifdef _WIN32
  SKIP_ON_WINDOWS("a small full tmpfs is Linux's; the I/O failure switch makes these faults there");
#else
  const std::string reason = MountScratch();
  if (!reason.empty()) GTEST_SKIP() << reason;
  Write("T:\\short\\big.bin", Pattern(2 << 20));
  Write("T:\\short\\fits.bin", Pattern(600 << 10));
  const std::string longRam = MakeDirectory(255, 'l', "T:\\ram");
  for (const Function& function : kFunctions) {
    for (const std::string& folder : {std::string("T:\\ram"), longRam}) {
      SCOPED_TRACE(std::string(function.name) + " " + folder);
      const std::string target = folder + "\\t.bin";
      const bool isLong = target.size() > support::kLongPathThreshold;
      if (isLong && std::string(function.name) == "CopyFileWithOptions") continue;
      fs::remove(Posix(target));
      EXPECT_EQ(support::CopyFailed, function.copy("T:\\short\\big.bin", target.c_str()));
      EXPECT_FALSE(Exists(target));
      Write(target, "old");
      EXPECT_EQ(support::CopyFailed, function.copy("T:\\short\\big.bin", target.c_str()));
      EXPECT_EQ("old", Read(target));
      for (const std::string& name : Names(folder)) EXPECT_EQ(std::string::npos, name.find("copy"));
      // What fits is copied.
      EXPECT_EQ(support::CopyDone, function.copy("T:\\short\\fits.bin", target.c_str()));
      EXPECT_TRUE(Read(target) == Pattern(600 << 10));
      fs::remove(Posix(target));
      EXPECT_EQ("T:\\start", WorkingDirectory());
    }
  }
#endif
}

// Copying between file systems goes through a buffer of the platform's memory; when none can be
// had the copy fails with 1 and the target is untouched.
TEST_F(CopyTest, NoMemoryForTheBufferLeavesTheTargetUntouched) {
#ifdef _WIN32
  SKIP_ON_WINDOWS("a small full tmpfs is Linux's; the I/O failure switch makes these faults there");
#else
  const std::string reason = MountScratch();
  if (!reason.empty()) GTEST_SKIP() << reason;
  Write("T:\\short\\s.bin", Pattern(100000));
  for (const Function& function : kFunctions) {
    SCOPED_TRACE(function.name);
    Write("T:\\ram\\t.bin", "old");
    support::platform::FailNthAllocation(1);
    EXPECT_EQ(support::CopyFailed, function.copy("T:\\short\\s.bin", "T:\\ram\\t.bin"));
    support::platform::FailNthAllocation(0);
    EXPECT_EQ("old", Read("T:\\ram\\t.bin"));
    EXPECT_EQ(std::vector<std::string>{"t.bin"}, Names("T:\\ram"));
    EXPECT_EQ(support::CopyDone, function.copy("T:\\short\\s.bin", "T:\\ram\\t.bin"));
    EXPECT_TRUE(Read("T:\\ram\\t.bin") == Pattern(100000));
  }
#endif
}

// ---- Files of 4 GiB and more -------------------------------------------------------------------

// A sparse file of 4 GiB and a few bytes on a small tmpfs: copied whole with its holes (the copy
// would not fit otherwise), the bytes around and beyond 4 GiB in place. A 32-bit expected size
// never matches it, not even its size cut to 32 bits.
TEST_F(CopyTest, FilesOf4GiBAndMoreAreCopiedWhole) {
#ifdef _WIN32
  SKIP_ON_WINDOWS("a small full tmpfs is Linux's; the I/O failure switch makes these faults there");
#else
  const std::string reason = MountScratch();
  if (!reason.empty()) GTEST_SKIP() << reason;
  const off_t size = (off_t{1} << 32) + 5;
  {
    const int fd = ::open(Posix("T:\\ram\\huge.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(4, ::pwrite(fd, "HEAD", 4, 0));
    ASSERT_EQ(6, ::pwrite(fd, "MIDDLE", 6, (off_t{1} << 32) - 3));
    ASSERT_EQ(2, ::pwrite(fd, "!!", 2, size - 2));
    ::close(fd);
  }
  auto bytesAt = [&](const std::string& drivePath, off_t at, std::size_t count) {
    std::string bytes(count, '\0');
    const int fd = ::open(Posix(drivePath).c_str(), O_RDONLY);
    const ssize_t got = ::pread(fd, bytes.data(), count, at);
    ::close(fd);
    bytes.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    return bytes;
  };
  for (const Function& function : kFunctions) {
    SCOPED_TRACE(function.name);
    ASSERT_EQ(support::CopyDone, function.copy("T:\\ram\\huge.bin", "T:\\ram\\copy.bin"));
    struct stat copied {};
    ASSERT_EQ(0, ::stat(Posix("T:\\ram\\copy.bin").c_str(), &copied));
    EXPECT_EQ(size, copied.st_size);
    EXPECT_LT(copied.st_blocks, 1024) << "holes were filled";
    EXPECT_EQ("HEAD", bytesAt("T:\\ram\\copy.bin", 0, 4));
    EXPECT_EQ("MIDDLE", bytesAt("T:\\ram\\copy.bin", (off_t{1} << 32) - 3, 6));
    EXPECT_EQ("LE!!", bytesAt("T:\\ram\\copy.bin", size - 4, 10));
    EXPECT_EQ(std::string(8, '\0'), bytesAt("T:\\ram\\copy.bin", 1 << 20, 8));
    fs::remove(Posix("T:\\ram\\copy.bin"));
  }
  for (std::uint32_t expected : {5u, 0xFFFFFFFFu}) {
    EXPECT_EQ(support::CopySourceMissing,
              support::CopyFileWithOptions("T:\\ram\\huge.bin", "T:\\ram\\copy.bin", true, true,
                                           expected));
    EXPECT_FALSE(Exists("T:\\ram\\copy.bin"));
  }
#endif
}

// ---- Network drives ----------------------------------------------------------------------------

// Drive N: is a remembered network drive, not connected; its fstab entry binds a folder holding
// x.txt onto the mount point. CopyFileWithOptions reconnects a missing source's drive (and a
// target's); CopyFileLong reports the source missing without reconnecting.
class CopyReconnectionTest : public CopyTest {
 protected:
  void SetUp() override {
#ifdef _WIN32
    SKIP_ON_WINDOWS("network letters of the drive table, connected by mount(8)");
#else
    if (::geteuid() != 0) GTEST_SKIP() << "mounting the test share needs root";
    CopyTest::SetUp();
    share_ = root_.MakeDir("share").string();
    mountPoint_ = root_.MakeDir("mnt").string();
    root_.Write("share/x.txt", "on the share");
    std::ofstream(config_.path() / "fstab")
        << share_ << " " << mountPoint_ << " none bind,noauto 0 0\n";
    ::setenv("BRELVANT_FSTAB", (config_.path() / "fstab").c_str(), 1);
    ASSERT_TRUE(support::platform::SetDriveMapping('N', support::platform::DriveKind::Network,
                                                   mountPoint_.c_str(), "\\\\loopback\\share"));
    ASSERT_FALSE(testing_support::IsMountPoint(mountPoint_));
#endif
  }
  void TearDown() override {
#ifndef _WIN32
    while (!mountPoint_.empty() && testing_support::IsMountPoint(mountPoint_)) {
      if (testing_support::RunToEnd({"umount", mountPoint_}, root_.str() + "/umount.log") != 0)
        break;
    }
#endif
    CopyTest::TearDown();
  }
  std::string share_;
  std::string mountPoint_;
};

TEST_F(CopyReconnectionTest, CopyFileLongDoesNotReconnect) {
#ifndef _WIN32
  EXPECT_EQ(support::CopySourceMissing, support::CopyFileLong("N:\\x.txt", "T:\\other\\x.txt"));
  EXPECT_FALSE(testing_support::IsMountPoint(mountPoint_));
  EXPECT_FALSE(Exists("T:\\other\\x.txt"));
#endif
}

TEST_F(CopyReconnectionTest, CopyFileWithOptionsReconnectsTheSource) {
#ifndef _WIN32
  EXPECT_EQ(support::CopyDone, support::CopyFileWithOptions("n:\\x.txt", "T:\\other\\x.txt"));
  EXPECT_TRUE(testing_support::IsMountPoint(mountPoint_));
  EXPECT_EQ("on the share", Read("T:\\other\\x.txt"));
#endif
}

TEST_F(CopyReconnectionTest, TheTargetsDriveIsReconnectedToo) {
#ifndef _WIN32
  Write("T:\\short\\s.txt", "to the share");
  EXPECT_EQ(support::CopyDone, support::CopyFileWithOptions("T:\\short\\s.txt", "N:\\y.txt"));
  EXPECT_TRUE(testing_support::IsMountPoint(mountPoint_));
  EXPECT_EQ("to the share", root_.Read("share/y.txt"));
#endif
}

}  // namespace
