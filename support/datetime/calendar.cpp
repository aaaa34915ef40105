#include "support/datetime/calendar.h"

#include <cstdint>
#include <limits>

#include "support/platform/platform.h"

namespace support {

namespace {

constexpr std::int64_t kSecondsPerDay = 24 * 3600;

bool IsLeapYear(std::int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int MonthLength(std::int64_t year, int month) {
  switch (month) {
    case 4:
    case 6:
    case 9:
    case 11:
      return 30;
    case 2:
      return IsLeapYear(year) ? 29 : 28;
    default:
      return 31;
  }
}

// Calendar fields held wider than in a stamp, so that stepping past their limits cannot wrap.
struct DateCursor {
  std::int64_t year;
  int month;
  int day;
};

DateCursor CursorOf(const StampDate* date) {
  return DateCursor{date->year, date->month, date->day};
}

void StoreCursor(const DateCursor& cursor, StampDate* date) {
  date->year = static_cast<std::uint16_t>(cursor.year);
  date->month = static_cast<std::uint8_t>(cursor.month);
  date->day = static_cast<std::uint8_t>(cursor.day);
}

// Any month from 12 up moves on to January: a stamp with an invalid month still reaches the
// following year instead of counting months for ever.
void NextMonth(DateCursor* cursor) {
  if (cursor->month >= 12) {
    cursor->month = 1;
    ++cursor->year;
  } else {
    ++cursor->month;
  }
}

void PreviousMonth(DateCursor* cursor) {
  if (cursor->month <= 1) {
    cursor->month = 12;
    --cursor->year;
  } else {
    --cursor->month;
  }
}

bool MonthBefore(const DateCursor& x, const DateCursor& y) {
  return x.year < y.year || (x.year == y.year && x.month < y.month);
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

void StepDayForward(StampDate* date) {
  DateCursor cursor = CursorOf(date);
  ++cursor.day;
  if (cursor.day > MonthLength(cursor.year, cursor.month)) {
    cursor.day = 1;
    NextMonth(&cursor);
  }
  StoreCursor(cursor, date);
}

void StepDayBack(StampDate* date) {
  DateCursor cursor = CursorOf(date);
  --cursor.day;
  if (cursor.day <= 0) {
    PreviousMonth(&cursor);
    cursor.day = MonthLength(cursor.year, cursor.month);
  }
  StoreCursor(cursor, date);
}

}  // namespace

int DaysInMonth(const StampDate* date) { return MonthLength(date->year, date->month); }

std::int32_t DaysBetween(const StampDate* a, const StampDate* b) {
  const bool aFirst = !DateBefore(b, a);
  const StampDate* earlier = aFirst ? a : b;
  const DateCursor later = CursorOf(aFirst ? b : a);
  DateCursor cursor = CursorOf(earlier);
  std::int64_t count = 0;
  // One step per month; "before" rather than "differs" so that invalid months end the walk too.
  while (MonthBefore(cursor, later)) {
    count += MonthLength(cursor.year, cursor.month) - cursor.day + 1;
    cursor.day = 1;
    NextMonth(&cursor);
  }
  count += later.day - cursor.day;
  return Saturated(aFirst ? count : -count);
}

std::int32_t SecondsBetween(const DateTimeStamp* a, const DateTimeStamp* b) {
  const std::int64_t days = DaysBetween(&a->date, &b->date);
  return Saturated(days * kSecondsPerDay + SecondOfDay(&b->time) - SecondOfDay(&a->time));
}

int AddDays(DateTimeStamp* stamp, std::int32_t days) {
  for (std::int32_t step = 0; step < days; ++step) StepDayForward(&stamp->date);
  for (std::int32_t step = 0; step > days; --step) StepDayBack(&stamp->date);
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
  return date->month >= 1 && date->month <= 12 && date->day >= 1 &&
         date->day <= DaysInMonth(date);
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
