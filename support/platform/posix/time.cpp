// FILETIME and SYSTEMTIME with the Windows rules, computed with the standard library's calendar
// types; local time and UTC with the C library's time-zone rules (TZ and tzdata); Sleep.
#include <chrono>
#include <cstdint>
#include <ctime>
#include <thread>

#include "support/platform/file_time.h"
#include "support/platform/platform.h"

namespace support::platform {

namespace {

namespace chrono = std::chrono;

constexpr std::uint64_t kTicksPerMillisecond = kFileTimeTicksPerMillisecond;
constexpr std::uint64_t kTicksPerSecond = kFileTimeTicksPerSecond;
constexpr std::uint64_t kTicksPerMinute = 60 * kTicksPerSecond;
constexpr std::uint64_t kTicksPerHour = 60 * kTicksPerMinute;
// A day is 864,000,000,000 ticks, far beyond 32 bits. The 64-bit type of these constants also
// carries the products in SystemTimeToFileTime, whose other factors are 16-bit fields.
constexpr std::uint64_t kTicksPerDay = 24 * kTicksPerHour;

// As a sys_days this is 134,774 days before 1970, so whole days added to it or subtracted from it
// give calendar dates directly.
constexpr chrono::sys_days kFileTimeEpoch{chrono::year{1601} / chrono::January / 1};

// Checked field by field first: chrono's month and day keep only 8 bits of what they are given.
bool HasValidFields(const SYSTEMTIME* time) {
  if (time->wYear < kFirstFileTimeYear || time->wYear > kLastFileTimeYear) return false;
  if (time->wMonth < 1 || time->wMonth > 12 || time->wDay < 1 || time->wDay > 31) return false;
  if (time->wHour > 23 || time->wMinute > 59 || time->wSecond > 59) return false;
  if (time->wMilliseconds > 999) return false;
  const chrono::year_month_day date{chrono::year{time->wYear}, chrono::month{time->wMonth},
                                    chrono::day{time->wDay}};
  // Each field is in range by now, so this decides whether the month has that day: 29 February
  // 2024 passes, 29 February 2023 does not.
  return date.ok();
}

}  // namespace

bool FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime) {
  if (!fileTime || !systemTime) return false;
  const std::uint64_t ticks = TicksOf(*fileTime);
  if (ticks > kLargestFileTime) return false;
  // Whole days go to the calendar and the remainder to the clock: 900,000,000,000 ticks are one
  // day and 36,000,000,000 ticks, so 2 January 1601, 01:00.
  const chrono::sys_days day =
      kFileTimeEpoch + chrono::days{static_cast<chrono::days::rep>(ticks / kTicksPerDay)};
  const chrono::year_month_day date{day};
  const std::uint64_t inDay = ticks % kTicksPerDay;
  SYSTEMTIME result{};
  result.wYear = static_cast<std::uint16_t>(static_cast<int>(date.year()));
  result.wMonth = static_cast<std::uint16_t>(static_cast<unsigned>(date.month()));
  result.wDay = static_cast<std::uint16_t>(static_cast<unsigned>(date.day()));
  result.wDayOfWeek = static_cast<std::uint16_t>(chrono::weekday{day}.c_encoding());
  result.wHour = static_cast<std::uint16_t>(inDay / kTicksPerHour);
  // The operators run from left to right: the remainder drops the full hours, then the division
  // counts the minutes in what is left.
  result.wMinute = static_cast<std::uint16_t>(inDay % kTicksPerHour / kTicksPerMinute);
  result.wSecond = static_cast<std::uint16_t>(inDay % kTicksPerMinute / kTicksPerSecond);
  result.wMilliseconds = static_cast<std::uint16_t>(inDay % kTicksPerSecond / kTicksPerMillisecond);
  *systemTime = result;
  return true;
}

