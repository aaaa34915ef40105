// A drive root stays where it is whatever path names it: through another drive whose folder holds
// it, through "/" (Z:), in another letter case or in POSIX form.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "platform/drive_fixture.h"
#include "support/platform/platform.h"

namespace {

using namespace support::platform;

// U: is an empty folder inside T:, so that only its being a root keeps it from being removed.
class DriveRootIdentity : public testing_support::MappedDriveTest {
 protected:
  void SetUp() override {
    MappedDriveTest::SetUp();
    temp.MakeDir("uroot");
    temp.MakeDir("sub");
    ASSERT_TRUE(SetDriveMapping('U', DriveKind::Fixed, Posix("uroot").c_str()));
    std::filesystem::current_path(Posix("sub"));
  }
  // The POSIX path in the drive form of Z:, which maps "/".
  static std::string ThroughZ(const std::string& posix) {
    std::string text = "Z:" + posix;
    for (char& c : text) {
      if (c == '/') c = '\\';
    }
    return text;
  }
  std::vector<std::string> NamesOfURoot() const {
    return {"T:\\uroot", "t:\\UROOT", "T:\\sub\\..\\uroot", ThroughZ(Posix("uroot")),
            ThroughZ(Posix("UROOT")), Posix("uroot"), "U:\\"};
  }
  std::vector<std::string> NamesOfTRoot() const {
    return {ThroughZ(temp.str()), temp.str(), "T:\\"};
  }
};

TEST_F(DriveRootIdentity, RemoveDirectoryRefusesARootByAnyName) {
  for (const std::vector<std::string>& names : {NamesOfURoot(), NamesOfTRoot()}) {
    for (const std::string& name : names) {
      EXPECT_EQ(-1, RemoveEmptyDirectory(name.c_str())) << name;
      EXPECT_TRUE(Exists("uroot")) << name;
      EXPECT_TRUE(std::filesystem::exists(temp.path())) << name;
    }
  }
}

TEST_F(DriveRootIdentity, RenameFileRefusesARootByAnyName) {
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
  std::filesystem::create_directory_symlink(Posix("uroot"), Posix("link"));
  EXPECT_EQ(0, RemoveEmptyDirectory("T:\\link"));
  EXPECT_FALSE(Exists("link"));
  EXPECT_TRUE(Exists("uroot"));
}

}  // namespace
