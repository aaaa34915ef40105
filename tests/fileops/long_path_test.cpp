// Single-file operations for paths of any length, on real files in a temporary folder mapped to
// drive T:. The platform refuses path arguments of 260 characters or more, so a file whose full
// path is that long is reachable only through the library's switch into its directory.
#include "support/fileops/long_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/foundation/file_access.h"
#include "support/platform/drive_table.h"
#include "support/platform/platform.h"
#include "tests/testing/temp_dir.h"
#include "tests/testing/test_drive.h"
#include "tests/testing/wine.h"
#ifndef _WIN32
#include "tests/testing/child_process.h"
#endif

namespace {

namespace fs = std::filesystem;
using support::platform::AttrDirectory;
using support::platform::AttrReadOnly;
using support::platform::DriveKind;
using support::platform::InvalidAttributes;
using testing_support::TempDir;

constexpr std::uint32_t kUnreadable = InvalidAttributes;

// Drive T: is a fresh temporary folder (Z: is "/"). The working directory starts at T:\start;
// every test checks that it is still there at the end, whatever the operations did.
class LongPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing_support::MapOnlyTestDrive('T', root_, config_));
    root_.MakeDir("start");
    root_.MakeDir("short");
    root_.MakeDir("other");
    ASSERT_EQ(0, support::platform::ChangeDirectory("T:\\start"));
    longDir_ = MakeDirectory(240, 'a');
    longDir2_ = MakeDirectory(240, 'b');
    deepDir_ = longDir_ + "\\" + std::string(30, 'z');  // 271: beyond the platform's limit
    MakeDirectories(deepDir_);
  }

  void TearDown() override {
    EXPECT_EQ("T:\\start", WorkingDirectory());
#ifdef _WIN32
    testing_support::UnmapTestDriveLetter('T');
#endif
  }

  // A directory whose drive form "T:\..." has exactly `length` characters, in levels of at most
  // 50 characters, each path argument short enough for the platform.
  std::string MakeDirectory(std::size_t length, char letter, const std::string& start = "T:") {
    std::string drivePath = start;
    while (drivePath.size() < length) {
      std::size_t room = length - drivePath.size() - 1;
      std::size_t level = room < 50 ? room : 50;
      if (room - level == 1) --level;
      drivePath += "\\" + std::string(level, letter++);
    }
    MakeDirectories(drivePath);
    return drivePath;
  }

  // A file name that makes `directory\name` exactly `length` characters long.
  static std::string PathOfLength(const std::string& directory, std::size_t length) {
    std::size_t nameLength = length - directory.size() - 1;
    return directory + "\\" + std::string(nameLength - 4, 'f') + ".txt";
  }

  // The POSIX path of a drive path on T: as the test wrote it (exact case). On Windows the
  // folder's own path, in the \\?\ form that the length limit does not apply to.
  std::string Posix(const std::string& drivePath) const {
    std::string rest = drivePath.substr(2);
#ifdef _WIN32
    fs::path root = root_.path();
    return "\\\\?\\" + root.make_preferred().string() + rest;
#else
    for (char& c : rest) {
      if (c == '\\') c = '/';
    }
    return root_.str() + rest;
#endif
  }
#ifdef _WIN32
  static std::wstring Wide(const std::string& path) { return fs::path(path).wstring(); }