bool SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* fileTime) {
  if (!systemTime || !fileTime || !HasValidFields(systemTime)) return false;
  const chrono::sys_days day{chrono::year{systemTime->wYear} / chrono::month{systemTime->wMonth} /
                             chrono::day{systemTime->wDay}};
  // The count becomes unsigned, so the day must not lie before 1601: a negative count would wrap
  // to a huge one. The given wDayOfWeek plays no part in the result.
  const auto dayCount = static_cast<std::uint64_t>((day - kFileTimeEpoch).count());
  *fileTime = FileTimeOfTicks(dayCount * kTicksPerDay + systemTime->wHour * kTicksPerHour +
                              systemTime->wMinute * kTicksPerMinute +
                              systemTime->wSecond * kTicksPerSecond +
                              systemTime->wMilliseconds * kTicksPerMillisecond);
  return true;
}

bool LocalFileTimeToFileTime(const FILETIME* localTime, FILETIME* utcTime) {
  if (!localTime || !utcTime) return false;
  // Read everything first: callers convert in place.
  const std::uint64_t localTicks = TicksOf(*localTime);
  SYSTEMTIME reading;
  if (!FileTimeToSystemTime(localTime, &reading)) return false;
  std::tm wall{};
  // std::tm counts years from 1900 and months from 0, so March 2024 is stored as 124 and 2.
  wall.tm_year = reading.wYear - 1900;
  wall.tm_mon = reading.wMonth - 1;
  wall.tm_mday = reading.wDay;
  wall.tm_hour = reading.wHour;
  wall.tm_min = reading.wMinute;
  wall.tm_sec = reading.wSecond;
  wall.tm_isdst = -1;  // the rules in force at that instant decide
  wall.tm_wday = -1;   // untouched only when mktime fails (-1 is also a valid result)
  // On success mktime sets tm_wday to 0 through 6, which tells a failure from the valid result -1,
  // one second before 1970 began.
  const std::time_t utcSeconds = std::mktime(&wall);
  if (wall.tm_wday == -1) return false;
  const std::int64_t sinceFileTimeEpoch =
      static_cast<std::int64_t>(utcSeconds) + kSecondsFrom1601To1970;
  // Must come before the cast to unsigned. Half past midnight on 1 January 1601, in a zone an hour
  // ahead of UTC, ends here.
  if (sinceFileTimeEpoch < 0) return false;  // before 1601 in UTC
  const auto wholeSeconds = static_cast<std::uint64_t>(sinceFileTimeEpoch);
  // Dividing the limit instead of multiplying the seconds keeps the test itself from overflowing.
  if (wholeSeconds > kLargestFileTime / kTicksPerSecond) return false;
  // std::tm has no field below the second, so the fraction comes from the original ticks: a
  // quarter of a second returns as 2,500,000 ticks.
  const std::uint64_t utcTicks = wholeSeconds * kTicksPerSecond + localTicks % kTicksPerSecond;
  // The whole seconds can equal the limit's own while the added fraction still passes it.
  if (utcTicks > kLargestFileTime) return false;
  *utcTime = FileTimeOfTicks(utcTicks);
  return true;
}

bool LocalBreakdown(std::int64_t seconds, std::tm* breakdown) {
  if (!breakdown) return false;
  const auto value = static_cast<std::time_t>(seconds);
  std::tm local;
  // The result goes into a local first, so a failed conversion leaves the caller's breakdown as it
  // was.
  if (!localtime_r(&value, &local)) return false;
  *breakdown = local;
  return true;
}

bool LocalBreakdownToSeconds(std::tm* breakdown, std::int64_t* seconds) {
  if (!breakdown || !seconds) return false;
  // mktime normalizes what it is given, so it works on a copy. On success the caller gets the
  // normalized fields back, 32 January as 1 February; on failure neither output is touched.
  std::tm work = *breakdown;
  work.tm_wday = -1;  // untouched only when mktime fails (-1 is also a valid result)
  const std::time_t value = std::mktime(&work);
  if (work.tm_wday == -1) return false;
  *breakdown = work;
  *seconds = value;
  return true;
}

void Sleep(std::uint32_t milliseconds) {
  // The wait is finite for every argument: the largest, 4,294,967,295, is about 49.7 days.
  std::this_thread::sleep_for(chrono::milliseconds{milliseconds});
}

}  // namespace support::platform
