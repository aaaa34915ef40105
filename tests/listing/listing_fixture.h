#pragma once
// A temporary folder mapped as drive T:, with helpers to build trees and read a listing back.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#ifdef _WIN32
#include <sys/utime.h>
#else
#include <utime.h>
#endif
#include <vector>

#include "support/listing/directory_listing.h"
#include "support/platform/platform.h"
#include "tests/platform/drive_fixture.h"

namespace testing_support {

// A modifiable directory argument with room to spare, as the scans expect.
struct DirText {
  explicit DirText(const std::string& text) {
    std::memset(buffer, 0, sizeof(buffer));
    std::strncpy(buffer, text.c_str(), sizeof(buffer) - 1);
  }
  operator char*() { return buffer; }
  char buffer[1200];
};

class ListingTest : public MappedDriveTest {
 protected:
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int i = 0; i < listing.EntryCount(); ++i) names.emplace_back(listing.EntryName(i));
    return names;
  }
  std::vector<std::string> RelativePaths() {
    std::vector<std::string> paths;
    for (int i = 0; i < listing.EntryCount(); ++i) paths.emplace_back(listing.EntryRelativePath(i));
    return paths;
  }
  std::vector<int> Levels() {
    std::vector<int> levels;
    for (int i = 0; i < listing.EntryCount(); ++i) levels.push_back(Entry(i).level);
    return levels;
  }
  const support::ListingEntry& Entry(int index) {
    return *reinterpret_cast<const support::ListingEntry*>(listing.entries.At(index));
  }
  void SetTime(const std::string& relative, long seconds) {
    struct utimbuf times{seconds, seconds};  // the Windows C runtime takes it as non-const
    ASSERT_EQ(::utime(Posix(relative).c_str(), &times), 0) << relative;
  }
  // Hidden or system through the platform; false where the file system keeps no such bits.
  bool SetAttributes(const std::string& driveRelative, std::uint32_t attributes) {
    return support::platform::SetFileAttributesA(("T:\\" + driveRelative).c_str(), attributes);
  }

  support::DirectoryListing listing;
};

}  // namespace testing_support
