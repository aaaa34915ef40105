// Holding the working directory as it is and coming back to it: by descriptor, with every
// drive's current directory, whatever the folder is called. And telling a drive root by identity.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "platform/drive_fixture.h"
#include "support/platform/platform.h"

namespace {

using namespace support::platform;

class SavedDirectoryTest : public testing_support::MappedDriveTest {
 protected:
  void SetUp() override {
    MappedDriveTest::SetUp();
    temp.MakeDir("t/sub");
    temp.MakeDir("u/inner");
    ASSERT_TRUE(SetDriveMapping('U', DriveKind::Fixed, Posix("u").c_str()));
  }
  static int Drive(char letter) { return letter - 'A' + 1; }
};

TEST_F(SavedDirectoryTest, ComesBackToTheFolderAndEveryDrivesDirectory) {
  for (const char* folder : {"日本", "a:b", "x\\y", "t/sub"}) {
    SCOPED_TRACE(folder);
    temp.MakeDir(folder);
    ASSERT_EQ(0, ChangeDirectory("U:\\inner"));
    ChangeInto(folder);
    SavedDirectory* saved = SaveWorkingDirectory();
    ASSERT_NE(nullptr, saved);
    ASSERT_EQ(0, ChangeDirectory("U:\\"));  // U: now remembers its root
    ASSERT_EQ(0, ChangeDirectory("T:\\t"));
    EXPECT_TRUE(RestoreWorkingDirectory(saved));
    EXPECT_EQ(std::filesystem::path(Posix(folder)), std::filesystem::current_path());
    ASSERT_EQ(0, SelectDrive(Drive('U')));
    EXPECT_EQ(std::filesystem::path(Posix("u/inner")), std::filesystem::current_path());
    // A saved directory serves more than once.
    EXPECT_TRUE(RestoreWorkingDirectory(saved));
    EXPECT_EQ(std::filesystem::path(Posix(folder)), std::filesystem::current_path());
    ReleaseSavedDirectory(saved);
  }
  EXPECT_FALSE(RestoreWorkingDirectory(nullptr));
  ReleaseSavedDirectory(nullptr);
}

TEST_F(SavedDirectoryTest, IsDriveRootByIdentity) {
  ASSERT_TRUE(SetDriveMapping('V', DriveKind::Fixed, Posix("t").c_str()));
  std::filesystem::create_directory_symlink(Posix("u"), Posix("link"));
  std::string throughZ = "Z:" + Posix("U");  // other case, through the drive of "/"
  for (char& c : throughZ) {
    if (c == '/') c = '\\';
  }
  const struct {
    std::string path;
    bool root;
  } cases[] = {
      {"T:\\", true},          {"U:\\", true},         {"T:\\u", true},
      {"t:\\U\\", true},       {throughZ, true},       {Posix("t"), true},
      {"Z:\\", true},          {"/", true},            {"T:\\t\\sub", false},
      {"U:\\inner", false},    {"T:\\link", false},    {"T:\\missing", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.root, IsDriveRoot(c.path.c_str())) << c.path;
}

}  // namespace
