#include "support/datetime/calendar.h"

#include <chrono>
#include <cstdint>
#include <limits>

#include "support/platform/platform.h"

namespace support {

namespace {

namespace chrono = std::chrono;

constexpr std::int64_t kSecondsPerDay = 24 * 3600;

bool IsLeapYear(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int MonthLength(std::int64_t year, int month) {
  switch (month) {
    case 4:
    case 6:
    case 9:
    case 11: return 30;
    case 2: return IsLeapYear(year) ? 29 : 28;
    default: return 31;
  }
}

// Day numbers come from the standard calendar in constant time. Its years reach only +-32767, but
// the Gregorian calendar repeats every 400 years (146097 days), so every year is taken as the
// year of the same place in the 400 years from 2000, plus whole cycles.
constexpr std::int64_t kYearsPerCycle = 400;
constexpr std::int64_t kDaysPerCycle = 146097;
constexpr int kCycleBaseYear = 2000;
constexpr chrono::sys_days kCycleBase{chrono::year{kCycleBaseYear} / chrono::January / 1};

std::int64_t FloorDivide(std::int64_t value, std::int64_t divisor) {
  const std::int64_t quotient = value / divisor;
  return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

// The day number of the first day of a month 1 to 12 of any year; 1 January 2000 is day 0.
std::int64_t FirstDayOf(std::int64_t year, int month) {
  const std::int64_t cycles = FloorDivide(year, kYearsPerCycle);
  const int yearInCycle = static_cast<int>(year - cycles * kYearsPerCycle);
  const chrono::sys_days first{chrono::year{kCycleBaseYear + yearInCycle} /
                               chrono::month{static_cast<unsigned>(month)} / 1};
  return cycles * kDaysPerCycle + (first - kCycleBase).count();
}

// A calendar date with the month 1 to 12, the year held wide.
struct CalendarDate {
  std::int64_t year;
  int month;
  int day;
};

CalendarDate DateOfDay(std::int64_t dayNumber) {
  const std::int64_t cycles = FloorDivide(dayNumber, kDaysPerCycle);
  const chrono::year_month_day date{kCycleBase + chrono::days{dayNumber - cycles * kDaysPerCycle}};
  return CalendarDate{cycles * kYearsPerCycle + static_cast<int>(date.year()) - kCycleBaseYear,
                      static_cast<int>(static_cast<unsigned>(date.month())),
                      static_cast<int>(static_cast<unsigned>(date.day()))};
}

// A stamp's year is 16 bits and wraps: the day after 31 December 65535 is 1 January 0, and the
// calendar goes on with year 0's leap years. Day numbers are kept within those 65536 years.
std::int64_t WithinStampYears(std::int64_t dayNumber) {
  const std::int64_t first = FirstDayOf(0, 1);
  const std::int64_t length = FirstDayOf(65536, 1) - first;
  const std::int64_t offset = (dayNumber - first) % length;
  return first + (offset < 0 ? offset + length : offset);
}

void StoreDate(const CalendarDate& date, StampDate* stamp) {
  stamp->year = static_cast<std::uint16_t>(date.year);
  stamp->month = static_cast<std::uint8_t>(date.month);
  stamp->day = static_cast<std::uint8_t>(date.day);
}

void StoreDayNumber(std::int64_t dayNumber, StampDate* stamp) {
  StoreDate(DateOfDay(WithinStampYears(dayNumber)), stamp);
}

// A month outside 1 to 12 counts 31 days and is followed by January: month 0 of year y by
// January of y, every month from 13 up by January of y + 1. So as the later date of a distance
// month 0 reads like January and months from 13 like January of the next year; as the earlier
// date month 0 reads like December of the year before and months from 13 like December. The
// day is linear in both: day 0 and days beyond the month's end count on from its first day.
std::int64_t DayNumberAsLater(const StampDate* date) {
  std::int64_t year = date->year;
  int month = date->month;
  if (month == 0) month = 1;
  if (month > 12) month = 1, ++year;
  return FirstDayOf(year, month) + date->day - 1;
}

std::int64_t DayNumberAsEarlier(const StampDate* date) {
  std::int64_t year = date->year;
  int month = date->month;
  if (month == 0) month = 12, --year;
  if (month > 12) month = 12;
  return FirstDayOf(year, month) + date->day - 1;
}

bool SameMonth(const StampDate* x, const StampDate* y) {
  return x->year == y->year && x->month == y->month;
}

bool DateBefore(const StampDate* x, const StampDate* y) {
  if (x->year != y->year) return x->year < y->year;
  if (x->month != y->month) return x->month < y->month;
  return x->day < y->day;
}

std::int64_t SecondOfDay(const StampTime* time) {
  return (time->hour * 60 + time->minute) * 60 + time->second;
}

std::int32_t Saturated(std::int64_t value) {
  if (value > std::numeric_limits<std::int32_t>::max()) {
    return std::numeric_limits<std::int32_t>::max();
  }
  if (value < std::numeric_limits<std::int32_t>::min()) {
    return std::numeric_limits<std::int32_t>::min();
  }
  return static_cast<std::int32_t>(value);
}

// Forward, a date stays in its month up to the month's last day and then goes to the first day
// of the following month; any day at or beyond the last goes there on the first step. From that
// first day on the date is a calendar date.
void MoveForward(StampDate* date, std::int64_t days) {
  const int length = MonthLength(date->year, date->month);
  const std::int64_t daysInMonth = date->day < length ? length - date->day : 0;
  if (days <= daysInMonth) {
    date->day = static_cast<std::uint8_t>(date->day + days);
    return;
  }
  std::int64_t year = date->year;
  int month = date->month + 1;
  if (date->month >= 12) month = 1, ++year;
  StoreDayNumber(FirstDayOf(year, month) + (days - daysInMonth - 1), date);
}

// Back, a date counts its day down to 1 and then goes to the last day of the month before; day 0
// goes there on the first step. A month from 13 up is followed back by the month one lower, each
// of 31 days, down to December of the same year; from January and below it goes to December of
// the year before.
void MoveBack(StampDate* date, std::int64_t days) {
  if (days < date->day) {
    date->day = static_cast<std::uint8_t>(date->day - days);
    return;
  }
  std::int64_t left = days - (date->day > 0 ? date->day : 1);
  std::int64_t year = date->year;
  int month = date->month - 1;
  if (date->month <= 1) month = 12, --year;
  if (month > 12) {
    const std::int64_t oddDays = std::int64_t{31} * (month - 12);
    if (left < oddDays) {
      StoreDate(
          CalendarDate{year, month - static_cast<int>(left / 31), 31 - static_cast<int>(left % 31)},
          date);
      return;
    }
    left -= oddDays;
    month = 12;
  }
  StoreDayNumber(FirstDayOf(year, month) + MonthLength(year, month) - 1 - left, date);
}

}  // namespace

int DaysInMonth(const StampDate* date) { return MonthLength(date->year, date->month); }

std::int32_t DaysBetween(const StampDate* a, const StampDate* b) {
  if (SameMonth(a, b)) return b->day - a->day;
  const bool aFirst = !DateBefore(b, a);
  const StampDate* earlier = aFirst ? a : b;
  const StampDate* later = aFirst ? b : a;
  const std::int64_t count = DayNumberAsLater(later) - DayNumberAsEarlier(earlier);
  return Saturated(aFirst ? count : -count);
}

std::int32_t SecondsBetween(const DateTimeStamp* a, const DateTimeStamp* b) {
  const std::int64_t days = DaysBetween(&a->date, &b->date);
  return Saturated(days * kSecondsPerDay + SecondOfDay(&b->time) - SecondOfDay(&a->time));
}

int AddDays(DateTimeStamp* stamp, std::int32_t days) {
  if (days > 0) MoveForward(&stamp->date, days);
  // Widened first: the magnitude of INT32_MIN does not fit 32 bits.
  if (days < 0) MoveBack(&stamp->date, -static_cast<std::int64_t>(days));
  return 0;
}

int AddSeconds(DateTimeStamp* stamp, std::int32_t seconds) {
  if (seconds == 0) return 0;
  // Widened first: the magnitude of INT32_MIN does not fit 32 bits.
  const std::int64_t magnitude = seconds < 0 ? -static_cast<std::int64_t>(seconds) : seconds;
  std::int64_t days = magnitude / kSecondsPerDay;
  std::int64_t hours = magnitude % kSecondsPerDay / 3600;
  std::int64_t minutes = magnitude % 3600 / 60;
  const std::int64_t rest = magnitude % 60;
  std::int64_t second = stamp->time.second;
  std::int64_t minute = stamp->time.minute;
  std::int64_t hour = stamp->time.hour;
  if (seconds > 0) {
    second += rest;
    while (second > 59) second -= 60, ++minute;
    minute += minutes;
    while (minute > 59) minute -= 60, ++hour;
    hour += hours;
    while (hour > 23) hour -= 24, ++days;
  } else {
    second -= rest;
    if (second < 0) second += 60, ++minutes;
    minute -= minutes;
    if (minute < 0) minute += 60, ++hours;
    hour -= hours;
    if (hour < 0) hour += 24, ++days;
    days = -days;
  }
  stamp->time.second = static_cast<std::uint8_t>(second);
  stamp->time.minute = static_cast<std::uint8_t>(minute);
  stamp->time.hour = static_cast<std::uint8_t>(hour);
  if (days != 0) AddDays(stamp, static_cast<std::int32_t>(days));
  return 0;
}

int Weekday(const StampDate* date) {
  const StampDate reference{2005, 9, 19};  // a Monday
  const int remainder = DaysBetween(&reference, date) % 7;
  return remainder < 0 ? remainder + 7 : remainder;
}

bool IsValidDate(const StampDate* date) {
  if (date->year == 0 && date->month == 0 && date->day == 0) return true;
  return date->month >= 1 && date->month <= 12 && date->day >= 1 && date->day <= DaysInMonth(date);
}

bool IsValidTime(const StampTime* time) {
  return time->hour <= 23 && time->minute <= 59 && time->second <= 59;
}

bool IsValidStamp(const DateTimeStamp* stamp) {
  return IsValidDate(&stamp->date) && IsValidTime(&stamp->time);
}

int SleepMilliseconds(std::uint32_t milliseconds) {
  platform::Sleep(milliseconds);
  return 0;
}

}  // namespace support
