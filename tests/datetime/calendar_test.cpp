// Calendar arithmetic: the stated cases as tables, and sweeps checked against the standard
// library's calendar.
#include "support/datetime/calendar.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/testing/datetime_testing.h"

namespace {

namespace chrono = std::chrono;
using datetime_testing::Fields;
using datetime_testing::MakeStamp;
using support::DateTimeStamp;
using support::StampDate;

constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin32 = std::numeric_limits<std::int32_t>::min();

StampDate MakeDate(int year, int month, int day) { return MakeStamp(year, month, day).date; }

// Needs a real calendar date: std::chrono::year reaches only to 32767, and an impossible month has
// no defined day count, so odd dates are checked against the walk further down instead.
chrono::sys_days DayOf(const StampDate& date) {
  return chrono::sys_days{chrono::year{date.year} / chrono::month{date.month} /
                          chrono::day{date.day}};
}

StampDate DateOf(chrono::sys_days day) {
  const chrono::year_month_day date{day};
  return MakeDate(static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()));
}

// Gives just the date text: a zero stamp with this date prints as "2007-02-01 00:00:00 r0", and
// the part before the first space is kept. Used to compare dates and to label failures.
std::string DateFields(const StampDate& date) {
  DateTimeStamp stamp{};
  stamp.date = date;
  const std::string fields = Fields(stamp);
  return fields.substr(0, fields.find(' '));
}

// ---- DaysInMonth -------------------------------------------------------------------------------

struct MonthCase {
  int year, month, days;
};

class DaysInMonthOf : public testing::TestWithParam<MonthCase> {};

// Century years are common years unless 400 divides them: 1900 and 2100 have 28 days in February,
// while 2000, 2400 and year 0 have 29. Months outside 1 to 12 (0, 13, 255) count as 31 days
// instead of failing.
TEST_P(DaysInMonthOf, FollowsTheGregorianRule) {
  const StampDate date = MakeDate(GetParam().year, GetParam().month, 1);
  EXPECT_EQ(support::DaysInMonth(&date), GetParam().days);
}

INSTANTIATE_TEST_SUITE_P(Months, DaysInMonthOf,
                         testing::Values(MonthCase{1900, 2, 28}, MonthCase{2000, 2, 29},
                                         MonthCase{2004, 2, 29}, MonthCase{2007, 2, 28},
                                         MonthCase{2100, 2, 28}, MonthCase{2400, 2, 29},
                                         MonthCase{0, 2, 29}, MonthCase{2007, 1, 31},
                                         MonthCase{2007, 4, 30}, MonthCase{2007, 6, 30},
                                         MonthCase{2007, 9, 30}, MonthCase{2007, 11, 30},
                                         MonthCase{2007, 12, 31}, MonthCase{2007, 0, 31},
                                         MonthCase{2007, 13, 31}, MonthCase{2007, 255, 31}));

// ---- DaysBetween and SecondsBetween ----------------------------------------------------------

struct BetweenCase {
  StampDate a, b;
  std::int32_t days;
};

class DaysBetweenDates : public testing::TestWithParam<BetweenCase> {};

TEST_P(DaysBetweenDates, IsSignedByDirection) {
  const BetweenCase& c = GetParam();
  EXPECT_EQ(support::DaysBetween(&c.a, &c.b), c.days);
  EXPECT_EQ(support::DaysBetween(&c.b, &c.a), -c.days);
}

INSTANTIATE_TEST_SUITE_P(
    Dates, DaysBetweenDates,
    testing::Values(BetweenCase{MakeDate(2007, 2, 28), MakeDate(2007, 3, 1), 1},
                    BetweenCase{MakeDate(2008, 2, 28), MakeDate(2008, 3, 1), 2},
                    BetweenCase{MakeDate(2007, 3, 1), MakeDate(2007, 2, 28), -1},
                    BetweenCase{MakeDate(2047, 12, 31), MakeDate(2048, 1, 1), 1},
                    BetweenCase{MakeDate(2007, 5, 17), MakeDate(2007, 5, 17), 0},
                    BetweenCase{MakeDate(1970, 1, 1), MakeDate(2038, 1, 19), 24855},
                    BetweenCase{MakeDate(1, 1, 1), MakeDate(9999, 12, 31), 3652058}));

