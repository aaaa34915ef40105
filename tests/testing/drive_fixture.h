#pragma once
// A temporary folder mapped as drive T: (plus the built-in Z: for "/"), with the working
// directory and the drive table put back afterwards, so tests also run together in one process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/platform/drive_table.h"
#include "support/platform/platform.h"
#include "tests/testing/drive_letter.h"
#include "tests/testing/environment.h"
#include "tests/testing/temp_dir.h"

namespace testing_support {

// A text for test names and messages: bytes outside printable ASCII as \xNN.
inline std::string Printable(const std::string& text) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

class MappedDriveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedCwd_ = std::filesystem::current_path();
    // No drive table file of the machine's user may take part.
    SetEnvironment("BRELVANT_DRIVES", temp.str() + "/no-drive-table");
    support::platform::ReloadDriveTable();
    ASSERT_TRUE(MapTestDriveLetter('T', temp.str()));
  }
  void TearDown() override {
    std::filesystem::current_path(savedCwd_);
#ifdef _WIN32
    UnmapTestDriveLetter('T');  // the system's letters outlive the process
    for (const char letter : extraLetters_) UnmapTestDriveLetter(letter);
#endif
    UnsetEnvironment("BRELVANT_DRIVES");
    support::platform::ReloadDriveTable();
  }

  // The POSIX path of a name below the drive's root ("dir/a.txt").
  std::string Posix(const std::string& relative) const { return temp.str() + "/" + relative; }
  bool Exists(const std::string& relative) const {
    std::error_code error;
    const auto status = std::filesystem::symlink_status(Posix(relative), error);
    return !error && status.type() != std::filesystem::file_type::not_found;
  }
  void ChangeInto(const std::string& relative) const {
    std::filesystem::current_path(Posix(relative));
  }
  // Another fixed letter on a folder below the drive's root ("" for the root itself), taken
  // away again when the test ends.
  bool MapLetter(char letter, const std::string& relative) {
    extraLetters_.push_back(letter);
    return MapTestDriveLetter(letter, relative.empty() ? temp.str() : Posix(relative));
  }

  TempDir temp;

 private:
  std::filesystem::path savedCwd_;
  std::vector<char> extraLetters_;
};

}  // namespace testing_support
