// Paths inside the configured data folders, and the diagnostic line writer, on a drive letter
// mapped to a temporary folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>

#include "support/foundation/folder_paths.h"
#include "support/foundation/library_state.h"
#include "support/platform/platform.h"
#include "tests/testing/drive_fixture.h"

namespace {

namespace fs = std::filesystem;
using support::BuildFolderPath;
using support::libraryState;

class FolderPathsTest : public testing_support::MappedDriveTest {
 protected:
  // Starts the library in T:\start, then works from T:\elsewhere.
  void StartIn(const std::string& relative) {
    temp.MakeDir(relative);
    temp.MakeDir("elsewhere");
    // This directory change has to come before InitSupportLibrary, because the directory current
    // at that call becomes the start directory. The second change then makes the working directory
    // differ, so a folder made under elsewhere would show that the wrong one was used.
    ASSERT_EQ(support::platform::ChangeDirectory(("T:\\" + relative).c_str()), 0);
    support::InitSupportLibrary();
    ASSERT_EQ(support::platform::ChangeDirectory("T:\\elsewhere"), 0);
  }
  void Override(int kind, const std::string& folder) {
    // The table is indexed from FolderData, so kind must be that one or a later one; a smaller
    // kind would index before the array. snprintf cuts a folder that is longer than its slot and
    // still terminates it.
    std::snprintf(libraryState.folderOverride[kind - support::FolderData],
                  sizeof libraryState.folderOverride[0], "%s", folder.c_str());
  }
  bool IsDir(const std::string& relative) const { return fs::is_directory(Posix(relative)); }
};

// A relative folder lies under the start directory, and that is where it is made.
TEST_F(FolderPathsTest, DefaultFolderIsMadeUnderTheStartDirectory) {
  StartIn("start");
  EXPECT_STREQ(BuildFolderPath("kunden.dat", support::FolderData), "T:\\start\\daten\\kunden.dat");
  EXPECT_TRUE(IsDir("start/daten"));
  EXPECT_FALSE(Exists("elsewhere/daten"));
}

TEST_F(FolderPathsTest, ConfiguredFoldersAreJoinedWithOneSeparator) {
  StartIn("start");
  struct Case {
    std::string folder;
    std::string expected;
    std::string made;  // relative to the drive's root
  } const cases[] = {
      {"T:\\Daten", "T:\\Daten\\kunden.dat", "Daten"},
      {"T:\\Trail\\", "T:\\Trail\\kunden.dat", "Trail"},
      {"T:\\deep\\er", "T:\\deep\\er\\kunden.dat", "deep/er"},
      {"sub", "T:\\start\\sub\\kunden.dat", "start/sub"},
      {temp.str() + "/slash", temp.str() + "/slash\\kunden.dat", "slash"},
  };
  for (const Case& c : cases) {
    Override(support::FolderIni, c.folder);
    EXPECT_EQ(std::string(BuildFolderPath("kunden.dat", support::FolderIni)), c.expected)
        << c.folder;
    EXPECT_TRUE(IsDir(c.made)) << c.folder;
  }
}

TEST_F(FolderPathsTest, StartAtTheRootGivesNoDoubledSeparator) {
  // This start directory already ends in a backslash, unlike T:\start, so a join that added a
  // separator regardless would give T:\\ini.
  support::platform::ChangeDirectory("T:\\");
  support::InitSupportLibrary();
  ASSERT_STREQ(libraryState.startDirectory, "T:\\");
  EXPECT_STREQ(BuildFolderPath("a.ini", support::FolderIni), "T:\\ini\\a.ini");
  EXPECT_TRUE(IsDir("ini"));
}

TEST_F(FolderPathsTest, UnknownKindGivesTheFileNameAndMakesNothing) {
  StartIn("start");
  for (int kind : {0, 11200, 11207}) {
    EXPECT_STREQ(BuildFolderPath("kunden.dat", kind), "kunden.dat") << kind;
  }
  // A folder made by mistake could appear under the working directory or the start directory, so
  // both must still be empty.
  EXPECT_TRUE(fs::is_empty(Posix("elsewhere")));
  EXPECT_TRUE(fs::is_empty(Posix("start")));
}

// A path that does not fit is empty, never a shorter path that names another file.
TEST_F(FolderPathsTest, ResultThatWouldNotFitIsEmpty) {
  StartIn("start");
  const std::string folder = "T:\\" + std::string(250, 'f');
  Override(support::FolderExp, folder);
  // The folder has 3 + 250 = 253 characters, so with the separator and this name the path is
  // exactly kFolderPathCapacity long and leaves no room for the terminator. Dropping one character
  // below makes it just fit.
  const std::string longName(support::kFolderPathCapacity - folder.size() - 1, 'n');
  EXPECT_STREQ(BuildFolderPath(longName.c_str(), support::FolderExp), "");
  // The length has to be checked before the folder is made, or a failed call would leave a folder
  // behind.
  EXPECT_FALSE(Exists(std::string(250, 'f')));
  const std::string fitting = longName.substr(1);
  EXPECT_EQ(std::string(BuildFolderPath(fitting.c_str(), support::FolderExp)),
            folder + "\\" + fitting);
}

TEST_F(FolderPathsTest, TestOutputAppendsStampedLines) {
  StartIn("start");
  // The earlier line shows that the writer appends; a file opened anew would lose it.
  temp.Write("elsewhere/testoutput.txt", "earlier\n");
  EXPECT_EQ(support::WriteTestOutput("first"), 0);
  EXPECT_EQ(support::WriteTestOutput("second"), 0);
  std::istringstream lines(temp.Read("elsewhere/testoutput.txt"));
  std::string line;
  ASSERT_TRUE(std::getline(lines, line));
  EXPECT_EQ(line, "earlier");
  const std::regex stamped(R"(\d\d\.\d\d\.\d{4}  \d\d:\d\d:\d\d : (.*))");
  for (const char* expected : {"first", "second"}) {
    ASSERT_TRUE(std::getline(lines, line));
    ASSERT_FALSE(line.empty());
    // getline splits at LF only, so the CR stays on the line. It has to come off before the match,
    // since the dot in the pattern does not match a CR.
    EXPECT_EQ(line.back(), '\r') << "text mode ends lines with CR LF";
    line.pop_back();
    std::smatch match;
    ASSERT_TRUE(std::regex_match(line, match, stamped)) << line;
    EXPECT_EQ(match[1], expected);
  }
  EXPECT_FALSE(std::getline(lines, line));
}

TEST_F(FolderPathsTest, TestOutputWithoutAWritableFileWritesNothing) {
  StartIn("start");
  temp.MakeDir("elsewhere/testoutput.txt");  // a folder stands where the file would be
  // The result is 0 here as well, so a caller cannot tell from it that the line was lost.
  EXPECT_EQ(support::WriteTestOutput("lost"), 0);
  EXPECT_TRUE(fs::is_empty(Posix("elsewhere/testoutput.txt")));
}

}  // namespace