TEST(DaysBetween, AgreesWithTheStandardCalendarAcrossFourHundredYears) {
  const StampDate origin = MakeDate(2005, 9, 19);
  const chrono::sys_days originDay = DayOf(origin);
  for (int offset = -80000; offset <= 80000; offset += 37) {
    const StampDate other = DateOf(originDay + chrono::days{offset});
    ASSERT_EQ(support::DaysBetween(&origin, &other), offset) << DateFields(other);
  }
}

TEST(DaysBetween, InvalidMonthsEndTheWalkInsteadOfLoopingForEver) {
  // The later date's month is never reached by a cursor that steps 1 to 12; the walk still ends.
  const StampDate may = MakeDate(2007, 5, 1);
  // Walking from 1 May adds 31+30+31+31+30+31+30+31 = 245 and arrives at 1 January 2008. That is
  // already past month 13 of 2007, and not before month 0 of 2008, so both targets stop there with
  // equal days and the same 245.
  const StampDate month13 = MakeDate(2007, 13, 1);
  const StampDate month0 = MakeDate(2008, 0, 1);
  const StampDate last = MakeDate(65535, 200, 1);
  EXPECT_EQ(support::DaysBetween(&may, &month13), 245);  // 1 May to the end of December
  EXPECT_EQ(support::DaysBetween(&month13, &may), -245);
  EXPECT_EQ(support::DaysBetween(&may, &month0), 245);
  // Only the sign is pinned here; an exact count between far, odd dates is compared with the walk
  // in the differential tests.
  EXPECT_GT(support::DaysBetween(&may, &last), 0);
}

struct SecondsCase {
  DateTimeStamp a, b;
  std::int32_t seconds;
};

class SecondsBetweenStamps : public testing::TestWithParam<SecondsCase> {};

// From 1970-01-01 to 2038-01-19 are 24855 days, or 2147472000 seconds, and 03:14:07 adds 11647,
// which makes exactly 2147483647. One second more no longer fits and stays at the maximum.
// Backwards that longer span is -2147483648, which still fits exactly; the 200-year row goes
// beyond and is held at the minimum.
TEST_P(SecondsBetweenStamps, IsSignedAndSaturatesBeyondThirtyTwoBits) {
  const SecondsCase& c = GetParam();
  EXPECT_EQ(support::SecondsBetween(&c.a, &c.b), c.seconds);
}

INSTANTIATE_TEST_SUITE_P(
    Stamps, SecondsBetweenStamps,
    testing::Values(SecondsCase{MakeStamp(2007, 5, 17, 23), MakeStamp(2007, 5, 18, 1), 7200},
                    SecondsCase{MakeStamp(2007, 5, 18, 1), MakeStamp(2007, 5, 17, 23), -7200},
                    SecondsCase{MakeStamp(2007, 12, 31, 23, 59, 59), MakeStamp(2008, 1, 1), 1},
                    SecondsCase{MakeStamp(2007, 5, 17, 12, 30, 15),
                                MakeStamp(2007, 5, 17, 12, 30, 15), 0},
                    SecondsCase{MakeStamp(1970, 1, 1), MakeStamp(2038, 1, 19, 3, 14, 7), kMax32},
                    SecondsCase{MakeStamp(1970, 1, 1), MakeStamp(2038, 1, 19, 3, 14, 8), kMax32},
                    SecondsCase{MakeStamp(2038, 1, 19, 3, 14, 8), MakeStamp(1970, 1, 1), kMin32},
                    SecondsCase{MakeStamp(1900, 1, 1), MakeStamp(2100, 1, 1), kMax32},
                    SecondsCase{MakeStamp(2100, 1, 1), MakeStamp(1900, 1, 1), kMin32}));

// ---- AddDays and AddSeconds --------------------------------------------------------------------

struct MoveCase {
  // Becomes part of the test's name, so it has to be unique within its instantiation and made of
  // letters, digits or underscores.
  const char* name;
  DateTimeStamp start;
  std::int32_t count;
  const char* expected;
};

class AddDaysTo : public testing::TestWithParam<MoveCase> {};

