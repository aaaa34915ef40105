// Linux only: maps C: through the drive table.
// The library's process-wide state: folder names, and the facts InitSupportLibrary records.
#include "support/foundation/library_state.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/platform/drive_table.h"
#include "support/platform/platform.h"
#include "tests/testing/temp_dir.h"

namespace {

using support::GetFolderName;
using support::InitSupportLibrary;
using support::libraryState;

class LibraryStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only drives this test maps exist: C: is the temporary folder, Z: the POSIX root.
    folder_.Write("drives", "Z: fixed /\n");
    ::setenv("BRELVANT_DRIVES", (folder_.path() / "drives").c_str(), 1);
    support::platform::ReloadDriveTable();
    ASSERT_TRUE(support::platform::SetDriveMapping('C', support::platform::DriveKind::Fixed,
                                                   folder_.str().c_str()));
    InitSupportLibrary();
  }

  testing_support::TempDir folder_;
};

TEST_F(LibraryStateTest, FolderKindsResolveToTheirDefaultNames) {
  struct Case {
    int kind;
    const char* name;
  };
  const Case cases[] = {
      {support::FolderData, "daten"},
      {support::FolderIni, "ini"},
      {support::FolderMsk, "msk"},
      {support::FolderDrf, "drf"},
      {support::FolderExp, "exp"},
      {support::FolderTmp, "tmp"},
      {0, ""},
      {11200, ""},
      {11207, ""},
      {-11201, ""},
  };
  for (const Case& c : cases) EXPECT_STREQ(GetFolderName(c.kind), c.name) << c.kind;
}

TEST_F(LibraryStateTest, OverrideReplacesOnlyItsOwnKind) {
  std::snprintf(libraryState.folderOverride[0], sizeof libraryState.folderOverride[0], "%s",
                "D:\\Daten");
  EXPECT_STREQ(GetFolderName(support::FolderData), "D:\\Daten");
  EXPECT_STREQ(GetFolderName(support::FolderIni), "ini");
  EXPECT_STREQ(GetFolderName(support::FolderTmp), "tmp");
}

// A host program that fills an entry to its last byte without a terminator must not make the
// function read into the next entry or write past its own buffer.
TEST_F(LibraryStateTest, UnterminatedOverrideIsCutAtItsField) {
  std::memset(libraryState.folderOverride[2], 'm', sizeof libraryState.folderOverride[2]);
  std::snprintf(libraryState.folderOverride[3], sizeof libraryState.folderOverride[3], "%s",
                "next");
  EXPECT_EQ(std::string(GetFolderName(support::FolderMsk)), std::string(300, 'm'));
  EXPECT_STREQ(GetFolderName(support::FolderDrf), "next");
}

TEST_F(LibraryStateTest, EachCallOverwritesTheSameBuffer) {
  char* first = GetFolderName(support::FolderData);
  char* second = GetFolderName(support::FolderTmp);
  EXPECT_EQ(first, second);
  EXPECT_STREQ(first, "tmp");
  GetFolderName(0);
  EXPECT_STREQ(first, "");
}

TEST_F(LibraryStateTest, StartUpResetsTheSettings) {
  support::fixedDateMode = true;
  std::snprintf(libraryState.folderOverride[5], sizeof libraryState.folderOverride[5], "%s",
                "X:\\tmp");
  InitSupportLibrary();
  EXPECT_FALSE(support::fixedDateMode);
  EXPECT_STREQ(libraryState.folderOverride[5], "");
  EXPECT_STREQ(GetFolderName(support::FolderTmp), "tmp");
}

TEST_F(LibraryStateTest, StartUpRecordsProgramStartDirectoryAndDrive) {
  folder_.MakeDir("Daten");
  ASSERT_EQ(support::platform::ChangeDirectory("C:\\Daten"), 0);
  EXPECT_EQ(InitSupportLibrary(), 0);
  EXPECT_STREQ(libraryState.startDirectory, "C:\\Daten");
  EXPECT_EQ(libraryState.startDrive, 3);
  EXPECT_STREQ(libraryState.programStem, "foundation_tests");
}

// The start directory holds at most 198 characters; a longer one is not recorded at all.
TEST_F(LibraryStateTest, StartDirectoryOfMoreThan198CharactersStaysEmpty) {
  struct Case {
    std::size_t length;  // of the working directory in drive form, "C:\" included
    bool recorded;
  };
  const Case cases[] = {{198, true}, {199, false}, {240, false}};
  for (const Case& c : cases) {
    std::string name(c.length - 3, 'd');
    folder_.MakeDir(name);
    std::string driveForm = "C:\\" + name;
    ASSERT_EQ(support::platform::ChangeDirectory(driveForm.c_str()), 0) << c.length;
    InitSupportLibrary();
    EXPECT_EQ(libraryState.startDirectory, c.recorded ? driveForm : std::string()) << c.length;
    EXPECT_EQ(libraryState.startDrive, 3) << c.length;
  }
}

}  // namespace
