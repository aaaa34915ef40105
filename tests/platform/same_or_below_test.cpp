// IsSameOrBelow: whether one existing directory is another or lies below it, by identity,
// whatever either path looks like.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/platform/platform.h"
#include "tests/testing/drive_fixture.h"
#include "tests/testing/wine.h"

namespace {

using namespace support::platform;

// The tree under test is ts. ts2 sits beside it with a name that begins the same way, so comparing
// paths as text prefixes would wrongly put it inside. U: is mapped onto ts itself, which gives
// "U:\a" and "T:\ts\a" as two names of one directory.
class SameOrBelow : public testing_support::MappedDriveTest {
 protected:
  void SetUp() override {
    MappedDriveTest::SetUp();
    temp.MakeDir("ts/a/b");
    temp.MakeDir("ts2");
    temp.MakeDir("other");
    ASSERT_TRUE(MapLetter('U', "ts"));
  }
};

TEST_F(SameOrBelow, EverySpellingOfTheTreeIsFound) {
  const std::string inside[] = {
      "T:\\ts",        "t:\\TS", "T:\\ts\\a\\b", "T:/ts/a", "T:\\other\\..\\ts\\a",
      Posix("ts/a/b"), "U:\\",   "U:\\a",
  };
  // Both spellings of the tree are tried as the second argument too, since neither side may depend
  // on how it is written.
  for (const std::string& path : inside) {
    EXPECT_TRUE(IsSameOrBelow(path.c_str(), "T:\\ts")) << path;
    EXPECT_TRUE(IsSameOrBelow(path.c_str(), Posix("ts").c_str())) << path;
  }
}

TEST_F(SameOrBelow, ALinkIntoTheTreeIsFound) {
  SKIP_UNDER_WINE("CreateSymbolicLinkA makes no link");
  // Neither path through the link contains "ts", so the answer has to come from the directory the
  // link leads to.
  std::filesystem::create_directory_symlink(Posix("ts/a"), Posix("other/into-a"));
  for (const char* path : {"T:\\other\\into-a", "T:\\other\\into-a\\b"}) {
    EXPECT_TRUE(IsSameOrBelow(path, "T:\\ts")) << path;
    EXPECT_TRUE(IsSameOrBelow(path, Posix("ts").c_str())) << path;
  }
}

TEST_F(SameOrBelow, OtherFoldersAreNot) {
  const std::string outside[] = {"T:\\ts2", "T:\\", "T:\\other", temp.str(), "T:\\absent", ""};
  for (const std::string& path : outside) {
    EXPECT_FALSE(IsSameOrBelow(path.c_str(), "T:\\ts")) << path;
  }
  EXPECT_FALSE(IsSameOrBelow("T:\\ts", "T:\\ts\\a")) << "a parent is not below its child";
  EXPECT_FALSE(IsSameOrBelow("T:\\ts", "T:\\absent"));
  // Each side is null once while the other names a real directory, so both arguments need their
  // own check.
  EXPECT_FALSE(IsSameOrBelow(nullptr, "T:\\ts"));
  EXPECT_FALSE(IsSameOrBelow("T:\\ts", nullptr));
}

TEST_F(SameOrBelow, EverythingLiesBelowTheRoot) {
  SKIP_UNDER_WINE("\"/\" names the Unix root (Z:\\), not the current drive's root");
  ASSERT_EQ(0, ChangeDirectory("T:\\"));  // on Windows "/" is the current drive's root
  EXPECT_TRUE(IsSameOrBelow("T:\\ts\\a", "/"));
}

}  // namespace