#endif
  void MakeDirectories(const std::string& drivePath) const {
#ifdef _WIN32
    // Level by level: std::filesystem cannot walk up a \\?\ path.
    for (std::size_t end = drivePath.find('\\', 3);; end = drivePath.find('\\', end + 1)) {
      std::error_code existing;
      fs::create_directory(Posix(drivePath.substr(0, end)), existing);
      if (end == std::string::npos) break;
    }
#else
    fs::create_directories(Posix(drivePath));
#endif
  }

  void Write(const std::string& drivePath, const std::string& content) const {
    std::ofstream(Posix(drivePath), std::ios::binary) << content;
  }
  std::string Read(const std::string& drivePath) const {
    std::ifstream in(Posix(drivePath), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool Exists(const std::string& drivePath) const { return fs::exists(Posix(drivePath)); }
  bool IsReadOnly(const std::string& drivePath) const {
#ifdef _WIN32
    const DWORD attributes = ::GetFileAttributesW(Wide(Posix(drivePath)).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
#else
    struct stat status {};
    ::stat(Posix(drivePath).c_str(), &status);
    return (status.st_mode & S_IWUSR) == 0;
#endif
  }
  void MakeReadOnly(const std::string& drivePath) const {
#ifdef _WIN32
    const std::wstring path = Wide(Posix(drivePath));
    ::SetFileAttributesW(path.c_str(),
                         ::GetFileAttributesW(path.c_str()) | FILE_ATTRIBUTE_READONLY);
#else
    fs::permissions(Posix(drivePath),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
#endif
  }
  // Names in a directory, sorted.
  std::vector<std::string> Names(const std::string& drivePath) const {
    std::vector<std::string> names;
#ifdef _WIN32
    // The wide search, as only wide calls take a \\?\ path beyond MAX_PATH.
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW(Wide(Posix(drivePath) + "\\*").c_str(), &found);
    for (bool more = search != INVALID_HANDLE_VALUE; more; more = ::FindNextFileW(search, &found)) {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      names.push_back(fs::path(name).string());
    }
    if (search != INVALID_HANDLE_VALUE) ::FindClose(search);
#else
    for (const auto& entry : fs::directory_iterator(Posix(drivePath))) {
      names.push_back(entry.path().filename().string());
    }
#endif
    std::sort(names.begin(), names.end());
    return names;
  }

  static std::string WorkingDirectory() {
    char buffer[300] = {};
    support::GetWorkingDirectory(buffer);
    return buffer;
  }

  TempDir config_;
  TempDir root_;
  std::string longDir_;
  std::string longDir2_;
  std::string deepDir_;
};

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// ---- Existence -------------------------------------------------------------------------------

TEST_F(LongPathTest, FileExistsForEveryLength) {
  std::string longFile = PathOfLength(longDir_, 261);
  std::string file255 = PathOfLength(longDir_, 255);
  std::string file256 = PathOfLength(longDir_, 256);
  std::string longSubdir = PathOfLength(longDir_, 262);
  std::string deepFile = deepDir_ + "\\deep.txt";
  for (const std::string& file : {longFile, file255, file256, deepFile}) Write(file, "x");
  Write("T:\\short\\a.txt", "x");
  MakeDirectories(longSubdir);
  std::string rootFile = "T:\\" + std::string(255, 'r');  // directly in the root
  Write(rootFile, "x");

  struct Case {
    const char* label;
    std::string path;
    bool expected;
  };
  const Case cases[] = {
      {"short file", "T:\\short\\a.txt", true},
      {"short file, other case", "t:\\SHORT\\A.TXT", true},
      {"short directory", "T:\\short", false},
      {"short missing", "T:\\short\\missing.txt", false},
      {"255 characters (not long)", file255, true},
      {"256 characters", file256, true},
      {"261 characters", longFile, true},
      {"long, other case", "t" + Upper(longFile.substr(1)), true},
      {"long directory", longSubdir, false},
      {"long missing in its directory", PathOfLength(longDir_, 270), false},
      {"long in a missing directory", PathOfLength("T:\\missing" + longDir_.substr(2), 265), false},
      {"in a directory beyond the platform's limit", deepFile, false},
      {"longer than 599 characters", deepDir_ + "\\" + std::string(400, 'q'), false},
      {"long, in the drive root", rootFile, true},
      {"long, in the root of the current drive", rootFile.substr(2), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, support::FileExistsLong(c.path.c_str())) << c.label;
    EXPECT_EQ("T:\\start", WorkingDirectory()) << c.label;
  }
}

// A working directory too long to be named is still returned to: it is held by the platform, not
// by its text. This also shows where "long" begins: 255 characters are used as they are, 256 need
// the switch.
TEST_F(LongPathTest, LongPathsWorkFromAWorkingDirectoryTooLongToName) {
  SKIP_ON_WINDOWS("no working directory there is longer than MAX_PATH");
  const std::string cases[] = {
      "T:\\short\\a.txt",
      PathOfLength(longDir_, 255),
      PathOfLength(longDir_, 256),
      PathOfLength(longDir_, 261),
  };
  for (const std::string& path : cases) Write(path, "x");
  std::string deep = Posix(deepDir_);
  ASSERT_EQ(0, ::chdir(deep.c_str()));
  for (const std::string& path : cases) {
    EXPECT_TRUE(support::FileExistsLong(path.c_str())) << path.size();
    EXPECT_EQ(deep, fs::current_path().string()) << path.size();
    EXPECT_TRUE(support::RemoveFileLong(path.c_str())) << path.size();
    EXPECT_FALSE(Exists(path)) << path.size();
    EXPECT_EQ(deep, fs::current_path().string()) << path.size();
  }
  ASSERT_EQ(0, support::platform::ChangeDirectory("T:\\start"));
}

// Here "name." and "name" are two files; a long path reaches the one it spells, as a short one
// does, and never the other. (The result of the removal is left aside: the search that tests
// the name afterwards reads a final dot the Windows way, as "name without extension".)
TEST_F(LongPathTest, NameWithAFinalDotIsItsOwnFile) {
  SKIP_ON_WINDOWS("names lose their final dots there: `name.` and `name` are one file");
  for (const std::string& directory : {std::string("T:\\short"), longDir_}) {
    std::string dotted = directory + "\\" + std::string(20, 'g') + ".";
    std::string plain = directory + "\\" + std::string(20, 'g');
    Write(dotted, "dotted");
    EXPECT_TRUE(support::FileExistsLong(dotted.c_str())) << dotted.size();
    EXPECT_TRUE(support::SetAttributesLong(dotted.c_str(), AttrReadOnly)) << dotted.size();
    EXPECT_TRUE(IsReadOnly(dotted)) << dotted.size();
    Write(plain, "plain");
    support::RemoveFileLong(dotted.c_str());
    EXPECT_FALSE(Exists(dotted)) << dotted.size();
    EXPECT_EQ("plain", Read(plain)) << plain.size();
  }
}

// ---- Attributes ------------------------------------------------------------------------------

TEST_F(LongPathTest, AttributesOfLongPaths) {
  std::string longFile = PathOfLength(longDir_, 261);
  std::string deepFile = deepDir_ + "\\deep.txt";
  Write(longFile, "x");
  Write(deepFile, "x");

  EXPECT_TRUE(support::SetAttributesLong(longFile.c_str(), AttrReadOnly));
  EXPECT_TRUE(IsReadOnly(longFile));
  EXPECT_NE(0u, support::GetAttributesLong(longFile.c_str()) & AttrReadOnly);
  EXPECT_TRUE(support::SetAttributesLong(longFile.c_str(), 0));
  EXPECT_FALSE(IsReadOnly(longFile));
  EXPECT_EQ(0u, support::GetAttributesLong(longFile.c_str()) & AttrReadOnly);

  std::string longSubdir = PathOfLength(longDir_, 262);
  MakeDirectories(longSubdir);
  EXPECT_NE(0u, support::GetAttributesLong(longSubdir.c_str()) & AttrDirectory);

  // Nothing to read or write: a missing file, a directory that cannot be entered, a path that
  // does not fit. The file beyond the limit keeps its attributes.
  struct Case {
    const char* label;
    std::string path;
  };
  const Case failures[] = {
      {"missing", PathOfLength(longDir_, 270)},
      {"missing short", "T:\\short\\missing.txt"},
      {"beyond the limit", deepFile},
      {"in a missing directory", PathOfLength("T:\\missing" + longDir_.substr(2), 265)},
      {"longer than 599 characters", deepDir_ + "\\" + std::string(400, 'q')},
  };
  for (const Case& c : failures) {
    EXPECT_EQ(kUnreadable, support::GetAttributesLong(c.path.c_str())) << c.label;
    EXPECT_FALSE(support::SetAttributesLong(c.path.c_str(), AttrReadOnly)) << c.label;
    EXPECT_EQ("T:\\start", WorkingDirectory()) << c.label;
  }
  EXPECT_FALSE(IsReadOnly(deepFile));
}

// ---- Removal ---------------------------------------------------------------------------------

struct RemoveCase {
  const char* label;
  int where;  // 0 short folder, 1 long path in the long folder, 2 beyond the platform's limit
  bool create;
  bool readOnly;
  bool result;
  bool remains;
};

void PrintTo(const RemoveCase& c, std::ostream* os) { *os << c.label; }

class RemoveFileLongTest : public LongPathTest, public ::testing::WithParamInterface<RemoveCase> {};

TEST_P(RemoveFileLongTest, RemovesFilesOfAnyLength) {
  const RemoveCase& c = GetParam();
  std::string paths[] = {"T:\\short\\a.txt", PathOfLength(longDir_, 261), deepDir_ + "\\d.txt"};
  std::string path = paths[c.where];
  if (c.create) Write(path, "x");
  if (c.readOnly) MakeReadOnly(path);
  EXPECT_EQ(c.result, support::RemoveFileLong(path.c_str()));
  EXPECT_EQ(c.remains, Exists(path));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RemoveFileLongTest,
    ::testing::Values(RemoveCase{"short", 0, true, false, true, false},
                      RemoveCase{"short read-only", 0, true, true, true, false},
                      RemoveCase{"short missing", 0, false, false, true, false},
                      RemoveCase{"long", 1, true, false, true, false},
                      RemoveCase{"long read-only", 1, true, true, true, false},
                      RemoveCase{"long missing", 1, false, false, true, false},
                      // The directory cannot be entered: nothing is touched, the file stays.
                      RemoveCase{"beyond the limit", 2, true, true, false, true},
                      RemoveCase{"beyond the limit, missing", 2, false, false, false, false}));

TEST_F(LongPathTest, RemovingADirectoryClearsItsAttributesOnly) {
  std::string longSubdir = PathOfLength(longDir_, 262);
  MakeDirectories(longSubdir);
  MakeReadOnly(longSubdir);
  EXPECT_TRUE(support::RemoveFileLong(longSubdir.c_str()));
  EXPECT_TRUE(fs::is_directory(Posix(longSubdir)));
  EXPECT_FALSE(IsReadOnly(longSubdir));
}

TEST_F(LongPathTest, RemovingInAMissingOrTooLongPlaceFails) {
  EXPECT_FALSE(
      support::RemoveFileLong(PathOfLength("T:\\missing" + longDir_.substr(2), 265).c_str()));
  EXPECT_FALSE(support::RemoveFileLong((deepDir_ + "\\" + std::string(400, 'q')).c_str()));
}

// ---- Moving ----------------------------------------------------------------------------------

struct MoveCase {
  bool sourceLong;
  bool targetLong;
  bool targetExists;
  bool sourceReadOnly;
};

void PrintTo(const MoveCase& c, std::ostream* os) {
  *os << (c.sourceLong ? "long" : "short") << " to " << (c.targetLong ? "long" : "short")
      << (c.targetExists ? ", replacing" : "") << (c.sourceReadOnly ? ", read-only" : "");
}

class MoveCombinationTest : public LongPathTest, public ::testing::WithParamInterface<MoveCase> {};

// The moved file carries the source's former attribute word, not the replaced target's; an
// existing read-only target is replaced; nothing is left behind anywhere.
TEST_P(MoveCombinationTest, MovesAndReplaces) {
  const MoveCase& c = GetParam();
  std::string source = c.sourceLong ? PathOfLength(longDir_, 261) : "T:\\short\\src.txt";
  std::string target = c.targetLong ? PathOfLength(longDir2_, 263) : "T:\\other\\dst.txt";
  Write(source, "new");
  if (c.sourceReadOnly) MakeReadOnly(source);
  if (c.targetExists) {
    Write(target, "old");
    MakeReadOnly(target);
  }
  std::uint32_t sourceWord = support::GetAttributesLong(source.c_str());
  ASSERT_NE(kUnreadable, sourceWord);
  auto rootBefore = Names("T:\\");
  EXPECT_EQ(support::MoveDone, support::MoveFileLong(source.c_str(), target.c_str()));
  EXPECT_FALSE(Exists(source));
  EXPECT_EQ("new", Read(target));
  EXPECT_EQ(c.sourceReadOnly, IsReadOnly(target));
  EXPECT_EQ(sourceWord, support::GetAttributesLong(target.c_str()));
  EXPECT_EQ(1u, Names(c.targetLong ? longDir2_ : "T:\\other").size());
  EXPECT_EQ(rootBefore, Names("T:\\"));
}

INSTANTIATE_TEST_SUITE_P(
    Combinations, MoveCombinationTest,
    ::testing::Values(MoveCase{false, false, false, true}, MoveCase{false, false, true, true},
                      MoveCase{true, false, false, true}, MoveCase{true, false, true, true},
                      MoveCase{false, true, false, true}, MoveCase{false, true, true, true},
                      MoveCase{true, true, false, true}, MoveCase{true, true, true, true},
                      // A writable source over a read-only target: the result is writable.
                      MoveCase{false, false, true, false}, MoveCase{true, false, true, false},
                      MoveCase{false, true, true, false}, MoveCase{true, true, true, false}));

TEST_F(LongPathTest, MoveWithNothingToMoveGivesOne) {
  Write("T:\\short\\src.txt", "new");
  struct Case {
    const char* label;
    std::string source;
    std::string target;
  };
  const Case cases[] = {
      {"empty target", "T:\\short\\src.txt", ""},
      {"missing source", "T:\\short\\missing.txt", "T:\\other\\dst.txt"},
      {"source is a directory", "T:\\short", "T:\\other\\dst"},
      {"missing long source", PathOfLength(longDir_, 261), "T:\\other\\dst.txt"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(support::MoveNothingToMove, support::MoveFileLong(c.source.c_str(), c.target.c_str()))
        << c.label;
  }
  EXPECT_EQ("new", Read("T:\\short\\src.txt"));
  EXPECT_EQ(std::vector<std::string>{}, Names("T:\\other"));
}

// A target that names the source itself never costs the source; the file stays as it was.
TEST_F(LongPathTest, MoveOntoItselfKeepsTheFile) {
  root_.MakeDir("alias");
  ASSERT_TRUE(testing_support::MapTestDriveLetter('U', root_.str()));
  std::string longSource = PathOfLength(longDir_, 261);
  Write("T:\\short\\src.txt", "mine");
  Write(longSource, "long");
  MakeReadOnly("T:\\short\\src.txt");
  struct Case {
    const char* label;
    std::string source;
    std::string target;
  };
  const Case cases[] = {
      {"same text", "T:\\short\\src.txt", "T:\\short\\src.txt"},
      {"other case", "T:\\short\\src.txt", "t:\\SHORT\\SRC.TXT"},
      {"other separators", "T:\\short\\src.txt", "T:/short//src.txt"},
      {"another drive letter for the same folder", "T:\\short\\src.txt", "U:\\short\\src.txt"},
      {"another drive letter, other case", "T:\\short\\src.txt", "u:\\Short\\Src.Txt"},
      {"long, other case", longSource, "t" + Upper(longSource.substr(1))},
      {"long, another drive letter", longSource, "U" + longSource.substr(1)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(support::MoveDone, support::MoveFileLong(c.source.c_str(), c.target.c_str()))
        << c.label;
    EXPECT_EQ("mine", Read("T:\\short\\src.txt")) << c.label;
    EXPECT_EQ("long", Read(longSource)) << c.label;
    EXPECT_EQ(std::vector<std::string>{"src.txt"}, Names("T:\\short")) << c.label;
    EXPECT_TRUE(IsReadOnly("T:\\short\\src.txt")) << c.label;
  }
#ifdef _WIN32
  testing_support::UnmapTestDriveLetter('U');
#endif
}

// Linux folders tell letter case apart: a target that differs from the source only in case can
// be another file, which the move replaces like any other target instead of reporting success
// with nothing moved.
TEST_F(LongPathTest, OtherCaseOfAnotherFileIsReplaced) {
  SKIP_ON_WINDOWS("names that differ only in case are one and the same file there");
  std::string longSource = PathOfLength(longDir_, 261);
  std::string longName = longSource.substr(longDir_.size() + 1);
  struct Case {
    const char* label;
    std::string source;
    std::string target;
  };
  const Case cases[] = {
      {"name in other case", "T:\\short\\src.txt", "T:\\short\\SRC.txt"},
      {"folder in other case", "T:\\Daten\\x.txt", "T:\\daten\\x.txt"},
      {"long, name in other case", longSource, longDir_ + "\\" + Upper(longName)},
  };
  for (const Case& c : cases) {
    MakeDirectories(c.source.substr(0, c.source.rfind('\\')));
    MakeDirectories(c.target.substr(0, c.target.rfind('\\')));
    Write(c.source, "new");
    Write(c.target, "old");
    MakeReadOnly(c.target);
    EXPECT_EQ(support::MoveDone, support::MoveFileLong(c.source.c_str(), c.target.c_str()))
        << c.label;
    EXPECT_FALSE(Exists(c.source)) << c.label;
    EXPECT_EQ("new", Read(c.target)) << c.label;
    EXPECT_FALSE(IsReadOnly(c.target)) << c.label;
  }
  EXPECT_EQ(std::vector<std::string>{"SRC.txt"}, Names("T:\\short"));
  EXPECT_EQ(std::vector<std::string>{}, Names("T:\\Daten"));
}

// When the renaming cannot happen, nothing is renamed at all and the source keeps its attributes.
TEST_F(LongPathTest, MoveThatCannotRenameGivesTwoAndChangesNothing) {
  std::string deepSource = deepDir_ + "\\src.txt";
  Write("T:\\short\\src.txt", "new");
  Write(deepSource, "deep");
  MakeReadOnly("T:\\short\\src.txt");
  MakeDirectories("T:\\other\\dir.txt");
  struct Case {
    const char* label;
    std::string source;
    std::string target;
  };
  const Case cases[] = {
      {"target folder missing", "T:\\short\\src.txt", "T:\\missing\\dst.txt"},
      {"target is a directory", "T:\\short\\src.txt", "T:\\other\\dir.txt"},
      {"long target in a missing folder", "T:\\short\\src.txt",
       PathOfLength("T:\\missing" + longDir_.substr(2), 265)},
      {"target folder beyond the limit", "T:\\short\\src.txt", deepDir_ + "\\dst.txt"},
      {"source folder beyond the limit", deepSource, "T:\\other\\dst.txt"},
      {"target longer than 599 characters", "T:\\short\\src.txt",
       deepDir_ + "\\" + std::string(400, 'q')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(support::MoveFailed, support::MoveFileLong(c.source.c_str(), c.target.c_str()))
        << c.label;
    EXPECT_EQ("new", Read("T:\\short\\src.txt")) << c.label;
    EXPECT_TRUE(IsReadOnly("T:\\short\\src.txt")) << c.label;
    EXPECT_EQ("deep", Read(deepSource)) << c.label;
    EXPECT_EQ(std::vector<std::string>{"dir.txt"}, Names("T:\\other")) << c.label;
  }
}

// The two-step move between two long paths passes through the drive's root; a file that already
// has the source's name there is not the one that moves, and it stays as it is.
TEST_F(LongPathTest, LongToLongLeavesAnUnrelatedFileAtTheIntermediateName) {
  std::string source = PathOfLength(longDir_, 261);
  std::string target = PathOfLength(longDir2_, 263);
  std::string name = source.substr(longDir_.size() + 1);
  Write(source, "new");
  Write("T:\\" + name, "unrelated");
  Write("T:\\~move001.tmp", "also unrelated");
  auto rootBefore = Names("T:\\");
  EXPECT_EQ(support::MoveDone, support::MoveFileLong(source.c_str(), target.c_str()));
  EXPECT_EQ("new", Read(target));
  EXPECT_FALSE(Exists(source));
  EXPECT_EQ("unrelated", Read("T:\\" + name));
  EXPECT_EQ("also unrelated", Read("T:\\~move001.tmp"));
  EXPECT_EQ(rootBefore, Names("T:\\"));
}

// The existing target is parked under a free name next to it; a file that already has such a
// name is not touched.
TEST_F(LongPathTest, ReplacingLeavesFilesWithParkingNamesAlone) {
  for (const std::string& directory : {std::string("T:\\other"), longDir2_}) {
    std::string target =
        directory == longDir2_ ? PathOfLength(longDir2_, 263) : directory + "\\dst.txt";
    Write("T:\\short\\src.txt", "new");
    Write(target, "old");
    Write(directory + "\\~move001.tmp", "unrelated");
    EXPECT_EQ(support::MoveDone, support::MoveFileLong("T:\\short\\src.txt", target.c_str()));
    EXPECT_EQ("new", Read(target)) << directory;
    EXPECT_EQ("unrelated", Read(directory + "\\~move001.tmp")) << directory;
    EXPECT_EQ(2u, Names(directory).size()) << directory;
  }
}

struct FailingMoveCase {
  bool sourceLong;
  bool targetLong;
};

void PrintTo(const FailingMoveCase& c, std::ostream* os) {
  *os << (c.sourceLong ? "long" : "short") << " to " << (c.targetLong ? "long" : "short");
}

// A renaming that the platform cannot complete brings an existing target back under its name with
// its data and attributes, and the source keeps its own. Here the target lies on a small tmpfs
// (T:\ram) that the source does not fit: the move across file systems runs out of space.
class FailingRenameTest : public LongPathTest,
                          public ::testing::WithParamInterface<FailingMoveCase> {
 protected:
  void SetUp() override {
#ifdef _WIN32
    SKIP_ON_WINDOWS("the full file system is a small tmpfs that mount(8) puts on a folder");
#else
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a second file system needs root";
    LongPathTest::SetUp();
    mountPoint_ = root_.MakeDir("ram").string();
    mounted_ =
        testing_support::RunToEnd({"mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", mountPoint_},
                                  config_.str() + "/mount.log") == 0;
    if (!mounted_) GTEST_SKIP() << "this machine does not let the tests mount a tmpfs";
#endif
  }
  void TearDown() override {
    if (!mounted_) return;
    LongPathTest::TearDown();
#ifndef _WIN32
    testing_support::RunToEnd({"umount", mountPoint_}, config_.str() + "/umount.log");
#endif
  }
  std::string mountPoint_;
  bool mounted_ = false;
};

TEST_P(FailingRenameTest, RestoresTheTarget) {
  const FailingMoveCase& c = GetParam();
  std::string source = c.sourceLong ? PathOfLength(longDir_, 261) : "T:\\short\\big.bin";
  std::string targetDirectory = c.targetLong ? MakeDirectory(240, 'k', "T:\\ram") : "T:\\ram";
  std::string target = c.targetLong ? PathOfLength(targetDirectory, 263) : "T:\\ram\\dst.txt";
  std::string big(2 * 1024 * 1024, 'n');
  Write(source, big);
  MakeReadOnly(source);
  Write(target, "old");
  MakeReadOnly(target);
  EXPECT_EQ(support::MoveFailed, support::MoveFileLong(source.c_str(), target.c_str()));
  EXPECT_EQ("old", Read(target));
  EXPECT_TRUE(IsReadOnly(target));
  EXPECT_EQ(std::vector<std::string>{target.substr(targetDirectory.size() + 1)},
            Names(targetDirectory));
  EXPECT_TRUE(Read(source) == big);
  EXPECT_TRUE(IsReadOnly(source));
}

INSTANTIATE_TEST_SUITE_P(Combinations, FailingRenameTest,
                         ::testing::Values(FailingMoveCase{false, false},
                                           FailingMoveCase{true, false},
                                           FailingMoveCase{false, true},
                                           FailingMoveCase{true, true}));

// ---- Removing the files of a directory ---------------------------------------------------------

TEST_F(LongPathTest, RemovesMatchingFilesButNoDirectories) {
  for (const char* name : {"a.txt", "b.TXT", "c.doc", "noext", "e.txt"}) {
    Write(std::string("T:\\short\\") + name, "x");
  }
  MakeReadOnly("T:\\short\\e.txt");
  MakeDirectories("T:\\short\\sub");
  MakeDirectories("T:\\short\\dir.txt");
  Write("T:\\short\\sub\\d.txt", "x");

  char directory[300] = "T:\\short";
  EXPECT_EQ(0, support::RemoveFilesByExtension(directory, "TXT"));
  EXPECT_EQ((std::vector<std::string>{"c.doc", "dir.txt", "noext", "sub"}), Names("T:\\short"));
  EXPECT_TRUE(Exists("T:\\short\\sub\\d.txt"));

  EXPECT_EQ(0, support::RemoveFilesByExtension(directory, "pdf"));
  EXPECT_EQ(4u, Names("T:\\short").size());

  EXPECT_EQ(0, support::RemoveAllFiles(directory));
  EXPECT_EQ((std::vector<std::string>{"dir.txt", "sub"}), Names("T:\\short"));
  EXPECT_TRUE(Exists("T:\\short\\sub\\d.txt"));
}

TEST_F(LongPathTest, RemovesFilesWhoseFullPathsAreLong) {
  std::string first = PathOfLength(longDir_, 261);
  std::string second = PathOfLength(longDir_, 265);
  Write(first, "x");
  Write(second, "x");
  MakeReadOnly(second);
  char directory[300] = {};
  std::snprintf(directory, sizeof(directory), "%s", longDir_.c_str());
  EXPECT_EQ(0, support::RemoveAllFiles(directory));
  EXPECT_EQ(std::vector<std::string>{std::string(30, 'z')}, Names(longDir_));  // the subfolder
  EXPECT_FALSE(Exists(first));
  EXPECT_FALSE(Exists(second));
}

TEST_F(LongPathTest, NoDirectoryGivesOne) {
  Write("T:\\a.txt", "x");
  struct Case {
    const char* given;
    const char* after;
  };
  // A drive root has no directory entry of its own, so it counts as missing.
  const Case cases[] = {{"T:", "T:\\"},
                        {"T:\\", "T:\\"},
                        {"T:\\missing", "T:\\missing"},
                        {"T:\\short\\", "T:\\short\\"}};
  for (const Case& c : cases) {
    char directory[300] = {};
    std::snprintf(directory, sizeof(directory), "%s", c.given);
    EXPECT_EQ(1, support::RemoveFilesByExtension(directory, "txt")) << c.given;
    EXPECT_STREQ(c.after, directory);
  }
  EXPECT_TRUE(Exists("T:\\a.txt"));
}

// A pattern that does not fit its 300 characters would match other files if it were cut.
TEST_F(LongPathTest, ExtensionTooLongForThePatternRemovesNothing) {
  Write("T:\\short\\a.txt", "x");
  char directory[300] = "T:\\short";
  std::string extension = "t" + std::string(300, '*');
  EXPECT_EQ(0, support::RemoveFilesByExtension(directory, extension.c_str()));
  EXPECT_TRUE(Exists("T:\\short\\a.txt"));
}

}  // namespace
