#pragma once
// Record layouts shared with the Windows API. Elsewhere they are the library's own definitions, so
// that no public header needs an operating-system header; the layouts and field names match
// Windows, so code written against them reads the same on both.
#include <cstdint>

#ifdef _WIN32
// On Windows the records are the system's own, so that support::FILETIME and ::FILETIME are one
// type and a host program may include <windows.h> before or after this header. These two headers
// define the records without the function macros of <windows.h>.
#include <windef.h>
// After windef.h, whose types it uses.
#include <minwinbase.h>

namespace support {
using ::FILETIME;
using ::SYSTEMTIME;
}  // namespace support
#else
namespace support {

struct SYSTEMTIME {
  std::uint16_t wYear;
  std::uint16_t wMonth;      // 1 to 12
  std::uint16_t wDayOfWeek;  // 0 = Sunday
  std::uint16_t wDay;
  std::uint16_t wHour;
  std::uint16_t wMinute;
  std::uint16_t wSecond;
  std::uint16_t wMilliseconds;
};

// 100-nanosecond intervals since 1 January 1601, split in two 32-bit halves as on Windows.
struct FILETIME {
  std::uint32_t dwLowDateTime;
  std::uint32_t dwHighDateTime;
};

}  // namespace support
#endif

namespace support {

static_assert(sizeof(SYSTEMTIME) == 16);
static_assert(sizeof(FILETIME) == 8);

// The platform's full find record (WIN32_FIND_DATAA).
struct FindData {
  std::uint32_t dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  std::uint32_t nFileSizeHigh;
  std::uint32_t nFileSizeLow;
  std::uint32_t dwReserved0;
  std::uint32_t dwReserved1;
  char cFileName[260];
  char cAlternateFileName[14];
};

// Signed 32-bit seconds since 1970, as the run-time library's find record and the library's time
// values hold them.
using TimeValue = std::int32_t;

}  // namespace support
