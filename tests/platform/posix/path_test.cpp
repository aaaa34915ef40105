// Linux only: drive forms resolved to POSIX paths.
// Path resolution: every path form, names without regard to case, "." and "..", the drives'
// current directories, network names, the 260-character limit and ANSI names.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "support/platform/drive_table.h"
#include "support/platform/platform.h"
#include "support/platform/posix/path.h"
#include "tests/testing/drive_fixture.h"

namespace {

using support::platform::DriveKind;
using support::platform::posix::PathUse;
using support::platform::posix::ResolvedPath;
using support::platform::posix::ResolvePath;

class PathResolution : public testing_support::MappedDriveTest {
 protected:
  void SetUp() override {
    MappedDriveTest::SetUp();
    temp.Write("dir/a.txt", "a");
    temp.Write("sub/deep/x.txt", "x");
    temp.Write("u/file.txt", "u");
    temp.Write("Größe.txt", "g");
    temp.Write("日.txt", "j");
    temp.Write("Mix.txt", "lower");
    temp.Write("MIX.txt", "upper");
  }

  // The POSIX path the text resolves to, "" when it does not resolve.
  std::string Resolve(const std::string& path, PathUse use = PathUse::Existing) {
    ResolvedPath resolved;
    return ResolvePath(path.c_str(), &resolved, use) ? resolved.posixPath : "";
  }
};

struct FormCase {
  const char* path;
  const char* expected;  // below the drive's root; nullptr: does not resolve
};
void PrintTo(const FormCase& c, std::ostream* os) { *os << testing_support::Printable(c.path); }

class PathForms : public PathResolution, public ::testing::WithParamInterface<FormCase> {};

TEST_P(PathForms, ResolveFromTheDriveRootAndTheWorkingDirectory) {
  ChangeInto("sub");  // relative forms start here; "\" is the root of T:
  const FormCase& c = GetParam();
  EXPECT_EQ(Resolve(c.path), c.expected ? Posix(c.expected) : "") << c.path;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, PathForms,
    ::testing::Values(
        FormCase{"T:\\dir\\a.txt", "dir/a.txt"}, FormCase{"T:\\DIR\\A.TXT", "dir/a.txt"},
        FormCase{"t:/Dir/a.TXT", "dir/a.txt"}, FormCase{"T:\\dir\\\\a.txt", "dir/a.txt"},
        FormCase{"T:\\dir\\.\\..\\dir\\a.txt", "dir/a.txt"},
        FormCase{"T:\\..\\..\\dir\\a.txt", "dir/a.txt"},       // ".." stops at the root
        FormCase{"T:\\nothing\\..\\dir\\a.txt", "dir/a.txt"},  // by name, as Windows
        FormCase{"T:\\dir\\", "dir"}, FormCase{"\\DIR\\A.TXT", "dir/a.txt"},
        FormCase{"deep\\X.TXT", "sub/deep/x.txt"}, FormCase{"..\\dir\\a.txt", "dir/a.txt"},
        FormCase{".\\deep/x.txt", "sub/deep/x.txt"},
        FormCase{"T:deep\\x.txt", "sub/deep/x.txt"},  // T: is current: its directory
        FormCase{"T:\\dir\\a.txt\\", nullptr},        // a file is no directory
        FormCase{"T:\\dir\\missing.txt", nullptr}, FormCase{"T:\\missing\\a.txt", nullptr},
        FormCase{"T:\\dir\\a*.txt", nullptr}, FormCase{"T:\\dir\\a?.txt", nullptr},
        FormCase{"T:\\dir\\a|b", nullptr}, FormCase{"Q:\\dir\\a.txt", nullptr},  // no such drive
        FormCase{"", nullptr}));

TEST_F(PathResolution, AbsolutePosixPathsAreLookedUpWithoutRegardToCase) {
  EXPECT_EQ(Resolve(temp.str() + "/DIR/A.TXT"), Posix("dir/a.txt"));
  EXPECT_EQ(Resolve(temp.str() + "/dir/../dir/a.txt"), Posix("dir/a.txt"));
}

TEST_F(PathResolution, ExactNameFirstThenTheFirstInListingOrder) {
  EXPECT_EQ(Resolve("T:\\Mix.txt"), Posix("Mix.txt"));
  EXPECT_EQ(Resolve("T:\\MIX.txt"), Posix("MIX.txt"));
  // Both differ from "mix.TXT" in case only: "MIX.txt" sorts first (byte order after upper-casing
  // ties, then the names themselves).
  EXPECT_EQ(Resolve("T:\\mix.TXT"), Posix("MIX.txt"));
}

TEST_F(PathResolution, OtherDrivesKeepTheirCurrentDirectory) {
  ASSERT_TRUE(support::platform::SetDriveMapping('U', DriveKind::Fixed, Posix("u").c_str()));
  ASSERT_EQ(support::platform::ChangeDirectory("T:\\sub"), 0);
  ASSERT_EQ(support::platform::ChangeDirectory("U:\\"), 0);
  EXPECT_EQ(support::platform::CurrentDrive(), 'U' - 'A' + 1);
  EXPECT_EQ(Resolve("T:deep\\x.txt"), Posix("sub/deep/x.txt"));
  EXPECT_EQ(Resolve("T:..\\dir\\a.txt"), Posix("dir/a.txt"));
  EXPECT_EQ(Resolve("U:file.txt"), Posix("u/file.txt"));
  EXPECT_EQ(Resolve("\\file.txt"), Posix("u/file.txt"));  // the root of the current drive
  EXPECT_EQ(Resolve("file.txt"), Posix("u/file.txt"));
  // A drive never visited starts at its root.
  ASSERT_TRUE(support::platform::SetDriveMapping('V', DriveKind::Fixed, temp.str().c_str()));
  EXPECT_EQ(Resolve("V:dir\\a.txt"), Posix("dir/a.txt"));
}

// Binds a directory onto itself, so that it counts as a mounted share; undone at the end.
class SelfBindMount {
 public:
  explicit SelfBindMount(const std::string& directory) : directory_(directory) {
    mounted_ = ::mount(directory.c_str(), directory.c_str(), nullptr, MS_BIND, nullptr) == 0;
  }
  ~SelfBindMount() {
    if (mounted_) ::umount2(directory_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  std::string directory_;
  bool mounted_ = false;
};

TEST_F(PathResolution, NetworkNamesGoThroughTheDriveOfThatShare) {
  ASSERT_TRUE(support::platform::SetDriveMapping('N', DriveKind::Network, temp.str().c_str(),
                                                 "\\\\FileServer\\Projekte"));
  SelfBindMount share(temp.str());
  if (!share.mounted()) GTEST_SKIP() << "a bind mount needs root: " << std::strerror(errno);
  const struct {
    const char* path;
    const char* expected;
  } cases[] = {
      {"\\\\fileserver\\projekte\\DIR\\A.TXT", "dir/a.txt"},
      {"//FILESERVER/PROJEKTE/dir/a.txt", "dir/a.txt"},
      {"\\\\FileServer/Projekte\\sub\\deep", "sub/deep"},
      {"\\\\FileServer\\Projekte", ""},
      {"N:\\DIR\\A.TXT", "dir/a.txt"},
      {"\\\\FileServer\\Andere\\dir\\a.txt", nullptr},
      {"\\\\FileServer", nullptr},
      {"\\\\", nullptr},
  };
  for (const auto& c : cases) {
    const std::string expected = !c.expected ? "" : (*c.expected ? Posix(c.expected) : temp.str());
    EXPECT_EQ(Resolve(c.path), expected) << c.path;
  }
}

TEST_F(PathResolution, ANetworkDriveThatIsNotMountedHoldsNoFiles) {
  // The mount point's own directory is not the share: nothing may be found or created there.
  ASSERT_TRUE(support::platform::SetDriveMapping('N', DriveKind::Network, temp.str().c_str(),
                                                 "\\\\FileServer\\Projekte"));
  for (const char* path :
       {"\\\\fileserver\\projekte\\dir\\a.txt", "N:\\dir\\a.txt", "N:\\new.txt"}) {
    EXPECT_EQ(Resolve(path), "") << path;
  }
  EXPECT_EQ(support::platform::OpenStream("N:\\new.txt", "wb"), nullptr);
  EXPECT_FALSE(std::filesystem::exists(temp.path() / "new.txt"));
}

TEST_F(PathResolution, PathsOf260CharactersOrMoreFail) {
  // "T:\" + 200 + "\" + 55 = 259 characters; one more character in the name makes 260.
  const std::string directory(200, 'd');
  temp.Write(directory + "/" + std::string(55, 'f'));
  temp.Write(directory + "/" + std::string(56, 'f'));
  const std::string path259 = "T:\\" + directory + "\\" + std::string(55, 'f');
  const std::string path260 = "T:\\" + directory + "\\" + std::string(56, 'f');
  ASSERT_EQ(path259.size(), 259u);
  ASSERT_EQ(path260.size(), 260u);
  EXPECT_NE(Resolve(path259), "");
  EXPECT_EQ(Resolve(path260), "");
  EXPECT_EQ(support::platform::posix::LastError(), support::platform::ErrorFilenameTooLong);
  EXPECT_NE(support::platform::GetFileAttributesA(path259.c_str()),
            support::platform::InvalidAttributes);
  EXPECT_EQ(support::platform::GetFileAttributesA(path260.c_str()),
            support::platform::InvalidAttributes);
}

TEST_F(PathResolution, AnsiNamesMeetUtf8Names) {
  EXPECT_EQ(Resolve("T:\\Gr\xF6\xDF"
                    "e.txt"),
            Posix("Größe.txt"));
  EXPECT_EQ(Resolve("T:\\GR\xD6\xDF"
                    "E.TXT"),
            Posix("Größe.txt"));           // Ö matches ö
  EXPECT_EQ(Resolve("T:\\?.txt"), "");     // shown with "?", so it cannot be opened by that name
  EXPECT_EQ(Resolve("T:\\\x81.txt"), "");  // a byte Windows-1252 leaves undefined
}

TEST_F(PathResolution, LastComponentMayBeMissingForCreation) {
  ResolvedPath resolved;
  ASSERT_TRUE(ResolvePath("T:\\DIR\\Neu.TXT", &resolved, PathUse::MayCreate));
  EXPECT_FALSE(resolved.exists);
  EXPECT_EQ(resolved.posixPath, Posix("dir/Neu.TXT"));
  ASSERT_TRUE(ResolvePath("T:\\DIR\\A.txt", &resolved, PathUse::MayCreate));
  EXPECT_TRUE(resolved.exists);
  EXPECT_EQ(resolved.posixPath, Posix("dir/a.txt"));
  EXPECT_EQ(resolved.givenName, "A.txt");
  ASSERT_TRUE(
      ResolvePath("T:\\Gr\xF6\xDF"
                  "er.txt",
                  &resolved, PathUse::MayCreate));
  EXPECT_EQ(resolved.posixPath, Posix("Größer.txt"));
  EXPECT_FALSE(ResolvePath("T:\\missing\\new.txt", &resolved, PathUse::MayCreate));
  EXPECT_FALSE(ResolvePath("T:\\dir\\a.txt\\new.txt", &resolved, PathUse::MayCreate));
}

TEST_F(PathResolution, DriveRootsAreKnownInEveryForm) {
  ResolvedPath resolved;
  ASSERT_TRUE(ResolvePath("T:\\", &resolved));
  EXPECT_TRUE(resolved.isDriveRoot);
  EXPECT_EQ(resolved.drive, 'T');
  ASSERT_TRUE(ResolvePath(temp.str().c_str(), &resolved));
  EXPECT_TRUE(resolved.isDriveRoot);
  EXPECT_EQ(resolved.drive, 'T');
  ASSERT_TRUE(ResolvePath("T:\\dir\\..", &resolved));
  EXPECT_TRUE(resolved.isDriveRoot);
  ASSERT_TRUE(ResolvePath("T:\\dir", &resolved));
  EXPECT_FALSE(resolved.isDriveRoot);
  ASSERT_TRUE(ResolvePath("Z:\\", &resolved));
  EXPECT_EQ(resolved.posixPath, "/");
  EXPECT_TRUE(resolved.isDriveRoot);
}

TEST_F(PathResolution, UnmappedDriveRootFails) {
  ASSERT_TRUE(
      support::platform::SetDriveMapping('W', DriveKind::Fixed, Posix("not-there").c_str()));
  EXPECT_EQ(Resolve("W:\\"), "");
  EXPECT_EQ(Resolve("W:\\x", PathUse::MayCreate), "");
}

}  // namespace
