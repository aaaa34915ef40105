// IsSameOrBelow: whether one existing directory is another or lies below it, by identity,
// whatever either path looks like.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/drive_fixture.h"
#include "support/platform/platform.h"

namespace {

using namespace support::platform;

class SameOrBelow : public testing_support::MappedDriveTest {
 protected:
  void SetUp() override {
    MappedDriveTest::SetUp();
    temp.MakeDir("ts/a/b");
    temp.MakeDir("ts2");
    temp.MakeDir("other");
    std::filesystem::create_directory_symlink(Posix("ts/a"), Posix("other/into-a"));
    ASSERT_TRUE(SetDriveMapping('U', DriveKind::Fixed, Posix("ts").c_str()));
  }
};

TEST_F(SameOrBelow, EverySpellingOfTheTreeIsFound) {
  const std::string inside[] = {
      "T:\\ts", "t:\\TS", "T:\\ts\\a\\b", "T:/ts/a", "T:\\other\\..\\ts\\a", Posix("ts/a/b"),
      "U:\\", "U:\\a", "T:\\other\\into-a", "T:\\other\\into-a\\b",
  };
  for (const std::string& path : inside) {
    EXPECT_TRUE(IsSameOrBelow(path.c_str(), "T:\\ts")) << path;
    EXPECT_TRUE(IsSameOrBelow(path.c_str(), Posix("ts").c_str())) << path;
  }
}

TEST_F(SameOrBelow, OtherFoldersAreNot) {
  const std::string outside[] = {"T:\\ts2", "T:\\", "T:\\other", temp.str(), "T:\\absent", ""};
  for (const std::string& path : outside) {
    EXPECT_FALSE(IsSameOrBelow(path.c_str(), "T:\\ts")) << path;
  }
  EXPECT_FALSE(IsSameOrBelow("T:\\ts", "T:\\ts\\a")) << "a parent is not below its child";
  EXPECT_FALSE(IsSameOrBelow("T:\\ts", "T:\\absent"));
  EXPECT_FALSE(IsSameOrBelow(nullptr, "T:\\ts"));
  EXPECT_FALSE(IsSameOrBelow("T:\\ts", nullptr));
  EXPECT_TRUE(IsSameOrBelow("T:\\ts\\a", "/")) << "everything lies below /";
}

}  // namespace
