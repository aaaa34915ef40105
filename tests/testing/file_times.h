#pragma once
// A file's access, write and birth times, read and set past the library with the system's own
// calls: statx and utimensat on Linux, GetFileTime and SetFileTime on Windows. Instants are
// seconds and nanoseconds since 1970; Windows keeps them in steps of 100 ns.
#include <cstdint>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace testing_support {

struct FileInstant {
  std::int64_t seconds = 0;
  long nanoseconds = 0;
  bool operator==(const FileInstant&) const = default;
};

struct FileTimesRead {
  FileInstant access;
  FileInstant write;
  bool hasBirth = false;  // Linux file systems may keep no birth time
  FileInstant birth;
};

// The instant as this system keeps it: whole, or cut to 100 ns on Windows.
inline FileInstant AsKept(FileInstant instant) {
#ifdef _WIN32
  instant.nanoseconds -= instant.nanoseconds % 100;
#endif
  return instant;
}

#ifdef _WIN32
namespace file_times {

constexpr std::int64_t TicksPerSecond = 10000000;
constexpr std::int64_t SecondsFrom1601To1970 = 11644473600;

inline ::FILETIME ToFileTime(FileInstant instant) {
  const std::uint64_t ticks = static_cast<std::uint64_t>(
      (instant.seconds + SecondsFrom1601To1970) * TicksPerSecond + instant.nanoseconds / 100);
  return ::FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

inline FileInstant FromFileTime(const ::FILETIME& time) {
  const std::int64_t ticks =
      static_cast<std::int64_t>((std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime);
  std::int64_t seconds = ticks / TicksPerSecond;
  std::int64_t rest = ticks % TicksPerSecond;
  return FileInstant{seconds - SecondsFrom1601To1970, static_cast<long>(rest * 100)};
}

// Opened by the wide call, which also takes the long form "\\?\C:\...".
inline HANDLE OpenForTimes(const std::string& path, DWORD access) {
  std::wstring wide(path.size() + 1, L'\0');
  if (::MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide.data(),
                            static_cast<int>(wide.size())) == 0) {
    return INVALID_HANDLE_VALUE;
  }
  return ::CreateFileW(wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace file_times
#endif

inline bool ReadFileTimes(const std::string& path, FileTimesRead* times) {
#ifdef _WIN32
  const HANDLE file = file_times::OpenForTimes(path, FILE_READ_ATTRIBUTES);
  if (file == INVALID_HANDLE_VALUE) return false;
  ::FILETIME creation, access, write;
  const bool read = ::GetFileTime(file, &creation, &access, &write) != 0;
  ::CloseHandle(file);
  if (!read) return false;
  times->access = file_times::FromFileTime(access);
  times->write = file_times::FromFileTime(write);
  times->hasBirth = true;
  times->birth = file_times::FromFileTime(creation);
  return true;
#else
  struct statx status;
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &status) != 0) {
    return false;
  }
  times->access = {status.stx_atime.tv_sec, static_cast<long>(status.stx_atime.tv_nsec)};
  times->write = {status.stx_mtime.tv_sec, static_cast<long>(status.stx_mtime.tv_nsec)};
  times->hasBirth = (status.stx_mask & STATX_BTIME) != 0;
  times->birth = {status.stx_btime.tv_sec, static_cast<long>(status.stx_btime.tv_nsec)};
  return true;
#endif
}

inline bool WriteFileTimes(const std::string& path, FileInstant access, FileInstant write) {
#ifdef _WIN32
  const HANDLE file = file_times::OpenForTimes(path, FILE_WRITE_ATTRIBUTES);
  if (file == INVALID_HANDLE_VALUE) return false;
  const ::FILETIME accessTime = file_times::ToFileTime(access);
  const ::FILETIME writeTime = file_times::ToFileTime(write);
  const bool set = ::SetFileTime(file, nullptr, &accessTime, &writeTime) != 0;
  ::CloseHandle(file);
  return set;
#else
  const timespec times[2] = {{static_cast<time_t>(access.seconds), access.nanoseconds},
                             {static_cast<time_t>(write.seconds), write.nanoseconds}};
  return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
#endif
}

}  // namespace testing_support
