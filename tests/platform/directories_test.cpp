// Working directory in drive form, per-drive current directories, drive selection, directory
// creation and removal, and reloading the drive table.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/testing/drive_fixture.h"
#ifndef _WIN32
#include "tests/testing/scratch_mount.h"
#endif
#include "support/platform/drive_table.h"
#include "support/platform/platform.h"
#include "tests/testing/environment.h"
#include "tests/testing/wine.h"

namespace {

using namespace support::platform;
namespace platform = support::platform;

// "Größe" as a file name in this process's encoding (UTF-8 on Linux, the code page on Windows).
#ifdef _WIN32
const char* const Groesse =
    "Gr\xF6\xDF"
    "e";
#else
const char* const Groesse = "Größe";
#endif

class Directories : public testing_support::MappedDriveTest {
 protected:
  void SetUp() override {
    MappedDriveTest::SetUp();
    temp.MakeDir("sub/deep");
    temp.MakeDir("u/inner");
    temp.Write("file.txt");
  }
  std::string Cwd() {
    char buffer[MaxPath];
    return GetWorkingDirectory(buffer, sizeof(buffer)) ? buffer : "(null)";
  }
  // Enters a folder below T:'s root: on Linux by its POSIX path, which the working directory
  // must read back in drive form; on Windows, which keeps the drive form itself, by that form.
  void Enter(const std::string& posix, const std::string& driveForm) const {
#ifdef _WIN32
    (void)posix;
    ASSERT_EQ(ChangeDirectory(driveForm.c_str()), 0) << driveForm;
#else
    (void)driveForm;
    ChangeInto(posix);
#endif
  }
};

TEST_F(Directories, WorkingDirectoryInDriveForm) {
  temp.MakeDir(Groesse);
  const struct {
    const char* posix;  // below the root of T:
    const char* expected;
  } cases[] = {{"", "T:\\"},
               {"sub", "T:\\sub"},
               {"sub/deep", "T:\\sub\\deep"},
               {"Größe",
                "T:\\Gr\xF6\xDF"
                "e"}};
  for (const auto& c : cases) {
    Enter(c.posix, c.expected);
    EXPECT_EQ(Cwd(), c.expected) << c.posix;
    EXPECT_EQ(CurrentDrive(), 'T' - 'A' + 1);
  }
#ifndef _WIN32  // there "/" is the current drive's root, not the drive Z:
  std::filesystem::current_path("/");
  EXPECT_EQ(Cwd(), "Z:\\");
  EXPECT_EQ(CurrentDrive(), 'Z' - 'A' + 1);
#endif
}

TEST_F(Directories, WorkingDirectoryThatDoesNotFitIsRefused) {
  Enter("sub", "T:\\sub");  // "T:\sub": 6 characters and the terminator
  char buffer[16];
  const struct {
    int size;
    bool fits;
  } cases[] = {{7, true}, {8, true}, {6, false}, {1, false}, {0, false}, {-1, false}};
  for (const auto& c : cases) {
    std::memset(buffer, '#', sizeof(buffer));
    char* result = GetWorkingDirectory(buffer, c.size);
    if (c.fits) {
      EXPECT_EQ(result, buffer) << c.size;
      EXPECT_STREQ(buffer, "T:\\sub");
    } else {
      EXPECT_EQ(result, nullptr) << c.size;
      if (c.size > 0) {
        EXPECT_EQ(buffer[0], '\0') << c.size;
      }
      for (int i = c.size > 0 ? c.size : 0; i < int(sizeof(buffer)); ++i) {
        ASSERT_EQ(buffer[i], '#') << "written past the limit at " << i;
      }
    }
  }
  EXPECT_EQ(GetWorkingDirectory(nullptr, 100), nullptr);
}

TEST_F(Directories, EachDriveKeepsItsCurrentDirectory) {
  ASSERT_TRUE(MapLetter('U', "u"));
  // Windows keeps the directory in the case it was named in; Linux reads back the stored case.
#ifdef _WIN32
  const std::string deep = "T:\\SUB\\DEEP", sub = "T:\\SUB";
#else
  const std::string deep = "T:\\sub\\deep", sub = "T:\\sub";
#endif
  ASSERT_EQ(ChangeDirectory("T:\\SUB\\DEEP"), 0);
  EXPECT_EQ(Cwd(), deep);
  ASSERT_EQ(SelectDrive('U' - 'A' + 1), 0);
  EXPECT_EQ(Cwd(), "U:\\");  // never visited: its root
  ASSERT_EQ(ChangeDirectory("inner"), 0);
  ASSERT_EQ(SelectDrive('T' - 'A' + 1), 0);
  EXPECT_EQ(Cwd(), deep);
  ASSERT_EQ(ChangeDirectory("U:\\"), 0);  // naming another drive makes it current
  EXPECT_EQ(CurrentDrive(), 'U' - 'A' + 1);
  ASSERT_EQ(SelectDrive('U' - 'A' + 1), 0);  // already current: stays
  EXPECT_EQ(Cwd(), "U:\\");
  ASSERT_EQ(ChangeDirectory("T:.."), 0);  // relative to T's directory
  EXPECT_EQ(Cwd(), sub);
}

TEST_F(Directories, SelectingADriveWhoseDirectoryIsGoneFallsBackToItsRoot) {
  ASSERT_TRUE(MapLetter('U', "u"));
  ASSERT_EQ(ChangeDirectory("U:\\inner"), 0);
  ASSERT_EQ(ChangeDirectory("T:\\"), 0);
  std::filesystem::remove(Posix("u/inner"));
  ASSERT_EQ(SelectDrive('U' - 'A' + 1), 0);
  EXPECT_EQ(Cwd(), "U:\\");
}

TEST_F(Directories, SelectDriveAndChangeDirectoryFailures) {
  ASSERT_EQ(ChangeDirectory("T:\\sub"), 0);
  for (const int drive : {0, 27, -3, 'Q' - 'A' + 1}) {
    EXPECT_EQ(SelectDrive(drive), -1) << drive;
  }
  for (const char* path : {"T:\\none", "T:\\file.txt", "Q:\\", ""}) {
    EXPECT_EQ(ChangeDirectory(path), -1) << path;
  }
  EXPECT_EQ(Cwd(), "T:\\sub");
}

// The empty mount point of a share that is not mounted is no drive to stand in: files made
// there would never reach the share.
TEST_F(Directories, NetworkLetterCanBeSelectedOnlyWhileItsShareIsMounted) {
#ifdef _WIN32
  SKIP_ON_WINDOWS("network letters of the drive table stand on mount points of the emulation");
#else
  testing_support::ScratchMount scratch(temp, "share");
  ASSERT_TRUE(
      SetDriveMapping('G', DriveKind::Network, scratch.mountPoint().c_str(), "\\\\server\\share"));
  ASSERT_EQ(ChangeDirectory("T:\\sub"), 0);
  EXPECT_EQ(SelectDrive('G' - 'A' + 1), -1);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(Cwd(), "T:\\sub");

  if (const std::string why = scratch.SkipReason(); !why.empty()) GTEST_SKIP() << why;
  ASSERT_TRUE(scratch.MountTmpfs());
  EXPECT_EQ(SelectDrive('G' - 'A' + 1), 0);
  EXPECT_EQ(Cwd(), "G:\\");
  ASSERT_EQ(SelectDrive('T' - 'A' + 1), 0);  // leaves the mount before it goes
  EXPECT_EQ(Cwd(), "T:\\sub");
#endif
}

TEST_F(Directories, MakeDirectoryOneLevel) {
  const struct {
    const char* path;
    int result;
    const char* made;  // below the root
  } cases[] = {
      {"T:\\New", 0, "New"},
      {"T:\\sub\\Other\\", 0, "sub/Other"},
      {"T:\\new", -1, nullptr},  // exists under another case
      {"T:\\sub", -1, nullptr},
      {"T:\\file.txt", -1, nullptr},
      {"T:\\", -1, nullptr},
      {"T:\\none\\x", -1, nullptr},  // parent missing
      {"T:\\file.txt\\x", -1, nullptr},
      {"T:\\a*b", -1, nullptr},
      {"T:\\Gr\xF6\xDF"
       "e",
       0, Groesse},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MakeDirectory(c.path), c.result) << c.path;
    if (c.made) {
      EXPECT_TRUE(std::filesystem::is_directory(Posix(c.made))) << c.path;
    }
  }
  EXPECT_EQ(MakeDirectory("T:\\New"), -1);
  EXPECT_EQ(errno, EEXIST);
}