// Time fields pass through untouched even when the date rolls over. A start that does not exist is
// accepted: 31 April plus 1 exceeds the month's 30 days and becomes 1 May.
TEST_P(AddDaysTo, MovesTheDateHalfOnly) {
  DateTimeStamp stamp = GetParam().start;
  EXPECT_EQ(support::AddDays(&stamp, GetParam().count), 0);
  EXPECT_EQ(Fields(stamp), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Moves, AddDaysTo,
    testing::Values(
        MoveCase{"EndOfJanuary", MakeStamp(2007, 1, 31, 14, 7, 9), 1, "2007-02-01 14:07:09 r0"},
        MoveCase{"BackOverNewYear", MakeStamp(2008, 1, 1, 14, 7, 9), -1, "2007-12-31 14:07:09 r0"},
        MoveCase{"IntoLeapDay", MakeStamp(2008, 2, 28), 1, "2008-02-29 00:00:00 r0"},
        MoveCase{"BackIntoLeapDay", MakeStamp(2008, 3, 1), -1, "2008-02-29 00:00:00 r0"},
        MoveCase{"Zero", MakeStamp(2007, 1, 31, 1, 2, 3), 0, "2007-01-31 01:02:03 r0"},
        MoveCase{"OverAYear", MakeStamp(2007, 3, 5), 366, "2008-03-05 00:00:00 r0"},
        MoveCase{"FullThirtyTwoBitRangeBack", MakeStamp(2038, 1, 19), -24855,
                 "1970-01-01 00:00:00 r0"},
        MoveCase{"InvalidDayRepairsOnTheNextStep", MakeStamp(2007, 4, 31), 1,
                 "2007-05-01 00:00:00 r0"}),
    [](const testing::TestParamInfo<MoveCase>& info) { return std::string(info.param.name); });

TEST(AddDays, AgreesWithTheStandardCalendar) {
  // Starting on a leap day, the sweep spans about eight years each way, so it crosses other leap
  // days as well as plain ends of February.
  const StampDate origin = MakeDate(2000, 2, 29);
  for (int count = -3000; count <= 3000; count += 7) {
    DateTimeStamp stamp{};
    stamp.date = origin;
    support::AddDays(&stamp, count);
    ASSERT_EQ(DateFields(stamp.date), DateFields(DateOf(DayOf(origin) + chrono::days{count})))
        << count;
  }
}

class AddSecondsTo : public testing::TestWithParam<MoveCase> {};

// Whole days end up in the date, the rest in the time fields. Taking 3661 from 1 March 2007
// 00:00:00 removes an hour, a minute and a second: 23:00:00 on 28 February, then 22:59:00, then
// 22:58:59.
TEST_P(AddSecondsTo, CarriesIntoMinutesHoursAndDays) {
  DateTimeStamp stamp = GetParam().start;
  EXPECT_EQ(support::AddSeconds(&stamp, GetParam().count), 0);
  EXPECT_EQ(Fields(stamp), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Moves, AddSecondsTo,
    testing::Values(
        MoveCase{"IntoNewYear", MakeStamp(2007, 12, 31, 23, 59, 59), 1, "2008-01-01 00:00:00 r0"},
        MoveCase{"BackIntoLeapDay", MakeStamp(2008, 3, 1), -1, "2008-02-29 23:59:59 r0"},
        MoveCase{"ThreeDaysOneMinuteOneSecond", MakeStamp(2007, 3, 5, 14, 7, 9), 86400 * 3 + 61,
                 "2007-03-08 14:08:10 r0"},
        MoveCase{"ThreeDaysOneMinuteOneSecondBack", MakeStamp(2007, 3, 5, 14, 7, 9),
                 -(86400 * 3 + 61), "2007-03-02 14:06:08 r0"},
        MoveCase{"Zero", MakeStamp(2007, 3, 5, 14, 7, 9), 0, "2007-03-05 14:07:09 r0"},
        MoveCase{"BorrowsThroughEveryField", MakeStamp(2007, 3, 1, 0, 0, 0), -3661,
                 "2007-02-28 22:58:59 r0"},
        MoveCase{"CarriesThroughEveryField", MakeStamp(2007, 2, 28, 23, 59, 59), 3661,
                 "2007-03-01 01:01:00 r0"},
        MoveCase{"LargestCount", MakeStamp(1970, 1, 1), kMax32, "2038-01-19 03:14:07 r0"},
        // The magnitude of the smallest count does not fit 32 bits; it must not overflow.
        MoveCase{"SmallestCount", MakeStamp(2038, 1, 19, 3, 14, 8), kMin32,
                 "1970-01-01 00:00:00 r0"}),
    [](const testing::TestParamInfo<MoveCase>& info) { return std::string(info.param.name); });

// Uses SecondsBetween as the inverse of AddSeconds. Counts sit around a minute, an hour and a day,
// so a carry that is off by one shows up. Validity is checked too, since a field left at 60 could
// still give the right difference.
TEST(AddSeconds, MovesByExactlyTheCountSecondsBetweenReports) {
  const DateTimeStamp origin = MakeStamp(2007, 12, 31, 22, 58, 57);
  for (std::int32_t count :
       {1,  59,  60,  61,  3599,  3600,  3661,  86399,  86400,  86401,   1000000,
        -1, -59, -60, -61, -3599, -3600, -3661, -86399, -86400, -1000000}) {
    DateTimeStamp moved = origin;
    support::AddSeconds(&moved, count);
    EXPECT_TRUE(support::IsValidStamp(&moved)) << count << " " << Fields(moved);
    EXPECT_EQ(support::SecondsBetween(&origin, &moved), count) << Fields(moved);
  }
}

// ---- Weekday -----------------------------------------------------------------------------------

struct WeekdayCase {
  StampDate date;
  int weekday;  // 0 = Monday
};

class WeekdayOf : public testing::TestWithParam<WeekdayCase> {};

// 18 September 2005 is the day before the reference Monday and has to give 6, not -1.
TEST_P(WeekdayOf, CountsFromMonday) {
  EXPECT_EQ(support::Weekday(&GetParam().date), GetParam().weekday);
}

INSTANTIATE_TEST_SUITE_P(
    Dates, WeekdayOf,
    testing::Values(WeekdayCase{MakeDate(2005, 9, 19), 0}, WeekdayCase{MakeDate(2005, 9, 18), 6},
                    WeekdayCase{MakeDate(2007, 1, 1), 0}, WeekdayCase{MakeDate(2007, 7, 21), 5},
                    WeekdayCase{MakeDate(1970, 1, 1), 3}, WeekdayCase{MakeDate(1601, 1, 1), 0},
                    WeekdayCase{MakeDate(9999, 12, 31), 4}));

TEST(Weekday, AgreesWithTheStandardCalendarBeforeAndAfterTheReference) {
  // Steps of 13 share no factor with 7, so the sweep goes through every weekday on both sides of
  // the reference.
  for (int offset = -40000; offset <= 40000; offset += 13) {
    const chrono::sys_days day = DayOf(MakeDate(2005, 9, 19)) + chrono::days{offset};
    const StampDate date = DateOf(day);
    // The standard library numbers Monday 1 to Sunday 7, so subtracting 1 gives the 0 to 6 used
    // here.
    ASSERT_EQ(support::Weekday(&date), static_cast<int>(chrono::weekday{day}.iso_encoding()) - 1)
        << DateFields(date);
  }
}

// ---- Validity ----------------------------------------------------------------------------------

struct DateValidityCase {
  StampDate date;
  bool valid;
};

class IsValidDateOf : public testing::TestWithParam<DateValidityCase> {};

// A date with all fields zero counts as valid, and so does year 0 with a real month and day. Zero
// month and day alongside a nonzero year do not: 2007-00-00 is invalid. The day limit follows the
// month, so 29 February passes in 2008 and fails in 2007.
TEST_P(IsValidDateOf, ChecksMonthAndDayButNotTheYear) {
  EXPECT_EQ(support::IsValidDate(&GetParam().date), GetParam().valid)
      << DateFields(GetParam().date);
}

INSTANTIATE_TEST_SUITE_P(Dates, IsValidDateOf,
                         testing::Values(DateValidityCase{MakeDate(0, 0, 0), true},
                                         DateValidityCase{MakeDate(2008, 2, 29), true},
                                         DateValidityCase{MakeDate(2007, 2, 29), false},
                                         DateValidityCase{MakeDate(2007, 4, 31), false},
                                         DateValidityCase{MakeDate(2007, 13, 1), false},
                                         DateValidityCase{MakeDate(2007, 0, 1), false},
                                         DateValidityCase{MakeDate(2007, 1, 0), false},
                                         DateValidityCase{MakeDate(2007, 12, 31), true},
                                         DateValidityCase{MakeDate(0, 5, 17), true},
                                         DateValidityCase{MakeDate(2007, 0, 0), false},
                                         DateValidityCase{MakeDate(65535, 1, 1), true}));

struct TimeValidityCase {
  int hour, minute, second;
  bool valid;
};

class IsValidTimeOf : public testing::TestWithParam<TimeValidityCase> {};

TEST_P(IsValidTimeOf, ChecksEachField) {
  const TimeValidityCase& c = GetParam();
  const DateTimeStamp stamp = MakeStamp(2007, 5, 17, c.hour, c.minute, c.second);
  EXPECT_EQ(support::IsValidTime(&stamp.time), c.valid);
  EXPECT_EQ(support::IsValidStamp(&stamp), c.valid);
}

// Each bad row breaks one field at the first value past its limit, 24, 60 and 60; a leap second
// written as 60 is therefore refused.
INSTANTIATE_TEST_SUITE_P(Times, IsValidTimeOf,
                         testing::Values(TimeValidityCase{0, 0, 0, true},
                                         TimeValidityCase{23, 59, 59, true},
                                         TimeValidityCase{24, 0, 0, false},
                                         TimeValidityCase{12, 60, 0, false},
                                         TimeValidityCase{12, 0, 60, false}));

TEST(IsValidStamp, NeedsBothHalvesValid) {
  const DateTimeStamp zero{};
  const DateTimeStamp badDate = MakeStamp(2007, 2, 29, 12, 0, 0);
  EXPECT_TRUE(support::IsValidStamp(&zero));
  EXPECT_FALSE(support::IsValidStamp(&badDate));
}

// ---- SleepMilliseconds -------------------------------------------------------------------------

TEST(SleepMilliseconds, ReturnsZeroAfterSleepingAtLeastTheCount) {
  for (std::uint32_t milliseconds : {0u, 1u, 20u}) {
    const auto start = chrono::steady_clock::now();
    EXPECT_EQ(support::SleepMilliseconds(milliseconds), 0);
    // A lower bound only: sleeping never ends early.
    EXPECT_GE(chrono::steady_clock::now() - start, chrono::milliseconds{milliseconds});
  }
}

// ---- Differential: constant-time arithmetic against the one-step walk ---------------------------

// The calendar as it was first defined, one day or one month per step, for every stamp (month 0
// and from 13 up, day 0 and beyond the month's end, both ends of the 16-bit year). Slow, and
// simple enough to trust; the library's constant-time arithmetic must give the same results.
namespace walk {

// Wider and signed, unlike the stored fields, so a step can briefly hold year -1, year 65536 or
// day 0 before Stored narrows it.
struct Cursor {
  std::int64_t year;
  int month;
  int day;
};

bool IsLeap(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Any month outside 1 to 12 falls through to 31, which is the length the library's DaysInMonth is
// tested for too.
int MonthLength(std::int64_t year, int month) {
  if (month == 4 || month == 6 || month == 9 || month == 11) return 30;
  if (month == 2) return IsLeap(year) ? 29 : 28;
  return 31;
}

// Any month from 12 up goes to January of the next year, so from month 200 a single step reaches a
// real month.
void NextMonth(Cursor* c) {
  if (c->month >= 12) {
    c->month = 1;
    ++c->year;
  } else {
    ++c->month;
  }
}

// Not the mirror of NextMonth for odd months: 0 and 1 both go to December of the year before,
// while month 200 goes to 199 and counts down one by one.
void PreviousMonth(Cursor* c) {
  if (c->month <= 1) {
    c->month = 12;
    --c->year;
  } else {
    --c->month;
  }
}

Cursor CursorOf(const StampDate& date) { return Cursor{date.year, date.month, date.day}; }

// The casts wrap: year 65536 is stored as 0 and year -1 as 65535. The wrap across the ends of the
// year range comes from here.
StampDate Stored(const Cursor& c) {
  return StampDate{static_cast<std::uint16_t>(c.year), static_cast<std::uint8_t>(c.month),
                   static_cast<std::uint8_t>(c.day)};
}

// Stores the date after each single day, so wrapping and odd fields act on every following step.
// Going forward, any day past the month's length jumps to the 1st of the next month, as day 255
// does after one step. Day 0 simply becomes day 1.
StampDate AddDays(StampDate date, std::int64_t days) {
  for (; days > 0; --days) {
    Cursor c = CursorOf(date);
    if (++c.day > MonthLength(c.year, c.month)) {
      c.day = 1;
      NextMonth(&c);
    }
    date = Stored(c);
  }
  // Backward, a day too large is not repaired at once: 255 becomes 254 and is counted down. From
  // day 1 or 0 the step goes to the last day of the previous month, so the month has to change
  // before its length is looked up: 1 March 2008 gives 29 February.
  for (; days < 0; ++days) {
    Cursor c = CursorOf(date);
    if (--c.day <= 0) {
      PreviousMonth(&c);
      c.day = MonthLength(c.year, c.month);
    }
    date = Stored(c);
  }
  return date;
}

// Ignores the day, because the walk moves by whole months and settles the days at the end.
bool Before(const Cursor& x, const Cursor& y) {
  return x.year < y.year || (x.year == y.year && x.month < y.month);
}

std::int64_t DaysBetween(const StampDate& a, const StampDate& b) {
  const auto key = [](const StampDate& d) {
    // Month and day each fit in 8 bits, so this packs them without overlap and orders by year,
    // then month, then day. The largest key is 4294967295, beyond a signed 32-bit integer, hence
    // the 64-bit year.
    return (std::int64_t{d.year} * 256 + d.month) * 256 + d.day;
  };
  const bool aFirst = key(a) <= key(b);
  Cursor cursor = CursorOf(aFirst ? a : b);
  const Cursor later = CursorOf(aFirst ? b : a);
  std::int64_t count = 0;
  while (Before(cursor, later)) {
    // Days from the cursor to the 1st of the next month: from 28 February 2008 it is 29 - 28 + 1 =
    // 2. An oversized day makes this negative, day 255 in January giving -223, and that is kept as
    // part of the count.
    count += MonthLength(cursor.year, cursor.month) - cursor.day + 1;
    cursor.day = 1;
    NextMonth(&cursor);
  }
  // Both are now in the same month, or the cursor has passed an odd one such as month 13, and the
  // day fields alone decide the rest.
  count += later.day - cursor.day;
  return aFirst ? count : -count;
}

}  // namespace walk

// Years at both ends of the 16-bit range, around the reference Monday and the leap-year rules;
// months and days including the odd values stamps may hold.
std::vector<StampDate> OddAndPlainDates() {
  // 19 years, 10 months and 9 days combine to 1710 dates, many of which exist in no calendar, such
  // as 2005-00-32.
  std::vector<StampDate> dates;
  for (int year : {0, 1, 2, 399, 400, 401, 1899, 1900, 1999, 2000, 2004, 2005, 2006, 2100, 32767,
                   32768, 65533, 65534, 65535}) {
    for (int month : {0, 1, 2, 3, 11, 12, 13, 14, 200, 255}) {
      for (int day : {0, 1, 15, 28, 29, 30, 31, 32, 255})
        dates.push_back(MakeDate(year, month, day));
    }
  }
  return dates;
}

TEST(DaysBetweenDifferential, MatchesTheMonthWalkForOddAndPlainDates) {
  const std::vector<StampDate> dates = OddAndPlainDates();
  // The walk takes a step per month, so it is asked about dates at most two years apart.
  for (const StampDate& a : dates) {
    for (const StampDate& b : dates) {
      if (a.year > b.year + 2 || b.year > a.year + 2) continue;
      ASSERT_EQ(support::DaysBetween(&a, &b), walk::DaysBetween(a, b))
          << DateFields(a) << " to " << DateFields(b);
    }
  }
  // One pair over the full range, about 786000 month steps each way, covers the longest distance,
  // which the loop above leaves out.
  const StampDate first = MakeDate(0, 0, 0);
  const StampDate last = MakeDate(65535, 255, 255);
  EXPECT_EQ(support::DaysBetween(&first, &last), walk::DaysBetween(first, last));
  EXPECT_EQ(support::DaysBetween(&last, &first), walk::DaysBetween(last, first));
}

TEST(WeekdayDifferential, MatchesTheMonthWalkFromTheReferenceMonday) {
  const StampDate reference = MakeDate(2005, 9, 19);
  for (const StampDate& date : OddAndPlainDates()) {
    if (date.year > 2100) continue;  // the walk would take long
    // The remainder keeps the sign of the dividend, so the day before the reference gives -1;
    // adding 7 and reducing again makes it 6, Sunday, while 0 to 6 stay as they are.
    ASSERT_EQ(support::Weekday(&date), ((walk::DaysBetween(reference, date) % 7) + 7) % 7)
        << DateFields(date);
  }
}

TEST(AddDaysDifferential, MatchesTheDayWalkForOddAndPlainDates) {
  for (const StampDate& start : OddAndPlainDates()) {
    for (std::int32_t days :
         {1, 2, 17, 31, 32, 59, 366, 1000, -1, -2, -17, -31, -32, -59, -366, -1000}) {
      DateTimeStamp stamp{};
      stamp.date = start;
      support::AddDays(&stamp, days);
      ASSERT_EQ(DateFields(stamp.date), DateFields(walk::AddDays(start, days)))
          << DateFields(start) << " + " << days;
    }
  }
}

TEST(AddDaysDifferential, MatchesTheDayWalkAcrossTheYearWrap) {
  // The year after 65535 is 0 (a leap year) and the one before 0 is 65535.
  for (const StampDate& start : {MakeDate(65535, 12, 31), MakeDate(65534, 2, 28), MakeDate(0, 1, 1),
                                 MakeDate(0, 3, 1), MakeDate(65535, 13, 3)}) {
    // 800 days are a little over two years, enough for each start to cross the wrap in one
    // direction. The steps include 3, so 31 December 65535 goes to 3 January of year 0.
    for (std::int32_t days = -800; days <= 800; days += 11) {
      DateTimeStamp stamp{};
      stamp.date = start;
      support::AddDays(&stamp, days);
      ASSERT_EQ(DateFields(stamp.date), DateFields(walk::AddDays(start, days)))
          << DateFields(start) << " + " << days;
    }
  }
}

// Counts the walk needs seconds for; the results were taken from it.
INSTANTIATE_TEST_SUITE_P(
    WholeRange, AddDaysTo,
    testing::Values(
        MoveCase{"LargestCount", MakeStamp(2007, 3, 5, 1, 2, 3), kMax32, "48913-10-25 01:02:03 r0"},
        MoveCase{"SmallestCount", MakeStamp(2007, 3, 5), kMin32, "20636-07-12 00:00:00 r0"},
        MoveCase{"LargestFromTheFirstDay", MakeStamp(1, 1, 1), kMax32, "46907-08-24 00:00:00 r0"},
        MoveCase{"SmallestFromTheLastDay", MakeStamp(65535, 12, 31), kMin32,
                 "18629-05-09 00:00:00 r0"},
        MoveCase{"LargestFromMonth13", MakeStamp(2007, 13, 5), kMax32, "48914-07-27 00:00:00 r0"},
        MoveCase{"SmallestFromMonth0Day0", MakeStamp(2007, 0, 0), kMin32,
                 "20636-05-10 00:00:00 r0"},
        MoveCase{"BackFromMonth200", MakeStamp(2007, 200, 15), -1000000, "64822-01-01 00:00:00 r0"},
        MoveCase{"FromLeapDayOfYear0", MakeStamp(0, 2, 29), 123456789, "10333-05-18 00:00:00 r0"},
        MoveCase{"BackFromTheLargestFields", MakeStamp(65535, 255, 255), -987654321,
                 "48427-06-30 00:00:00 r0"},
        MoveCase{"FromThirtiethOfFebruary", MakeStamp(2024, 2, 30), 2000000000,
                 "38350-04-15 00:00:00 r0"}),
    [](const testing::TestParamInfo<MoveCase>& info) { return std::string(info.param.name); });

}  // namespace
