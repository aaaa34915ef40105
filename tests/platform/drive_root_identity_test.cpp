// A drive root stays where it is whatever path names it: through another drive whose folder holds
// it, through "/" (Z:), in another letter case or in POSIX form.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/platform/platform.h"
#include "tests/testing/drive_fixture.h"
#include "tests/testing/wine.h"

namespace {

using namespace support::platform;

constexpr const char* kVolumeSerialDeviation =
    "a letter linked while the prefix runs may report another volume serial than the folder it "
    "names, so a root is not always told by identity";

// U: is an empty folder inside T:, so that only its being a root keeps it from being removed.
class DriveRootIdentity : public testing_support::MappedDriveTest {
 protected:
  void SetUp() override {
    MappedDriveTest::SetUp();
    temp.MakeDir("uroot");
    temp.MakeDir("sub");
    ASSERT_TRUE(MapLetter('U', "uroot"));
    std::filesystem::current_path(Posix("sub"));
  }
  // The folder's name through Z:, the drive of "/" (on Linux, and under Wine through the Unix
  // path), its last name in capitals when asked; "" on Windows, which has no such drive.
  static std::string ThroughZ(const std::string& folder, bool capitalLastName = false) {
    std::string posix = folder;
#ifdef _WIN32
    if (!testing_support::RunningUnderWine()) return "";
    posix = testing_support::wine_drives::UnixPathOf(folder);
#endif
    std::string text = "Z:" + posix;
    const std::size_t lastSeparator = text.find_last_of('/');
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '/') text[i] = '\\';
      const bool inLastName = i > lastSeparator;
      if (capitalLastName && inLastName && text[i] >= 'a' && text[i] <= 'z') text[i] -= 'a' - 'A';
    }
    return text;
  }
  static std::vector<std::string> Named(std::vector<std::string> names) {
    std::erase(names, "");
    return names;
  }
  std::vector<std::string> NamesOfURoot() const {
    return Named({"T:\\uroot", "t:\\UROOT", "T:\\sub\\..\\uroot", ThroughZ(Posix("uroot")),
                  ThroughZ(Posix("uroot"), true), Posix("uroot"), "U:\\"});
  }
  std::vector<std::string> NamesOfTRoot() const {
    return Named({ThroughZ(temp.str()), temp.str(), "T:\\"});
  }
};

TEST_F(DriveRootIdentity, RemoveDirectoryRefusesARootByAnyName) {
  SKIP_UNDER_WINE(kVolumeSerialDeviation);
  for (const std::vector<std::string>& names : {NamesOfURoot(), NamesOfTRoot()}) {
    for (const std::string& name : names) {
      EXPECT_EQ(-1, RemoveEmptyDirectory(name.c_str())) << name;
      EXPECT_TRUE(Exists("uroot")) << name;
      EXPECT_TRUE(std::filesystem::exists(temp.path())) << name;
    }
  }
}

TEST_F(DriveRootIdentity, RenameFileRefusesARootByAnyName) {
  SKIP_UNDER_WINE(kVolumeSerialDeviation);
  for (const std::vector<std::string>& names : {NamesOfURoot(), NamesOfTRoot()}) {
    for (const std::string& name : names) {
      EXPECT_EQ(-1, RenameFile(name.c_str(), "T:\\sub\\moved")) << name;
      EXPECT_TRUE(Exists("uroot")) << name;
      EXPECT_FALSE(Exists("sub/moved")) << name;
    }
  }
}

// A link to a root is only a link: removing it leaves the root.
TEST_F(DriveRootIdentity, LinkToARootIsRemovedAsALink) {
  SKIP_UNDER_WINE("CreateSymbolicLinkA makes no link");
  std::filesystem::create_directory_symlink(Posix("uroot"), Posix("link"));
  EXPECT_EQ(0, RemoveEmptyDirectory("T:\\link"));
  EXPECT_FALSE(Exists("link"));
  EXPECT_TRUE(Exists("uroot"));
}

}  // namespace
