/*
 * Converts dates and times between struct tm, time values, SYSTEMTIME, FILETIME and stamps, and
 * reads the clock. The breakdown in struct tm is the common middle form, and FILETIME is reached
 * only through SYSTEMTIME, so a stamp becomes a FILETIME by way of struct tm and then SYSTEMTIME.
 * The local zone enters only where a time value or the clock is broken down or a breakdown is
 * turned into seconds; the other steps carry fields over. Since the conversions return 0 even on
 * failure, a failure shows in the destination: a zero record, -1, or contents left as they were.
 */
#include "support/datetime/stamp.h"

#include <cstdint>
#include <ctime>
#include <limits>

#include "support/datetime/calendar.h"
#include "support/platform/platform.h"

namespace support {

// Read only by Now, so conversions of given times and UtcOffsetHours do not see it.
bool fixedDateMode = false;

namespace {

// The C library's own time type is 64 bits here; the library's time values are 32 bits.
bool FitsTimeValue(std::int64_t value) {
  // The lower bound keeps -1 free to mean "no time"; the upper one makes the later cast to
  // TimeValue lossless.
  return value >= 0 && value <= std::numeric_limits<TimeValue>::max();
}

// Every breakdown is taken into the caller's record at once: the plain localtime and gmtime
// share one record. Local time comes from the platform, which applies the zone in force there.
bool LocalBreakdown(std::time_t value, std::tm* breakdown) {
  return platform::LocalBreakdown(value, breakdown);
}

bool UniversalBreakdown(std::time_t value, std::tm* breakdown) {
#ifdef _WIN32
  // The two variants take their arguments in opposite order and signal success differently: 0
  // here, a non-null pointer below.
  return gmtime_s(breakdown, &value) == 0;
#else
  return gmtime_r(&value, breakdown) != nullptr;
#endif
}

// The calendar year and month of a breakdown, taken wide: tm_year + 1900 and tm_mon + 1 overflow
// int for fields near INT_MAX. The callers cut the results to their own field widths.
std::int64_t CalendarYear(const std::tm* breakdown) {
  // The cast must come before the addition, which would otherwise be done in int.
  return static_cast<std::int64_t>(breakdown->tm_year) + 1900;
}

std::int64_t CalendarMonth(const std::tm* breakdown) {
  return static_cast<std::int64_t>(breakdown->tm_mon) + 1;
}

}  // namespace

// ---- To struct tm ----------------------------------------------------------------------------

int TmFromTime(std::tm* destination, TimeValue source) {
  *destination = std::tm{};
  if (source < 0) return 0;
  // Cleared again because a failed breakdown may already have written some fields.
  if (!LocalBreakdown(source, destination)) *destination = std::tm{};
  return 0;
}

int TmFromSystemTime(std::tm* destination, const SYSTEMTIME* source) {
  *destination = std::tm{};
  destination->tm_hour = source->wHour;
  destination->tm_min = source->wMinute;
  destination->tm_sec = source->wSecond;
  destination->tm_mday = source->wDay;
  // Both forms count weekdays from Sunday as 0, so no shift is needed.
  destination->tm_wday = source->wDayOfWeek;
  // An all-zero source gives tm_mon -1 and tm_year -1900; StampFromTm adds 1 and 1900 back, so "no
  // date" survives the way through struct tm.
  destination->tm_mon = source->wMonth - 1;
  destination->tm_year = source->wYear - 1900;
  return 0;
}

int TmFromFileTime(std::tm* destination, const FILETIME* source) {
  SYSTEMTIME systemTime;
  // Fills systemTime even when the FILETIME cannot be converted, so the next step never reads
  // uninitialised fields.
  SystemTimeFromFileTime(&systemTime, source);
  return TmFromSystemTime(destination, &systemTime);
}

int TmFromStamp(std::tm* destination, const DateTimeStamp* source) {
  *destination = std::tm{};
  destination->tm_hour = source->time.hour;
  destination->tm_min = source->time.minute;
  destination->tm_sec = source->time.second;
  destination->tm_mday = source->date.day;
  destination->tm_mon = source->date.month - 1;
  destination->tm_year = source->date.year - 1900;
  // Weekday counts from Monday, struct tm from Sunday.
  int weekday = Weekday(&source->date) + 1;
  // Sunday is 6 from Weekday, becomes 7 and wraps to 0; Monday goes from 0 to 1.
  if (weekday > 6) weekday -= 7;
  destination->tm_wday = weekday;
  // tm_isdst stays 0 on purpose: callers rely on summer stamps reading as standard time.
  return 0;
}

// ---- To time values --------------------------------------------------------------------------

int TimeFromTm(TimeValue* destination, const std::tm* source) {
  // mktime normalises its argument; the caller's breakdown is only read.
  std::tm work = *source;
  std::int64_t value = -1;
  // The range is tested only after a successful conversion. A zero stamp arrives here as year 0,
  // far before 1970, and so ends as -1.
  if (!platform::LocalBreakdownToSeconds(&work, &value) || !FitsTimeValue(value)) {
    *destination = -1;
  } else {
    *destination = static_cast<TimeValue>(value);
  }
  return 0;
}

int TimeFromSystemTime(TimeValue* destination, const SYSTEMTIME* source) {
  std::tm breakdown;
  TmFromSystemTime(&breakdown, source);
  return TimeFromTm(destination, &breakdown);
}

int TimeFromFileTime(TimeValue* destination, const FILETIME* source) {
  std::tm breakdown;
  TmFromFileTime(&breakdown, source);
  return TimeFromTm(destination, &breakdown);
}

int TimeFromStamp(TimeValue* destination, const DateTimeStamp* source) {
  std::tm breakdown;
  TmFromStamp(&breakdown, source);
  return TimeFromTm(destination, &breakdown);
}

// ---- To SYSTEMTIME ---------------------------------------------------------------------------

int SystemTimeFromTm(SYSTEMTIME* destination, const std::tm* source) {
  *destination = SYSTEMTIME{};
  destination->wHour = static_cast<std::uint16_t>(source->tm_hour);
  destination->wMinute = static_cast<std::uint16_t>(source->tm_min);
  destination->wSecond = static_cast<std::uint16_t>(source->tm_sec);
  destination->wDay = static_cast<std::uint16_t>(source->tm_mday);
  destination->wDayOfWeek = static_cast<std::uint16_t>(source->tm_wday);
  destination->wMonth = static_cast<std::uint16_t>(CalendarMonth(source));
  destination->wYear = static_cast<std::uint16_t>(CalendarYear(source));
  destination->wMilliseconds = 0;
  return 0;
}

// A negative source passes through the all-zero breakdown, so the result is year 1900, month 1,
// day 0 and not an all-zero record.
int SystemTimeFromTime(SYSTEMTIME* destination, TimeValue source) {
  std::tm breakdown;
  TmFromTime(&breakdown, source);
  return SystemTimeFromTm(destination, &breakdown);
}

int SystemTimeFromFileTime(SYSTEMTIME* destination, const FILETIME* source) {
  // The plain conversion leaves its destination untouched on failure; starting from zero makes an
  // unconvertible FILETIME read as "no date" further on instead of as leftover bytes.
  SYSTEMTIME converted{};
  if (!platform::FileTimeToSystemTime(source, &converted)) converted = SYSTEMTIME{};
  *destination = converted;
  return 0;
}

int SystemTimeFromStamp(SYSTEMTIME* destination, const DateTimeStamp* source) {
  std::tm breakdown;
  TmFromStamp(&breakdown, source);
  return SystemTimeFromTm(destination, &breakdown);
}

// ---- To FILETIME -----------------------------------------------------------------------------

int FileTimeFromTm(FILETIME* destination, const std::tm* source) {
  SYSTEMTIME systemTime;
  SystemTimeFromTm(&systemTime, source);
  return FileTimeFromSystemTime(destination, &systemTime);
}

int FileTimeFromTime(FILETIME* destination, TimeValue source) {
  // Handled here because the zero breakdown would become a SYSTEMTIME with day 0, which the plain
  // conversion rejects, leaving the destination unset.
  if (source < 0) {
    *destination = FILETIME{};
    return 0;
  }
  SYSTEMTIME systemTime;
  SystemTimeFromTime(&systemTime, source);
  return FileTimeFromSystemTime(destination, &systemTime);
}

int FileTimeFromSystemTime(FILETIME* destination, const SYSTEMTIME* source) {
  // The outcome is not reported, so a caller that has to recognise a rejected date must give the
  // destination a known value first.
  platform::SystemTimeToFileTime(source, destination);
  return 0;
}

// A zero stamp arrives as month 0 and day 0 and leaves the destination unchanged, unlike a
// negative value in FileTimeFromTime.
int FileTimeFromStamp(FILETIME* destination, const DateTimeStamp* source) {
  std::tm breakdown;
  TmFromStamp(&breakdown, source);
  return FileTimeFromTm(destination, &breakdown);
}

// ---- To stamps -------------------------------------------------------------------------------

int StampFromTm(DateTimeStamp* destination, const std::tm* source) {
  *destination = DateTimeStamp{};
  if (source == nullptr) return 0;
  destination->date.year = static_cast<std::uint16_t>(CalendarYear(source));
  destination->date.month = static_cast<std::uint8_t>(CalendarMonth(source));
  // The casts keep the low 8 bits without a range check: 256 would be stored as 0.
  destination->date.day = static_cast<std::uint8_t>(source->tm_mday);
  destination->time.hour = static_cast<std::uint8_t>(source->tm_hour);
  destination->time.minute = static_cast<std::uint8_t>(source->tm_min);
  destination->time.second = static_cast<std::uint8_t>(source->tm_sec);
  return 0;
}

int StampFromTime(DateTimeStamp* destination, TimeValue source) {
  std::tm breakdown;
  // Passing null gives the zero stamp; the all-zero breakdown of TmFromTime would instead read as
  // year 1900, month 1, day 0.
  if (source < 0 || !LocalBreakdown(source, &breakdown)) return StampFromTm(destination, nullptr);
  return StampFromTm(destination, &breakdown);
}

int StampFromSystemTime(DateTimeStamp* destination, const SYSTEMTIME* source) {
  std::tm breakdown;
  TmFromSystemTime(&breakdown, source);
  return StampFromTm(destination, &breakdown);
}

int StampFromFileTime(DateTimeStamp* destination, const FILETIME* source) {
  std::tm breakdown;
  TmFromFileTime(&breakdown, source);
  return StampFromTm(destination, &breakdown);
}

// ---- Current time ----------------------------------------------------------------------------

int Now(DateTimeStamp* stamp) {
  const std::time_t now = std::time(nullptr);
  std::tm breakdown;
  if (!LocalBreakdown(now, &breakdown)) {
    StampFromTm(stamp, nullptr);
  } else {
    StampFromTm(stamp, &breakdown);
  }
  // The day can stay as it is because January has 31 days: 31 August becomes 31 January 1980.
  if (fixedDateMode) {
    stamp->date.year = 1980;
    stamp->date.month = 1;
  }
  return 0;
}

int Today(StampDate* date) {
  DateTimeStamp now;
  // Going through Now applies fixedDateMode here too.
  Now(&now);
  *date = now.date;
  return 0;
}

int TimeOfDay(StampTime* time) {
  DateTimeStamp now;
  Now(&now);
  *time = now.time;
  return 0;
}

int UtcOffsetHours() {
  const std::time_t now = std::time(nullptr);
  std::tm universal;
  std::tm local;
  // Both breakdowns come from one clock reading, so they differ only by the zone. A failure gives
  // 0, the same as a zone level with UTC.
  if (!UniversalBreakdown(now, &universal) || !LocalBreakdown(now, &local)) return 0;
  DateTimeStamp universalStamp;
  DateTimeStamp localStamp;
  StampFromTm(&universalStamp, &universal);
  StampFromTm(&localStamp, &local);
  // The distance includes the date, so midnight does no harm: 23:00 UTC on 31 December against
  // 01:00 local on 1 January is 86400 + 3600 - 82800 = 7200 seconds, which gives 2.
  return SecondsBetween(&universalStamp, &localStamp) / 3600;
}

}  // namespace support
