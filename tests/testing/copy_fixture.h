#pragma once
// Drive T: on a temporary folder for the file copy tests, the working directory T:\start, and
// helpers that look at the results with plain POSIX calls, never through the library.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#ifndef _WIN32
#include "tests/testing/scratch_mount.h"
#endif
#include "support/foundation/file_access.h"
#include "support/platform/platform.h"
#include "support/platform/test_hooks.h"
#include "tests/testing/drive_letter.h"
#include "tests/testing/file_times.h"
#include "tests/testing/temp_dir.h"
#include "tests/testing/test_drive.h"
#include "tests/testing/wine.h"

namespace copy_testing {

namespace fs = std::filesystem;

// Bytes that differ at every offset within a chunk, so a shifted or repeated chunk shows.
inline std::string Pattern(std::size_t size, unsigned seed = 7) {
  std::string data(size, '\0');
  for (std::size_t i = 0; i < size; ++i)
    data[i] = static_cast<char>((i * 131 + seed + i / 251) & 0xFF);
  return data;
}

class CopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing_support::MapOnlyTestDrive('T', root_, config_));
    for (const char* name : {"start", "short", "other"}) root_.MakeDir(name);
    ASSERT_EQ(0, support::platform::ChangeDirectory("T:\\start"));
  }
  void TearDown() override {
    support::platform::ClearIoFailures();
    support::platform::FailNthAllocation(0);
#ifdef _WIN32
    std::error_code ignored;  // off the folders about to go, which Windows will not remove
    fs::current_path(fs::temp_directory_path(), ignored);
    testing_support::UnmapTestDriveLetter('T');  // the system's letters outlive the process
    if (mappedU_) testing_support::UnmapTestDriveLetter('U');
#endif
  }

  // U: on the folder of T:'s root, taken away again when the test ends.
  bool MapSecondLetter() {
    mappedU_ = true;
    return testing_support::MapTestDriveLetter('U', root_.str());
  }

#ifndef _WIN32
  // A tmpfs of its own at T:\ram (1 MiB), or a reason why there can be none.
  std::string MountScratch() {
    scratch_ = std::make_unique<testing_support::ScratchMount>(root_, "ram");
    std::string reason = scratch_->SkipReason();
    if (reason.empty() && !scratch_->MountTmpfs()) reason = "tmpfs did not mount";
    return reason;
  }
