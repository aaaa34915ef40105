// Linux only: held folders as descriptors, FIFOs, /proc/self/fd.
// Copying into held folders: a source opened relative to its held folder only when it is the
// regular file the read saw, a target folder made or opened relative to its held parent never
// through a link, and a copy that stays inside its held target folder whatever stands under the
// target's name. Each case puts a link to an outside victim folder where a name was expected,
// and checks that the victim is neither read nor written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "support/platform/folder_handle.h"
#include "support/platform/platform.h"
#include "support/platform/posix/held_folder.h"
#include "support/platform/posix/path.h"
#include "tests/testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace platform = support::platform;
using platform::FolderHandle;

platform::FileIdentity IdentityOfPath(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(0, ::stat(path.c_str(), &status));
  return {status.st_dev, status.st_ino};
}

platform::FileIdentity IdentityOfHandle(platform::FileHandle handle) {
  struct stat status {};
  EXPECT_EQ(0, ::fstat(static_cast<int>(handle), &status));
  return {status.st_dev, status.st_ino};
}

platform::FileIdentity IdentityOfHeld(FolderHandle folder) {
  return IdentityOfHandle(platform::posix::Held(folder)->fd);
}

// The names of a folder, sorted, each followed by a blank.
std::string Names(const fs::path& folder) {
  std::set<std::string> sorted;
  for (const auto& entry : fs::directory_iterator(folder)) {
    sorted.insert(entry.path().filename().string());
  }
  std::string names;
  for (const std::string& name : sorted) names += name + " ";
  return names;
}

class FolderCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    temp_.Write("tree/file.txt", "listed data");
    temp_.MakeDir("tree/sub");
    temp_.Write("victim/secret.txt", "outside secret");
    fs::create_symlink(temp_.path() / "victim", temp_.path() / "tree/linked");
    fs::create_symlink(temp_.path() / "victim/secret.txt", temp_.path() / "tree/linked.txt");
    temp_.MakeDir("target");
    tree_ = Hold("tree");
    target_ = Hold("target");
  }
  void TearDown() override {
    platform::CloseFileHandle(handle_);
    for (const FolderHandle folder : held_) platform::CloseFolder(folder);
  }
  FolderHandle Hold(const std::string& relative) {
    const FolderHandle folder =
        platform::OpenTargetFolder((temp_.path() / relative).string().c_str());
    EXPECT_NE(platform::InvalidFolderHandle, folder) << relative;
    return Keep(folder);
  }
  FolderHandle Keep(FolderHandle folder) {
    if (folder != platform::InvalidFolderHandle) held_.insert(folder);
    return folder;
  }
  std::uint32_t OpenSource(const char* name, const platform::FileIdentity* expected) {
    platform::CloseFileHandle(handle_);
    return platform::OpenFileToCopyIn(tree_, name, expected, &handle_, &facts_);
  }
  std::uint32_t CopyTo(const char* name, std::uint32_t flags = platform::CopyKeepTimes) {
    EXPECT_EQ(platform::ErrorSuccess, OpenSource("file.txt", nullptr));
    return platform::CopyOpenedFileIn(handle_, facts_.size, target_, name,
                                      platform::InvalidAttributes, flags);
  }
  void ExpectVictimUntouched() const {
    EXPECT_EQ("secret.txt ", Names(temp_.path() / "victim"));
    EXPECT_EQ("outside secret", temp_.Read("victim/secret.txt"));
  }

  testing_support::TempDir temp_;
  FolderHandle tree_ = platform::InvalidFolderHandle;
  FolderHandle target_ = platform::InvalidFolderHandle;
  platform::FileHandle handle_ = platform::InvalidFileHandle;
  platform::FileFacts facts_ = {};
  std::set<FolderHandle> held_;
};

