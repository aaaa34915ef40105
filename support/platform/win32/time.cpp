// FILETIME and SYSTEMTIME by the system's own calls; local time and UTC by the Tz-specific calls
// with the zone in force (the system's, or the one a test selected through the time-zone test
// seam), with the rules that zone has for the instant concerned, not the offset in force today,
// which LocalFileTimeToFileTime itself would apply; Sleep.
//
// The local breakdowns (localtime, mktime) are made here rather than by the C runtime, which
// reads the zone from TZ when set and otherwise applies this year's rule to every year.
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <ctime>

#include "support/platform/file_time.h"
#include "support/platform/platform.h"
#include "support/platform/win32/time_zone_rules.h"

namespace support::platform {
namespace {

namespace chrono = std::chrono;

constexpr std::uint64_t kTicksPerMillisecond = kFileTimeTicksPerMillisecond;
constexpr std::int64_t kTicksPerSecond = 10'000'000;
constexpr std::int64_t kSecondsPerMinute = 60;
constexpr std::int64_t kSecondsPerDay = 86'400;

constexpr chrono::sys_days kUnixEpoch{chrono::year{1970} / chrono::January / 1};

// Seconds since 1970 as a SYSTEMTIME, within the FILETIME range.
bool SystemTimeOfSeconds(std::int64_t seconds, SYSTEMTIME* time) {
  if (seconds < -kSecondsFrom1601To1970) return false;
  const auto sinceFileTimeEpoch = static_cast<std::uint64_t>(seconds + kSecondsFrom1601To1970);
  if (sinceFileTimeEpoch > kLargestFileTime / kTicksPerSecond) return false;
  const FILETIME fileTime = FileTimeOfTicks(sinceFileTimeEpoch * kTicksPerSecond);
  return ::FileTimeToSystemTime(&fileTime, time) != 0;
}

// A SYSTEMTIME's reading as seconds since 1970, the milliseconds dropped.
bool SecondsOfSystemTime(const SYSTEMTIME& time, std::int64_t* seconds) {
  FILETIME fileTime;
  if (!::SystemTimeToFileTime(&time, &fileTime)) return false;
  *seconds =
      static_cast<std::int64_t>(TicksOf(fileTime) / kTicksPerSecond) - kSecondsFrom1601To1970;
  return true;
}

bool HasDaylightTime(const TIME_ZONE_INFORMATION& rule) {
  return rule.DaylightDate.wMonth != 0 && rule.DaylightBias != rule.StandardBias;
}

// Local minus UTC, in seconds, of the zone's standard or daylight time.
std::int64_t OffsetSeconds(const TIME_ZONE_INFORMATION& rule, bool daylight) {
  const LONG bias = rule.Bias + (daylight ? rule.DaylightBias : rule.StandardBias);
  return -std::int64_t{bias} * kSecondsPerMinute;
}

// Days since 1970 of a date whose month may lie outside 0..11 and day outside the month, as
// mktime counts them; false outside the years SYSTEMTIME holds.
bool DaysOfDate(long long year, long long month, long long day, std::int64_t* days) {
  year += month / 12;
  month %= 12;
  if (month < 0) {
    month += 12;
    --year;
  }
  if (year < kFirstFileTimeYear - 1 || year > kLastFileTimeYear + 1) return false;
  const chrono::sys_days first{chrono::year{static_cast<int>(year)} /
                               chrono::month{static_cast<unsigned>(month + 1)} / 1};
  *days = (first - kUnixEpoch).count() + (day - 1);
  return true;
}

// The breakdown's fields, read as a UTC reading: seconds since 1970 of the wall clock.
bool WallClockSeconds(const std::tm& breakdown, std::int64_t* seconds) {
  std::int64_t days = 0;
  if (!DaysOfDate(1900LL + breakdown.tm_year, breakdown.tm_mon, breakdown.tm_mday, &days)) {
    return false;
  }
  *seconds = days * kSecondsPerDay + std::int64_t{breakdown.tm_hour} * 3600 +
             std::int64_t{breakdown.tm_min} * kSecondsPerMinute + breakdown.tm_sec;
  return true;
}

// Local minus UTC at the local reading `wallClock`, as the rules in force then decide.
bool OffsetAtWallClock(std::int64_t wallClock, std::int64_t* offset) {
  SYSTEMTIME local;
  SYSTEMTIME utc;
  std::int64_t utcSeconds = 0;
  if (!SystemTimeOfSeconds(wallClock, &local) ||
      !::TzSpecificLocalTimeToSystemTime(win32::SelectedZoneRule(), &local, &utc) ||
      !SecondsOfSystemTime(utc, &utcSeconds)) {
    return false;
  }
  *offset = wallClock - utcSeconds;
  return true;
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
  const std::uint64_t belowMillisecond = TicksOf(*localTime) % kTicksPerMillisecond;
  SYSTEMTIME local;
  SYSTEMTIME utc;
  FILETIME result;
  if (!::FileTimeToSystemTime(localTime, &local) ||
      !::TzSpecificLocalTimeToSystemTime(win32::SelectedZoneRule(), &local, &utc) ||
      !::SystemTimeToFileTime(&utc, &result)) {
    return false;
  }
  const std::uint64_t ticks = TicksOf(result) + belowMillisecond;
  *utcTime = FileTimeOfTicks(ticks);
  return true;
}

bool LocalBreakdown(std::int64_t seconds, std::tm* breakdown) {
  if (!breakdown) return false;
  SYSTEMTIME utc;
  SYSTEMTIME local;
  std::int64_t localSeconds = 0;
  if (!SystemTimeOfSeconds(seconds, &utc) ||
      !::SystemTimeToTzSpecificLocalTime(win32::SelectedZoneRule(), &utc, &local) ||
      !SecondsOfSystemTime(local, &localSeconds)) {
    return false;
  }
  const TIME_ZONE_INFORMATION rule = win32::ZoneRuleInForce();
  const chrono::sys_days day{chrono::year{local.wYear} / chrono::month{local.wMonth} /
                             chrono::day{local.wDay}};
  const chrono::sys_days newYear{chrono::year{local.wYear} / chrono::January / 1};
  std::tm result{};
  result.tm_year = local.wYear - 1900;
  result.tm_mon = local.wMonth - 1;
  result.tm_mday = local.wDay;
  result.tm_hour = local.wHour;
  result.tm_min = local.wMinute;
  result.tm_sec = local.wSecond;
  result.tm_wday = static_cast<int>(chrono::weekday{day}.c_encoding());
  result.tm_yday = static_cast<int>((day - newYear).count());
  result.tm_isdst = HasDaylightTime(rule) && localSeconds - seconds == OffsetSeconds(rule, true);
  *breakdown = result;
  return true;
}

bool LocalBreakdownToSeconds(std::tm* breakdown, std::int64_t* seconds) {
  if (!breakdown || !seconds) return false;
  std::int64_t wallClock = 0;
  if (!WallClockSeconds(*breakdown, &wallClock)) return false;
  const TIME_ZONE_INFORMATION rule = win32::ZoneRuleInForce();
  std::int64_t offset = 0;
  if (breakdown->tm_isdst < 0) {
    if (!OffsetAtWallClock(wallClock, &offset)) return false;
  } else {
    offset = OffsetSeconds(rule, breakdown->tm_isdst > 0 && HasDaylightTime(rule));
  }
  const std::int64_t result = wallClock - offset;
  if (!LocalBreakdown(result, breakdown)) return false;
  *seconds = result;
  return true;
}

void Sleep(std::uint32_t milliseconds) { ::Sleep(milliseconds); }

namespace win32 {

ZoneSelection selectedZone;

const TIME_ZONE_INFORMATION* SelectedZoneRule() {
  return selectedZone.active ? &selectedZone.rule : nullptr;
}

TIME_ZONE_INFORMATION ZoneRuleInForce() {
  if (const TIME_ZONE_INFORMATION* selected = SelectedZoneRule()) return *selected;
  TIME_ZONE_INFORMATION system{};
  if (::GetTimeZoneInformation(&system) == TIME_ZONE_ID_INVALID) return TIME_ZONE_INFORMATION{};
  return system;
}

}  // namespace win32
}  // namespace support::platform