TEST_F(Directories, RemoveDirectoryOneEmptyLevel) {
  temp.MakeDir("empty");
  const struct {
    const char* path;
    int result;
    const char* gone;
  } cases[] = {
      {"T:\\EMPTY", 0, "empty"},     {"T:\\sub", -1, nullptr},  // not empty
      {"T:\\file.txt", -1, nullptr}, {"T:\\none", -1, nullptr}, {"T:\\", -1, nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RemoveEmptyDirectory(c.path), c.result) << c.path;
    if (c.gone) {
      EXPECT_FALSE(Exists(c.gone)) << c.path;
    }
  }
}

TEST_F(Directories, AReadOnlyDirectoryStaysUntilTheAttributeIsCleared) {
  SKIP_UNDER_WINE("a read-only directory is removed as root");
  temp.MakeDir("readonly");
  ASSERT_TRUE(SetFileAttributesA("T:\\readonly", AttrDirectory | AttrReadOnly));
  EXPECT_EQ(RemoveEmptyDirectory("T:\\readonly"), -1);
  EXPECT_TRUE(Exists("readonly"));
  ASSERT_TRUE(SetFileAttributesA("T:\\readonly", AttrDirectory));
  EXPECT_EQ(RemoveEmptyDirectory("T:\\readonly"), 0);
}

