// Linux only: folder names holding ':' and '\', which Windows has not.
// What a long-path operation may never do, whatever the caller's working directory is called and
// whatever the path's last component holds: leave the caller somewhere else, or act on a file
// outside the folder it switched into. Real files in temporary folders mapped to drives.
#include "support/fileops/long_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/foundation/file_access.h"
#include "support/foundation/library_state.h"
#include "support/platform/drive_table.h"
#include "support/platform/platform.h"
#include "tests/testing/temp_dir.h"
#include "tests/testing/test_drive.h"

namespace {

namespace fs = std::filesystem;
using support::platform::AttrArchive;
using support::platform::AttrReadOnly;
using support::platform::DriveKind;
using support::platform::InvalidAttributes;
using testing_support::TempDir;

// Folders whose POSIX names have no drive form that leads back to them: a name the code page
// cannot show, one holding a drive colon, one holding the other separator.
const char* const kAwkwardFolders[] = {"日本", "a:b", "x\\y"};

// Drive T: holds a deep folder (its files need the switch) and the caller's folders; drive V:
// is a second folder, the current directory of which a stray name like "V:x" would reach.
class LongPathSafetyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing_support::MapOnlyTestDrive('T', root_, config_));
    ASSERT_TRUE(support::platform::SetDriveMapping('V', DriveKind::Fixed, other_.str().c_str()));
    root_.MakeDir("start");
    root_.MakeDir("x/y");  // where "T:\x\y" leads: not the folder named "x\y"
    for (const char* folder : kAwkwardFolders) root_.MakeDir(folder);
    longDir_ = "T:";
    for (char letter : {'a', 'b', 'c', 'd', 'e'}) longDir_ += "\\" + std::string(48, letter);
    fs::create_directories(Posix(longDir_));
    ASSERT_EQ(0, support::platform::ChangeDirectory("T:\\start"));
  }

  std::string Posix(const std::string& drivePath) const {
    std::string rest = drivePath.substr(2);
    for (char& c : rest) {
      if (c == '\\') c = '/';
    }
    return root_.str() + rest;
  }
  std::string LongFile(const std::string& name) const { return longDir_ + "\\" + name; }
  void Write(const std::string& posixPath, const std::string& content) const {
    std::ofstream(posixPath, std::ios::binary) << content;
  }
  std::string Read(const std::string& posixPath) const {
    std::ifstream in(posixPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  TempDir config_;
  TempDir root_;
  TempDir other_;
  std::string longDir_;
};

// One call on a long file (`file`, which exists) or a second long name (`second`).
struct Operation {
  const char* label;
  void (*run)(const std::string& file, const std::string& second);
};

const Operation kOperations[] = {
    {"FileExistsLong",
     [](const std::string& file, const std::string&) { support::FileExistsLong(file.c_str()); }},
    {"GetAttributesLong",
     [](const std::string& file, const std::string&) { support::GetAttributesLong(file.c_str()); }},
    {"SetAttributesLong",
     [](const std::string& file, const std::string&) {
       support::SetAttributesLong(file.c_str(), AttrArchive);
     }},
    {"RemoveFileLong", [](const std::string&,
                          const std::string& second) { support::RemoveFileLong(second.c_str()); }},
    {"MoveFileLong long to long",
     [](const std::string& file, const std::string& second) {
       support::MoveFileLong(file.c_str(), second.c_str());
     }},
    {"MoveFileLong long to short",
     [](const std::string& file, const std::string&) {
       support::MoveFileLong(file.c_str(), "T:\\start\\m.txt");
     }},
    {"MoveFileLong short to long",
     [](const std::string&, const std::string& second) {
       support::MoveFileLong("T:\\start\\m.txt", second.c_str());
     }},
};

// Every operation on a long path returns the caller to the very folder it was in, and leaves
// the drive's remembered directory as it was.
TEST_F(LongPathSafetyTest, WorkingDirectoryComesBackWhateverItsName) {
  for (const char* folder : kAwkwardFolders) {
    for (const Operation& operation : kOperations) {
      SCOPED_TRACE(std::string(folder) + ": " + operation.label);
      Write(Posix(LongFile("file.txt")), "x");
      const std::string caller = root_.str() + "/" + folder;
      ASSERT_EQ(0, ::chdir(caller.c_str()));
      operation.run(LongFile("file.txt"), LongFile("second.txt"));
      EXPECT_EQ(fs::path(caller), fs::current_path());
    }
  }
}

// The caller stands on another drive: both that folder and T:'s own current directory stay.
TEST_F(LongPathSafetyTest, OtherDrivesKeepTheirCurrentDirectories) {
  other_.MakeDir("日本");
  Write(Posix(LongFile("file.txt")), "x");
  for (const Operation& operation : kOperations) {
    SCOPED_TRACE(operation.label);
    ASSERT_EQ(0, support::platform::ChangeDirectory("T:\\start"));
    const std::string caller = other_.str() + "/日本";
    ASSERT_EQ(0, ::chdir(caller.c_str()));
    operation.run(LongFile("file.txt"), LongFile("second.txt"));
    EXPECT_EQ(fs::path(caller), fs::current_path());
    ASSERT_EQ(0, support::platform::SelectDrive('T' - 'A' + 1));
    EXPECT_EQ(fs::path(root_.str() + "/start"), fs::current_path());
  }
}

// The damage seen: after a long-path test the caller's next relative removal took the deep
// folder's file instead of its own.
TEST_F(LongPathSafetyTest, RelativeNameAfterALongPathIsTheCallersFile) {
  const std::string caller = root_.str() + "/日本";
  Write(caller + "/precious.txt", "mine");
  Write(Posix(LongFile("precious.txt")), "deep");
  ASSERT_EQ(0, ::chdir(caller.c_str()));
  EXPECT_TRUE(support::FileExistsLong(LongFile("precious.txt").c_str()));
  EXPECT_TRUE(support::RemoveFileLong("precious.txt"));
  EXPECT_FALSE(fs::exists(caller + "/precious.txt"));
  EXPECT_EQ("deep", Read(Posix(LongFile("precious.txt"))));
}

// A recorded working directory is only worth keeping when going back by it leads to the very
// folder; otherwise it is left empty, as one too long to record.
TEST_F(LongPathSafetyTest, RecordedWorkingDirectoryLeadsBackOrIsEmpty) {
  for (const char* folder : kAwkwardFolders) {
    SCOPED_TRACE(folder);
    const fs::path caller = root_.path() / folder;
    ASSERT_EQ(0, ::chdir(caller.c_str()));
    support::InitSupportLibrary();
    char working[300] = {};
    support::GetWorkingDirectory(working);
    for (const char* text : {static_cast<const char*>(support::libraryState.startDirectory),
                             static_cast<const char*>(working)}) {
      if (text[0] == '\0') continue;
      ASSERT_EQ(0, ::chdir("/"));
      EXPECT_EQ(0, support::ChangeToDirectory(text)) << text;
      EXPECT_EQ(caller, fs::current_path()) << text;
    }
    ASSERT_EQ(0, ::chdir(caller.c_str()));
  }
}

// The last component of a long path names an entry of the folder switched into, never a file
// of another drive's current directory ("V:victim.txt").
TEST_F(LongPathSafetyTest, BareNameNeverReachesAnotherDrive) {
  const std::string victim = other_.str() + "/victim.txt";
  const std::string stray = LongFile("V:victim.txt");
  const std::string source = Posix("T:\\start\\source.txt");
  struct Case {
    const char* label;
    std::function<void()> run;
  };
  const Case cases[] = {
      {"RemoveFileLong", [&] { EXPECT_FALSE(support::RemoveFileLong(stray.c_str())); }},
      {"FileExistsLong", [&] { EXPECT_FALSE(support::FileExistsLong(stray.c_str())); }},
      {"GetAttributesLong",
       [&] { EXPECT_EQ(InvalidAttributes, support::GetAttributesLong(stray.c_str())); }},
      {"SetAttributesLong",
       [&] { EXPECT_FALSE(support::SetAttributesLong(stray.c_str(), AttrReadOnly)); }},
      {"MoveFileLong from it",
       [&] { EXPECT_NE(0, support::MoveFileLong(stray.c_str(), "T:\\start\\taken.txt")); }},
      {"MoveFileLong onto it",
       [&] { EXPECT_NE(0, support::MoveFileLong("T:\\start\\source.txt", stray.c_str())); }},
      {"MoveFileLong long onto it",
       [&] { EXPECT_NE(0, support::MoveFileLong(LongFile("file.txt").c_str(), stray.c_str())); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Write(victim, "victim");
    Write(source, "source");
    Write(Posix(LongFile("file.txt")), "long");
    c.run();
    EXPECT_EQ("victim", Read(victim));
    struct stat status {};
    ASSERT_EQ(0, ::stat(victim.c_str(), &status));
    EXPECT_NE(0u, status.st_mode & S_IWUSR);
    EXPECT_EQ("source", Read(source));
    EXPECT_EQ("long", Read(Posix(LongFile("file.txt"))));
    EXPECT_FALSE(fs::exists(root_.str() + "/start/taken.txt"));
    EXPECT_EQ(fs::path(root_.str() + "/start"), fs::current_path());
  }
}

// A move reports nothing it did not do: a source the attribute calls cannot name (a wildcard,
// a final dot read as "no extension") is no file to move, and nothing changes.
TEST_F(LongPathSafetyTest, MoveOfASourceOnlyASearchFindsMovesNothing) {
  Write(Posix("T:\\start\\abc"), "abc");
  Write(Posix("T:\\start\\one.txt"), "one");
  for (const char* source : {"T:\\start\\*.txt", "T:\\start\\abc."}) {
    SCOPED_TRACE(source);
    EXPECT_EQ(support::MoveNothingToMove, support::MoveFileLong(source, "T:\\start\\moved"));
    EXPECT_EQ(support::MoveNothingToMove, support::MoveFileLong(source, source));
    EXPECT_EQ("abc", Read(Posix("T:\\start\\abc")));
    EXPECT_EQ("one", Read(Posix("T:\\start\\one.txt")));
    EXPECT_FALSE(fs::exists(Posix("T:\\start\\moved")));
  }
}

}  // namespace
