// Functions that first search for a path and then act on it by that path: what they report must
// hold for the very file, also when the search finds something the path cannot name (a wildcard,
// a final dot that the search reads as "no extension").
#include "support/foundation/file_access.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/platform/platform.h"
#include "tests/testing/temp_dir.h"
#include "tests/testing/test_drive.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

class FileAccessTruthTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing_support::MapOnlyTestDrive('T', root_, config_));
    ASSERT_EQ(0, support::platform::ChangeDirectory("T:\\"));
  }
#ifdef _WIN32
  void TearDown() override { testing_support::UnmapTestDriveLetter('T'); }
#endif
  bool IsReadOnly(const std::string& relative) const {
    struct stat status {};
    ::stat((root_.path() / relative).string().c_str(), &status);
    return (status.st_mode & S_IWUSR) == 0;
  }
  void SetReadOnlyBit(const std::string& relative, bool readOnly) const {
    fs::permissions(root_.path() / relative, fs::perms::owner_write,
                    readOnly ? fs::perm_options::remove : fs::perm_options::add);
  }

  TempDir config_;
  TempDir root_;
};

TEST_F(FileAccessTruthTest, SetReadOnlyReportsOnlyWhatHoldsForTheFile) {
  struct Case {
    const char* path;
    const char* file;  // the one file in the folder
    bool fileReadOnly;
    bool wanted;
    int result;
  };
  const Case cases[] = {
      {"T:\\*.txt", "a.txt", true, false, support::ReadOnlyNoFile},
      {"T:\\*.txt", "a.txt", false, true, support::ReadOnlyNoFile},
      {"T:\\a?c", "abc", true, true, support::ReadOnlyNoFile},
#ifndef _WIN32
      // Here "abc." names no file; on Windows it is "abc" itself, its final dot dropped.
      {"T:\\abc.", "abc", false, true, support::ReadOnlyNoFile},
      {"T:\\abc.", "abc", true, false, support::ReadOnlyNoFile},
#endif
      // The file itself, named exactly: the ordinary results.
      {"T:\\abc", "abc", false, true, support::ReadOnlyChanged},
      {"T:\\abc", "abc", true, true, support::ReadOnlyUnchanged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + (c.wanted ? " set" : " clear"));
    root_.Write(c.file, "x");
    SetReadOnlyBit(c.file, c.fileReadOnly);
    EXPECT_EQ(c.result, support::SetReadOnly(c.path, c.wanted));
    const bool expectedState = c.result == support::ReadOnlyChanged ? c.wanted : c.fileReadOnly;
    EXPECT_EQ(expectedState, IsReadOnly(c.file));
    SetReadOnlyBit(c.file, false);
    fs::remove(root_.path() / c.file);
  }
}

}  // namespace
