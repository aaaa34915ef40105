#pragma once
// A temporary folder mapped as drive T:, with helpers to build trees and read a listing back.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#ifdef _WIN32
#include <windows.h>
#else
#include <utime.h>
#endif
#include <vector>

#include "support/listing/directory_listing.h"
#include "support/platform/platform.h"
#include "tests/testing/drive_fixture.h"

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
#ifdef _WIN32
    // The C runtime's utime opens no folders there: the folder's handle is opened for its times.
    const HANDLE entry = ::CreateFileA(Posix(relative).c_str(), FILE_WRITE_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(entry, INVALID_HANDLE_VALUE) << relative;
    constexpr long long kUnixEpochIn100ns = 116444736000000000LL;
    const long long ticks = kUnixEpochIn100ns + seconds * 10000000LL;
    ::FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    const bool set = ::SetFileTime(entry, nullptr, &time, &time) != 0;
    ::CloseHandle(entry);
    ASSERT_TRUE(set) << relative;
#else
    struct utimbuf times {
      seconds, seconds
    };
    ASSERT_EQ(::utime(Posix(relative).c_str(), &times), 0) << relative;
#endif
  }
  // Hidden or system through the platform; false where the file system keeps no such bits.
  bool SetAttributes(const std::string& driveRelative, std::uint32_t attributes) {
    return support::platform::SetFileAttributesA(("T:\\" + driveRelative).c_str(), attributes);
  }

  support::DirectoryListing listing;
};

}  // namespace testing_support