#endif

  // A directory whose drive form has exactly `length` characters, in levels the platform accepts.
  std::string MakeDirectory(std::size_t length, char letter, std::string drivePath) const {
    while (drivePath.size() < length) {
      std::size_t room = length - drivePath.size() - 1;
      std::size_t level = std::min<std::size_t>(room, 50);
      if (room - level == 1) --level;
      drivePath += "\\" + std::string(level, letter);
      letter =
          letter == 'z' ? 'a' : static_cast<char>(letter + 1);  // never '|', which Windows refuses
    }
#ifdef _WIN32
    // Level by level with the wide call, which takes the long form.
    for (std::size_t cut = drivePath.find('\\', 3); cut != std::string::npos;
         cut = drivePath.find('\\', cut + 1)) {
      ::CreateDirectoryW(Wide(Posix(drivePath.substr(0, cut))).c_str(), nullptr);
    }
    ::CreateDirectoryW(Wide(Posix(drivePath)).c_str(), nullptr);
#else
    fs::create_directories(Posix(drivePath));
#endif
    return drivePath;
  }
  // A folder of T: and everything in it, however long the paths below it.
  void RemoveTree(const std::string& drivePath) const {
#ifdef _WIN32
    for (const std::string& name : Names(drivePath)) {
      const std::string inner = drivePath + "\\" + name;
      const DWORD word = ::GetFileAttributesW(Wide(Posix(inner)).c_str());
      if (word != INVALID_FILE_ATTRIBUTES && (word & FILE_ATTRIBUTE_DIRECTORY)) {
        RemoveTree(inner);
      } else {
        ::SetFileAttributesW(Wide(Posix(inner)).c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileW(Wide(Posix(inner)).c_str());
      }
    }
    ::RemoveDirectoryW(Wide(Posix(drivePath)).c_str());
#else
    fs::remove_all(Posix(drivePath));
#endif
  }
  // The folder's own path of a path of T: (on Windows in the long form "\\?\C:\..." when it
  // is long, since the system's calls refuse longer plain paths there).
  std::string Posix(const std::string& drivePath) const {
    std::string rest = drivePath.substr(2);
#ifdef _WIN32
    std::replace(rest.begin(), rest.end(), '/', '\\');
    const std::string path = root_.str() + rest;
    return path.size() < 240 ? path : "\\\\?\\" + path;
#else
    std::replace(rest.begin(), rest.end(), '\\', '/');
    return root_.str() + rest;
#endif
  }
  void Write(const std::string& drivePath, const std::string& content) const {
    MakeWritable(drivePath);
#ifdef _WIN32
    // Windows refuses to replace a hidden file by a create that does not ask for hidden.
    ::SetFileAttributesW(Wide(Posix(drivePath)).c_str(), FILE_ATTRIBUTE_NORMAL);
#endif
    std::ofstream(fs::path(Posix(drivePath)), std::ios::binary | std::ios::trunc) << content;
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
    std::ifstream in(fs::path(Posix(drivePath)), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool Exists(const std::string& drivePath) const {
    std::error_code error;
    return fs::symlink_status(Posix(drivePath), error).type() != fs::file_type::not_found;
  }
  bool IsReadOnly(const std::string& drivePath) const {
    std::error_code error;
    const fs::file_status status = fs::status(Posix(drivePath), error);
    return !error && (status.permissions() & fs::perms::owner_write) == fs::perms::none;
  }
  // Hidden, as the system stores it: the extended attribute's text on Linux ("0x2"), the
  // attribute word on Windows, with archive there (Wine adds it to every word it writes).
  void SetHidden(const std::string& drivePath) const {
#ifdef _WIN32
    ASSERT_TRUE(::SetFileAttributesW(Wide(Posix(drivePath)).c_str(),
                                     FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
#else
    ASSERT_EQ(0, ::setxattr(Posix(drivePath).c_str(), "user.DOSATTRIB", "0x2", 3, 0));
#endif
  }
#ifdef _WIN32
  static constexpr const char* HiddenBits = "0x22";
#else
  static constexpr const char* HiddenBits = "0x2";
#endif
  // The stored hidden, system and archive bits as text ("0x22"), "" when there are none.
  std::string StoredBits(const std::string& drivePath) const {
#ifdef _WIN32
    const DWORD word = ::GetFileAttributesW(Wide(Posix(drivePath)).c_str());
    const DWORD bits = word == INVALID_FILE_ATTRIBUTES ? 0 : word & 0x26;
    char text[16];
    std::snprintf(text, sizeof(text), "0x%lx", static_cast<unsigned long>(bits));
    return bits ? text : "";
#else
    char value[64] = {};
    const ssize_t length = ::getxattr(Posix(drivePath).c_str(), "user.DOSATTRIB", value, 63);
    return length > 0 ? std::string(value, static_cast<std::size_t>(length)) : "";
#endif
  }
  testing_support::FileTimesRead TimesOf(const std::string& drivePath) const {
    testing_support::FileTimesRead times;
    testing_support::ReadFileTimes(Posix(drivePath), &times);
    return times;
  }
  void SetTimes(const std::string& drivePath, timespec access, timespec write) const {
    ASSERT_TRUE(testing_support::WriteFileTimes(Posix(drivePath), {access.tv_sec, access.tv_nsec},
                                                {write.tv_sec, write.tv_nsec}));
  }
  std::vector<std::string> Names(const std::string& drivePath) const {
    std::vector<std::string> names;
#ifdef _WIN32
    // The system's own search, which takes the long form that the library's filesystem may not.
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW(Wide(Posix(drivePath) + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(Narrow(name));
      } while (::FindNextFileW(search, &found));
      ::FindClose(search);
    }
    std::sort(names.begin(), names.end());
    return names;
#endif
    std::error_code error;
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

#ifdef _WIN32
  // Paths in the code page, as the tests write them, for the system's wide calls.
  static std::wstring Wide(const std::string& text) {
    std::wstring wide(text.size() + 1, L'\0');
    const int length = ::MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(),
                                             static_cast<int>(wide.size()));
    wide.resize(length > 0 ? static_cast<std::size_t>(length - 1) : 0);
    return wide;
  }
  static std::string Narrow(const std::wstring& text) {
    std::string narrow(text.size() * 2 + 1, '\0');
    const int length = ::WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, narrow.data(),
                                             static_cast<int>(narrow.size()), nullptr, nullptr);
    narrow.resize(length > 0 ? static_cast<std::size_t>(length - 1) : 0);
    return narrow;
  }
#endif

  testing_support::TempDir config_;
  testing_support::TempDir root_;
#ifndef _WIN32
  std::unique_ptr<testing_support::ScratchMount> scratch_;
#endif
  bool mappedU_ = false;
};

// The time read back is the one set, as exact as the system keeps times.
inline bool SameTime(const testing_support::FileInstant& read, const timespec& set) {
  return read == testing_support::AsKept({set.tv_sec, set.tv_nsec});
}

}  // namespace copy_testing
