/*
 * Gives tests a base fixture whose helpers take paths in drive form and turn them into host paths
 * below root_ through Posix. SetUp has to run first, because it maps the letter and makes the
 * folders that tests then fill with Write or MakeDirectory; a derived fixture that overrides it
 * has to call it. After a copy, tests compare contents, mode bits, attributes, times and sorted
 * names.
 */
#pragma once
// Drive T: on a temporary folder for the file copy tests, the working directory T:\start, and
// helpers that look at the results with plain POSIX calls, never through the library.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/scratch_mount.h"
#include "support/foundation/file_access.h"
#include "support/platform/platform.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_drive.h"

namespace copy_testing {

namespace fs = std::filesystem;

// Bytes that differ at every offset within a chunk, so a shifted or repeated chunk shows.
inline std::string Pattern(std::size_t size, unsigned seed = 7) {
  std::string data(size, '\0');
  // The i / 251 term breaks the 256-byte period of i * 131: with the default seed, offset 0 gives
  // 7 and offset 256 gives 8.
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 131 + seed + i / 251) & 0xFF);
  return data;
}

class CopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing_support::MapOnlyTestDrive('T', root_, config_));
    for (const char* name : {"start", "short", "other"}) root_.MakeDir(name);
    ASSERT_EQ(0, support::platform::ChangeDirectory("T:\\start"));
  }
  // Disarms both failure switches, which are not part of the fixture, so a test that ends early
  // cannot hand an armed failure to the next one.
  void TearDown() override {
    support::platform::ClearIoFailures();
    support::platform::FailNthAllocation(0);
  }

  // A tmpfs of its own at T:\ram (1 MiB), or a reason why there can be none.
  std::string MountScratch() {
    scratch_ = std::make_unique<testing_support::ScratchMount>(root_, "ram");
    std::string reason = scratch_->SkipReason();
    if (reason.empty() && !scratch_->MountTmpfs()) reason = "tmpfs did not mount";
    return reason;
  }

  // A directory whose drive form has exactly `length` characters, in levels the platform accepts.
  std::string MakeDirectory(std::size_t length, char letter, std::string drivePath) const {
    while (drivePath.size() < length) {
      std::size_t room = length - drivePath.size() - 1;
      std::size_t level = std::min<std::size_t>(room, 50);
      // A remainder of one character would leave room for a backslash but no name, so this level
      // gives one up. For length 54 from "T:", room is 51: levels of 49 and 1 characters give 2 +
      // 50 + 2 = 54.
      if (room - level == 1) --level;
      drivePath += "\\" + std::string(level, letter++);
    }
    fs::create_directories(Posix(drivePath));
    return drivePath;
  }
  // Drops the first two characters whatever the letter is, so U:\short\Src.txt also lands in
  // root_. Case is kept.
  std::string Posix(const std::string& drivePath) const {
    std::string rest = drivePath.substr(2);
    std::replace(rest.begin(), rest.end(), '\\', '/');
    return root_.str() + rest;
  }
  void Write(const std::string& drivePath, const std::string& content) const {
    // A file left read-only by an earlier round could refuse to open for writing; one that does
    // not exist yet is fine, as the error is ignored.
    MakeWritable(drivePath);
    std::ofstream(Posix(drivePath), std::ios::binary | std::ios::trunc) << content;
  }
  void MakeWritable(const std::string& drivePath) const {
    std::error_code ignored;
    fs::permissions(Posix(drivePath), fs::perms::owner_write, fs::perm_options::add, ignored);
  }
  void MakeReadOnly(const std::string& drivePath) const {
    fs::permissions(Posix(drivePath),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
  }
  std::string Read(const std::string& drivePath) const {
    std::ifstream in(Posix(drivePath), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool Exists(const std::string& drivePath) const {
    // symlink_status does not follow links, so a link whose target is gone still counts as
    // existing.
    std::error_code error;
    return fs::symlink_status(Posix(drivePath), error).type() != fs::file_type::not_found;
  }
  bool IsReadOnly(const std::string& drivePath) const {
    struct stat status {};
    return ::stat(Posix(drivePath).c_str(), &status) == 0 && (status.st_mode & S_IWUSR) == 0;
  }
  void SetHidden(const std::string& drivePath) const {
    ASSERT_EQ(0, ::setxattr(Posix(drivePath).c_str(), "user.DOSATTRIB", "0x2", 3, 0));
  }
  // The stored attribute text ("0x22"), "" when there is none.
  std::string StoredBits(const std::string& drivePath) const {
    char value[64] = {};
    // getxattr adds no terminator, so the returned length bounds the text; a missing attribute
    // gives -1 and thus "".
    const ssize_t length = ::getxattr(Posix(drivePath).c_str(), "user.DOSATTRIB", value, 63);
    return length > 0 ? std::string(value, static_cast<std::size_t>(length)) : "";
  }
  struct stat StatOf(const std::string& drivePath) const {
    struct stat status {};
    ::stat(Posix(drivePath).c_str(), &status);
    return status;
  }
  void SetTimes(const std::string& drivePath, timespec access, timespec write) const {
    const timespec times[2] = {access, write};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, Posix(drivePath).c_str(), times, 0));
  }
  std::vector<std::string> Names(const std::string& drivePath) const {
    std::vector<std::string> names;
    std::error_code error;
    // A folder that cannot be opened gives an empty list, the same as an empty folder.
    for (const auto& entry : fs::directory_iterator(Posix(drivePath), error)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::string WorkingDirectory() {
    char buffer[300] = {};
    support::GetWorkingDirectory(buffer);
    return buffer;
  }

  testing_support::TempDir config_;
  testing_support::TempDir root_;
  // Null until MountScratch runs. Declared after root_ so that it is destroyed first, while the
  // folder it was built on still exists.
  std::unique_ptr<testing_support::ScratchMount> scratch_;
};

inline bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace copy_testing
