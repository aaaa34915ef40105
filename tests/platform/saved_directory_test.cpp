// Holding the working directory as it is and coming back to it: by descriptor, with every
// drive's current directory, whatever the folder is called. And telling a drive root by identity.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/platform/platform.h"
#include "tests/testing/drive_fixture.h"
#include "tests/testing/wine.h"

namespace {

using namespace support::platform;

class SavedDirectoryTest : public testing_support::MappedDriveTest {
 protected:
  void SetUp() override {
    MappedDriveTest::SetUp();
    temp.MakeDir("t/sub");
    temp.MakeDir("u/inner");
    ASSERT_TRUE(MapLetter('U', "u"));
  }
  static int Drive(char letter) { return letter - 'A' + 1; }
  // On Linux the working directory reads back as the folder's own path. On Windows it reads
  // back through a drive letter on it, whose volume number may differ from the folder's own
  // drive: there a file made in the folder must show in the working directory.
  bool IsWorkingDirectory(const std::string& relative) const {
#ifdef _WIN32
    const std::string marker = "working-directory-marker";
    temp.Write(relative + "/" + marker);
    std::error_code error;
    const bool shown = std::filesystem::exists(marker, error);
    std::filesystem::remove(Posix(relative + "/" + marker), error);
    return shown;
#else
    return std::filesystem::path(Posix(relative)) == std::filesystem::current_path();
#endif
  }
};

TEST_F(SavedDirectoryTest, ComesBackToTheFolderAndEveryDrivesDirectory) {
  std::vector<std::string> folders = {"日本", "t/sub"};
#ifndef _WIN32
  folders.insert(folders.end(), {"a:b", "x\\y"});  // names only POSIX folders can have
#endif
  for (const std::string& folder : folders) {
    SCOPED_TRACE(folder);
    temp.MakeDir(folder);
    ASSERT_EQ(0, ChangeDirectory("U:\\inner"));
    ChangeInto(folder);
    SavedDirectory* saved = SaveWorkingDirectory();
    ASSERT_NE(nullptr, saved);
    ASSERT_EQ(0, ChangeDirectory("U:\\"));  // U: now remembers its root
    ASSERT_EQ(0, ChangeDirectory("T:\\t"));
    EXPECT_TRUE(RestoreWorkingDirectory(saved));
    EXPECT_TRUE(IsWorkingDirectory(folder)) << std::filesystem::current_path();
    ASSERT_EQ(0, SelectDrive(Drive('U')));
    EXPECT_TRUE(IsWorkingDirectory("u/inner")) << std::filesystem::current_path();
    // A saved directory serves more than once.
    EXPECT_TRUE(RestoreWorkingDirectory(saved));
    EXPECT_TRUE(IsWorkingDirectory(folder)) << std::filesystem::current_path();
    ReleaseSavedDirectory(saved);
  }
  EXPECT_FALSE(RestoreWorkingDirectory(nullptr));
  ReleaseSavedDirectory(nullptr);
}

TEST_F(SavedDirectoryTest, IsDriveRootByIdentity) {
  SKIP_UNDER_WINE(
      "a letter linked while the prefix runs may report another volume serial than the folder it "
      "names, so a root is not always told by identity");
  ASSERT_TRUE(MapLetter('V', "t"));
  struct Case {
    std::string path;
    bool root;
  };
  std::vector<Case> cases = {
      {"T:\\", true},         {"U:\\", true}, {"T:\\u", true},       {"t:\\U\\", true},
      {Posix("t"), true},     {"/", true},    {"T:\\t\\sub", false}, {"U:\\inner", false},
      {"T:\\missing", false}, {"", false},
  };
  // Z: is the drive of "/" on Linux; under Wine too, reached through the Unix path.
  std::string posixOfU = Posix("U");
#ifdef _WIN32
  posixOfU = testing_support::RunningUnderWine()
                 ? testing_support::wine_drives::UnixPathOf(Posix("u"))
                 : std::string();
  if (!posixOfU.empty()) posixOfU.replace(posixOfU.size() - 1, 1, "U");
#endif
  if (!posixOfU.empty()) {
    std::string throughZ = "Z:" + posixOfU;  // other case, through the drive of "/"
    for (char& c : throughZ) {
      if (c == '/') c = '\\';
    }
    cases.push_back({throughZ, true});
    cases.push_back({"Z:\\", true});
  }
  for (const auto& c : cases) EXPECT_EQ(c.root, IsDriveRoot(c.path.c_str())) << c.path;
}

TEST_F(SavedDirectoryTest, ALinkToADriveRootIsNoRoot) {
  SKIP_UNDER_WINE("CreateSymbolicLinkA makes no link");
  std::filesystem::create_directory_symlink(Posix("u"), Posix("link"));
  EXPECT_FALSE(IsDriveRoot("T:\\link"));
}

}  // namespace
