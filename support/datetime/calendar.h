#pragma once
// Calendar arithmetic on stamps, without any platform call: month lengths (Gregorian leap years),
// signed distances in days and seconds, moving a stamp, weekdays and validity tests. Dates are
// the StampDate half of a stamp; the functions on dates read and write only that half.
#include <cstdint>

#include "support/datetime/stamp.h"

namespace support {

// 28 to 31. Month values outside 1 to 12 count as 31-day months.
int DaysInMonth(const StampDate* date);

// Days from a to b: positive when b is later, negative when earlier, 0 for the same date.
// Constant time, whatever the distance.
std::int32_t DaysBetween(const StampDate* a, const StampDate* b);

// Seconds from a to b, signed like DaysBetween. Distances beyond the 32-bit range (about 68
// years) give INT32_MAX or INT32_MIN.
std::int32_t SecondsBetween(const DateTimeStamp* a, const DateTimeStamp* b);

// Move the stamp by a number of days, in constant time, with the results of moving one day at a
// time (see docs/datetime.md for stamps with invalid fields). Only the date half changes.
// Always 0.
int AddDays(DateTimeStamp* stamp, std::int32_t days);
// Move the stamp by a number of seconds. Always 0.
int AddSeconds(DateTimeStamp* stamp, std::int32_t seconds);

// 0 = Monday to 6 = Sunday, counted from 19 September 2005 (a Monday).
int Weekday(const StampDate* date);

// The all-zero date is valid; otherwise month 1 to 12 and day 1 to DaysInMonth (any year).
bool IsValidDate(const StampDate* date);
// Hour at most 23, minute and second at most 59.
bool IsValidTime(const StampTime* time);
bool IsValidStamp(const DateTimeStamp* stamp);

// Sleeps the calling thread for the given milliseconds. Always 0.
int SleepMilliseconds(std::uint32_t milliseconds);

}  // namespace support
