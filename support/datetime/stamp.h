#pragma once
// The library's 8-byte date-time record and its conversions to and from the other forms of time:
// time values (signed 32-bit seconds since 1970), calendar breakdowns (struct tm), SYSTEMTIME and
// FILETIME; with them the current date and time and the offset of local time from UTC.
//
// Time-zone convention: time values are broken down and rebuilt as local time (localtime, mktime).
// Between SYSTEMTIME and FILETIME nothing is shifted, so a FILETIME made here holds the local
// wall-clock reading encoded as though it were UTC, and a FILETIME read here has its calendar
// fields taken as local time. The two directions match; a FILETIME from the file system (UTC)
// yields the UTC reading.
//
// Every conversion takes the destination first and the source second and returns 0.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <type_traits>

#include "support/platform/types.h"

namespace support {

// year 0 means "no date".
struct StampDate {
  std::uint16_t year;
  std::uint8_t month;  // 1 to 12
  std::uint8_t day;    // 1 to 31
};

struct StampTime {
  std::uint8_t hour;      // 0 to 23
  std::uint8_t minute;    // 0 to 59
  std::uint8_t second;    // 0 to 59
  std::uint8_t reserved;  // 0 in every stamp the library fills
};

// The all-zero stamp stands for "no date and time".
struct DateTimeStamp {
  StampDate date;
  StampTime time;
};

// Functions on the halves are handed &stamp.date and &stamp.time, and stamps are stored in
// packed records and files: the layout is part of the interface.
static_assert(sizeof(StampDate) == 4);
static_assert(sizeof(StampTime) == 4);
static_assert(sizeof(DateTimeStamp) == 8);
static_assert(std::is_standard_layout_v<DateTimeStamp>);
static_assert(offsetof(DateTimeStamp, date) == 0);
static_assert(offsetof(DateTimeStamp, time) == 4);

// While true, Now, Today and TimeOfDay report 1980 and January with the real day and time of day.
// Host programs set it after InitSupportLibrary, which resets it to false.
extern bool fixedDateMode;

// ---- To struct tm ----------------------------------------------------------------------------

// A negative value gives an all-zero breakdown, any other the local breakdown.
int TmFromTime(std::tm* destination, TimeValue source);
// Fields copied one to one (wMonth - 1, wYear - 1900); tm_yday and tm_isdst 0, milliseconds
// dropped.
int TmFromSystemTime(std::tm* destination, const SYSTEMTIME* source);
int TmFromFileTime(std::tm* destination, const FILETIME* source);
// Fields copied one to one with tm_wday from Weekday; tm_isdst stays 0, so mktime reads the
// fields as standard time (a summer stamp becomes a time value one hour late). Callers rely on it.
int TmFromStamp(std::tm* destination, const DateTimeStamp* source);

// ---- To time values --------------------------------------------------------------------------

// mktime of a copy of the breakdown (the caller's record is not normalised). -1 for a breakdown
// that mktime cannot convert or whose value lies outside 0 .. 2147483647 (1970 to 2038).
int TimeFromTm(TimeValue* destination, const std::tm* source);
int TimeFromSystemTime(TimeValue* destination, const SYSTEMTIME* source);
int TimeFromFileTime(TimeValue* destination, const FILETIME* source);
int TimeFromStamp(TimeValue* destination, const DateTimeStamp* source);

// ---- To SYSTEMTIME ---------------------------------------------------------------------------

// Fields copied one to one (tm_mon + 1, tm_year + 1900), each cut to 16 bits; milliseconds 0.
int SystemTimeFromTm(SYSTEMTIME* destination, const std::tm* source);
int SystemTimeFromTime(SYSTEMTIME* destination, TimeValue source);
// A FILETIME that cannot be converted (2^63 or more) gives the all-zero SYSTEMTIME, which in
// turn gives the zero stamp and the time value -1.
int SystemTimeFromFileTime(SYSTEMTIME* destination, const FILETIME* source);
int SystemTimeFromStamp(SYSTEMTIME* destination, const DateTimeStamp* source);

// ---- To FILETIME -----------------------------------------------------------------------------

// A SYSTEMTIME with invalid fields (month 0, day 0, year before 1601, ...) is rejected by the
// plain conversion and leaves the destination unchanged.
int FileTimeFromTm(FILETIME* destination, const std::tm* source);
// A negative value (no time) gives the zero FILETIME.
int FileTimeFromTime(FILETIME* destination, TimeValue source);
int FileTimeFromSystemTime(FILETIME* destination, const SYSTEMTIME* source);
int FileTimeFromStamp(FILETIME* destination, const DateTimeStamp* source);

// ---- To stamps -------------------------------------------------------------------------------

// A null breakdown gives the zero stamp. Year cut to 16 bits, the other fields to 8 bits.
int StampFromTm(DateTimeStamp* destination, const std::tm* source);
// A negative value gives the zero stamp, any other the local date and time.
int StampFromTime(DateTimeStamp* destination, TimeValue source);
int StampFromSystemTime(DateTimeStamp* destination, const SYSTEMTIME* source);
int StampFromFileTime(DateTimeStamp* destination, const FILETIME* source);

// ---- Current time ----------------------------------------------------------------------------

// The current local date and time (honouring fixedDateMode). Always 0.
int Now(DateTimeStamp* stamp);
int Today(StampDate* date);      // the date half of Now
int TimeOfDay(StampTime* time);  // the time half of Now, reserved byte 0
// Local time minus UTC now, in whole hours truncated towards zero (+5:30 gives 5, -3:30 gives -3).
int UtcOffsetHours();

}  // namespace support
