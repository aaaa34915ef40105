// FILETIME and SYSTEMTIME by the system's own calls; local time to UTC with the time-zone rules
// the system has for that instant (not the offset in force today, which LocalFileTimeToFileTime
// itself would apply); Sleep.
#include <windows.h>

#include <cstdint>

#include "support/platform/platform.h"

namespace support::platform {
namespace {

constexpr std::uint64_t kTicksPerMillisecond = 10'000;

std::uint64_t TicksOf(const FILETIME* time) {
  return (std::uint64_t{time->dwHighDateTime} << 32) | time->dwLowDateTime;
}

}  // namespace

bool FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime) {
  if (!fileTime || !systemTime) return false;
  return ::FileTimeToSystemTime(fileTime, systemTime) != 0;
}

bool SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* fileTime) {
  if (!systemTime || !fileTime) return false;
  return ::SystemTimeToFileTime(systemTime, fileTime) != 0;
}

bool LocalFileTimeToFileTime(const FILETIME* localTime, FILETIME* utcTime) {
  if (!localTime || !utcTime) return false;
  // Read everything first: callers convert in place.
  const std::uint64_t belowMillisecond = TicksOf(localTime) % kTicksPerMillisecond;
  SYSTEMTIME local;
  SYSTEMTIME utc;
  FILETIME result;
  if (!::FileTimeToSystemTime(localTime, &local) ||
      !::TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc) ||
      !::SystemTimeToFileTime(&utc, &result)) {
    return false;
  }
  const std::uint64_t ticks = TicksOf(&result) + belowMillisecond;
  utcTime->dwLowDateTime = static_cast<DWORD>(ticks);
  utcTime->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return true;
}

void Sleep(std::uint32_t milliseconds) { ::Sleep(milliseconds); }

}  // namespace support::platform