TEST_F(FolderCopyTest, OpensOnlyTheListedRegularFileNeverALink) {
  const platform::FileIdentity listed = IdentityOfPath(temp_.path() / "tree/file.txt");
  ASSERT_EQ(platform::ErrorSuccess, OpenSource("file.txt", &listed));
  EXPECT_EQ(listed, IdentityOfHandle(handle_));
  EXPECT_EQ(11u, facts_.size);

  struct Refused {
    const char* name;
    std::uint32_t error;
  };
  ASSERT_EQ(0, ::mkfifo((temp_.path() / "tree/pipe").c_str(), 0600));
  for (const Refused& refused :
       {Refused{"linked.txt", platform::ErrorAccessDenied},
        Refused{"linked", platform::ErrorAccessDenied}, Refused{"sub", platform::ErrorAccessDenied},
        Refused{"pipe", platform::ErrorAccessDenied},
        Refused{"missing.txt", platform::ErrorFileNotFound},
        Refused{"..", platform::ErrorFileNotFound},
        Refused{"sub/../file.txt", platform::ErrorFileNotFound}}) {
    EXPECT_EQ(refused.error, OpenSource(refused.name, nullptr)) << refused.name;
    EXPECT_EQ(platform::InvalidFileHandle, handle_) << refused.name;
  }
}

TEST_F(FolderCopyTest, RefusesAFilePutInPlaceOfTheListedOne) {
  const platform::FileIdentity listed = IdentityOfPath(temp_.path() / "tree/file.txt");
  temp_.Write("tree/other.txt", "other data");
  fs::rename(temp_.path() / "tree/other.txt", temp_.path() / "tree/file.txt");
  EXPECT_EQ(platform::ErrorAccessDenied, OpenSource("file.txt", &listed));
  EXPECT_EQ(platform::InvalidFileHandle, handle_);
  // The same name swapped for a link to the outside secret.
  fs::remove(temp_.path() / "tree/file.txt");
  fs::create_symlink(temp_.path() / "victim/secret.txt", temp_.path() / "tree/file.txt");
  EXPECT_EQ(platform::ErrorAccessDenied, OpenSource("file.txt", &listed));
}

TEST_F(FolderCopyTest, MakesOrOpensSubfoldersButNeverThroughALink) {
  bool made = false;
  const FolderHandle fresh = Keep(platform::MakeOrOpenSubfolder(target_, "New", &made));
  ASSERT_NE(platform::InvalidFolderHandle, fresh);
  EXPECT_TRUE(made);
  EXPECT_EQ(IdentityOfPath(temp_.path() / "target/New"), IdentityOfHeld(fresh));

  // An existing folder is opened, in whatever case it is stored.
  const FolderHandle again = Keep(platform::MakeOrOpenSubfolder(target_, "NEW", &made));
  ASSERT_NE(platform::InvalidFolderHandle, again);
  EXPECT_FALSE(made);
  EXPECT_EQ("New ", Names(temp_.path() / "target"));

  // A link or a file where the folder should be: refused, left as it is.
  fs::create_symlink(temp_.path() / "victim", temp_.path() / "target/link");
  temp_.Write("target/plain", "x");
  for (const char* name : {"link", "LINK", "plain"}) {
    EXPECT_EQ(platform::InvalidFolderHandle, platform::MakeOrOpenSubfolder(target_, name, &made))
        << name;
    EXPECT_EQ(platform::ErrorAccessDenied, platform::FolderError()) << name;
    EXPECT_FALSE(made);
  }
  EXPECT_TRUE(fs::is_symlink(temp_.path() / "target/link"));
  EXPECT_EQ("New link plain ", Names(temp_.path() / "target"));
  ExpectVictimUntouched();
}

TEST_F(FolderCopyTest, CopiesIntoTheHeldFolderAndReplacesALinkAsTheLink) {
  ASSERT_EQ(platform::ErrorSuccess, CopyTo("copy.txt"));
  EXPECT_EQ("listed data", temp_.Read("target/copy.txt"));

  // A link standing under the target's name is replaced, never written through.
  fs::create_symlink(temp_.path() / "victim/secret.txt", temp_.path() / "target/over.txt");
  ASSERT_EQ(platform::ErrorSuccess, CopyTo("over.txt"));
  EXPECT_FALSE(fs::is_symlink(temp_.path() / "target/over.txt"));
  EXPECT_EQ("listed data", temp_.Read("target/over.txt"));
  ExpectVictimUntouched();

  // A name that differs only in case replaces the stored one, under its stored name.
  temp_.Write("target/Mixed.TXT", "old");
  ASSERT_EQ(platform::ErrorSuccess, CopyTo("mixed.txt"));
  EXPECT_EQ("listed data", temp_.Read("target/Mixed.TXT"));
  EXPECT_EQ("Mixed.TXT copy.txt over.txt ", Names(temp_.path() / "target"));
}