TEST_F(Directories, RemovingALinkToAFolderLeavesTheFolder) {
  SKIP_UNDER_WINE("CreateSymbolicLinkA makes no link");
  temp.MakeDir("target");
  std::filesystem::create_directory_symlink("target", Posix("link"));
  EXPECT_EQ(RemoveEmptyDirectory("T:\\link"), 0);
  EXPECT_FALSE(Exists("link"));
  EXPECT_TRUE(Exists("target"));
}

TEST_F(Directories, WorkingDirectoryCannotBeRemoved) {
  ASSERT_EQ(ChangeDirectory("T:\\sub\\deep"), 0);
  EXPECT_EQ(RemoveEmptyDirectory("T:\\sub\\deep"), -1);
  ASSERT_EQ(ChangeDirectory(".."), 0);
  EXPECT_EQ(RemoveEmptyDirectory("deep"), 0);
}

TEST_F(Directories, ReloadDriveTableForgetsMappingsAndDirectories) {
  SKIP_ON_WINDOWS("its drive letters are the system's, not those of a drive table file");
  const std::string table = temp.str() + "/drives";
  std::ofstream(table) << "# test table\nV: fixed " << temp.str() << "\nbad line\n";
  testing_support::SetEnvironment("BRELVANT_DRIVES", table);
  ASSERT_EQ(ChangeDirectory("T:\\sub"), 0);
  std::filesystem::current_path("/");
  ReloadDriveTable();
  EXPECT_EQ(platform::GetFileAttributesA("T:\\sub"), InvalidAttributes);  // T: is gone
  EXPECT_EQ(platform::GetFileAttributesA("V:\\sub"), AttrDirectory);
  EXPECT_EQ(SelectDrive('V' - 'A' + 1), 0);
  EXPECT_EQ(Cwd(), "V:\\");  // the directory T: was left in is forgotten as well
}

}  // namespace