TEST_F(FolderCopyTest, RefusesWhatCopyOpenedFileRefuses) {
  temp_.Write("target/locked.txt", "locked");
  ::chmod((temp_.path() / "target/locked.txt").c_str(), 0444);
  temp_.MakeDir("target/folder");
  struct Refused {
    FolderHandle folder;
    const char* name;
    std::uint32_t error;
  };
  for (const Refused& refused : {Refused{target_, "locked.txt", platform::ErrorAccessDenied},
                                 Refused{target_, "folder", platform::ErrorAccessDenied},
                                 Refused{tree_, "file.txt", platform::ErrorSharingViolation},
                                 Refused{target_, "..", platform::ErrorAccessDenied},
                                 Refused{target_, "folder/x.txt", platform::ErrorAccessDenied}}) {
    ASSERT_EQ(platform::ErrorSuccess, OpenSource("file.txt", nullptr));
    EXPECT_EQ(refused.error,
              platform::CopyOpenedFileIn(handle_, facts_.size, refused.folder, refused.name,
                                         platform::InvalidAttributes, 0))
        << refused.name;
  }
  EXPECT_EQ("locked", temp_.Read("target/locked.txt"));
  EXPECT_EQ("folder locked.txt ", Names(temp_.path() / "target"));
  EXPECT_EQ("listed data", temp_.Read("tree/file.txt"));
  // With CopyReplaceReadOnly the read-only file is replaced.
  EXPECT_EQ(platform::ErrorSuccess, CopyTo("locked.txt", platform::CopyReplaceReadOnly));
  EXPECT_EQ("listed data", temp_.Read("target/locked.txt"));
}

// The copy's target is the folder the caller named: a link in its path is followed, as cp follows
// its target; from there on nothing is.
TEST_F(FolderCopyTest, TheTargetFolderIsOpenedByTheCallersPath) {
  fs::create_directory_symlink(temp_.path() / "target", temp_.path() / "via-link");
  const FolderHandle opened =
      Keep(platform::OpenTargetFolder((temp_.path() / "via-link").string().c_str()));
  ASSERT_NE(platform::InvalidFolderHandle, opened);
  EXPECT_EQ(IdentityOfPath(temp_.path() / "target"), IdentityOfHeld(opened));
  for (const fs::path& missing : {temp_.path() / "none", temp_.path() / "tree/file.txt"}) {
    EXPECT_EQ(platform::InvalidFolderHandle, platform::OpenTargetFolder(missing.string().c_str()))
        << missing;
  }
}

// While new folders are filled, a folder the copy made answers for its names from what the
// thread put in: a file whose name differs only in case from a folder made there before still
// meets that folder.
TEST_F(FolderCopyTest, AFolderMadeWhileFillingKnowsItsNamesInAnyCase) {
  platform::BeginFillingNewFolders();
  bool made = false;
  const FolderHandle fresh = Keep(platform::MakeOrOpenSubfolder(target_, "fill", &made));
  ASSERT_NE(platform::InvalidFolderHandle, fresh);
  const FolderHandle inner = Keep(platform::MakeOrOpenSubfolder(fresh, "Inner", &made));
  ASSERT_NE(platform::InvalidFolderHandle, inner);
  ASSERT_EQ(platform::ErrorSuccess, OpenSource("file.txt", nullptr));
  EXPECT_EQ(platform::ErrorSuccess,
            platform::CopyOpenedFileIn(handle_, facts_.size, fresh, "Data.txt",
                                       platform::InvalidAttributes, 0));
  EXPECT_EQ(platform::ErrorAccessDenied,
            platform::CopyOpenedFileIn(handle_, facts_.size, fresh, "INNER",
                                       platform::InvalidAttributes, 0));
  EXPECT_EQ(platform::ErrorSuccess,
            platform::CopyOpenedFileIn(handle_, facts_.size, fresh, "DATA.TXT",
                                       platform::InvalidAttributes, 0));
  platform::EndFillingNewFolders();
  EXPECT_EQ("Data.txt Inner ", Names(temp_.path() / "target/fill"));
}

}  // namespace
