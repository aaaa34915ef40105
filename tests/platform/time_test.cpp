// FILETIME and SYSTEMTIME with the Windows rules, local file times to UTC, local breakdowns of
// instants and back in zones chosen through the time-zone test seam, and Sleep.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

#include "support/platform/platform.h"
#include "support/platform/test_hooks.h"
#include "tests/testing/datetime_testing.h"
#include "tests/testing/wine.h"

// Wine checks the fields of a SYSTEMTIME less strictly than Windows.
constexpr char kWineTakesInvalidDates[] =
    "SystemTimeToFileTime accepts days past the end of the month and years after 30827";

namespace {

namespace chrono = std::chrono;
using datetime_testing::FileTimeOf;
using datetime_testing::MakeSystemTime;
using datetime_testing::Ticks;
using support::FILETIME;
using support::SYSTEMTIME;

// A FILETIME counts steps of 100 nanoseconds, so one second is 10,000,000 ticks and one
// millisecond 10,000.
constexpr std::uint64_t kTicksPerSecond = 10'000'000;
constexpr std::uint64_t kTicksPerHour = 3600 * kTicksPerSecond;
// Destinations are filled with this before calls that should fail. Reading it back unchanged shows
// that the failed call wrote nothing, which a zeroed destination could not show for a result of
// zero.
constexpr std::uint64_t kSentinel = 0x0123456789ABCDEF;

std::string Fields(const SYSTEMTIME& time) { return datetime_testing::Fields(time); }

// ---- Both directions for values known from Windows -------------------------------------------

struct KnownCase {
  // Ticks since the start of 1601 in UTC, the origin of FILETIME.
  std::uint64_t ticks;
  const char* reading;  // with the day of the week, 0 = Sunday
};

// Each row goes through both conversions, so a row may hold ticks below the millisecond: the way
// back is compared with the rounded-down value, not with the original.
class KnownFileTimes : public testing::TestWithParam<KnownCase> {};

TEST_P(KnownFileTimes, ConvertBothWays) {
  const KnownCase& c = GetParam();
  const FILETIME fileTime = FileTimeOf(c.ticks);
  // The start value is a date that no row expects, so a call that reports success without filling
  // the record fails the comparison below.
  SYSTEMTIME time = MakeSystemTime(1, 1, 1);
  ASSERT_TRUE(support::platform::FileTimeToSystemTime(&fileTime, &time));
  EXPECT_EQ(Fields(time), c.reading);

  // The day of the week is not read on the way back.
  time.wDayOfWeek = 6;
  // Saturday is wrong for all the rows, so a conversion that let the weekday take part would miss
  // the expected ticks or refuse the record.
  FILETIME back = FileTimeOf(kSentinel);
  ASSERT_TRUE(support::platform::SystemTimeToFileTime(&time, &back));
  // For example 125963423989999999 leaves a remainder of 9,999 and comes back as
  // 125963423989990000, the ticks of the row before it. The remainder is cut off, not rounded to
  // the nearest millisecond.
  EXPECT_EQ(Ticks(back), c.ticks - c.ticks % 10'000);  // below milliseconds nothing survives
}

// The rows include the origin itself, the start of 1970, a leap day in a century year divisible by
// 400, and 1 March 1900, where a wrongly assumed 29 February would shift the date by a day.
INSTANTIATE_TEST_SUITE_P(
    Values, KnownFileTimes,
    testing::Values(KnownCase{0, "1601-01-01 00:00:00.000 wd1"},
                    KnownCase{116444736000000000, "1970-01-01 00:00:00.000 wd4"},
                    KnownCase{125963423989990000, "2000-02-29 23:59:58.999 wd2"},
                    KnownCase{125963423989999999, "2000-02-29 23:59:58.999 wd2"},
                    KnownCase{128175772290000000, "2007-03-05 14:07:09.000 wd1"},
                    KnownCase{94405824000000000, "1900-03-01 00:00:00.000 wd4"},
                    KnownCase{2650467743999990000, "9999-12-31 23:59:59.999 wd5"}));

// The two directions have different limits: ticks are readable up to the largest signed 64-bit
// value, which falls in 30828, while a SYSTEMTIME is accepted up to the year 30827.
TEST(FileTimeToSystemTime, TheLargestFileTimeReadsInAYearThatCannotBeWrittenBack) {
  const FILETIME largest = FileTimeOf(0x7FFFFFFFFFFFFFFF);
  SYSTEMTIME time{};
  ASSERT_TRUE(support::platform::FileTimeToSystemTime(&largest, &time));
  EXPECT_EQ(Fields(time), "30828-09-14 02:48:05.477 wd4");
  FILETIME back = FileTimeOf(kSentinel);
  // The skip stands after the reading has been checked, so under Wine the first half of the test
  // still counts.
  SKIP_UNDER_WINE(kWineTakesInvalidDates);
  EXPECT_FALSE(support::platform::SystemTimeToFileTime(&time, &back));
  EXPECT_EQ(Ticks(back), kSentinel);
}

TEST(FileTimeToSystemTime, TheTopBitMakesItFailAndLeavesTheDestination) {
  // The smallest and the largest value with the top bit set. Taken as signed numbers both are
  // negative, so a signed conversion without a range check would give dates before 1601.
  for (std::uint64_t ticks : {0x8000000000000000u, 0xFFFFFFFFFFFFFFFFu}) {
    const FILETIME fileTime = FileTimeOf(ticks);
    // A complete, plausible date instead of zeros: if the failing call cleared or partly filled
    // the record, the comparison of all the fields would show it.
    SYSTEMTIME time = MakeSystemTime(2007, 3, 5, 14, 7, 9, 1, 1);
    EXPECT_FALSE(support::platform::FileTimeToSystemTime(&fileTime, &time));
    EXPECT_EQ(Fields(time), "2007-03-05 14:07:09.001 wd1");
  }
}

// The C++ calendar types serve as an independent reference, so a mistake in the leap-year
// arithmetic cannot hide by being made in both directions.
TEST(FileTimeToSystemTime, AgreesWithTheStandardCalendarDayByDay) {
  const chrono::sys_days epoch{chrono::year{1601} / 1 / 1};
  // Steps of 997 days keep the loop to about 3,000 samples, reaching the year 9814. As 997 leaves
  // 3 when divided by 7, successive samples also move through all the weekdays.
  for (std::int64_t day = 0; day < 3'000'000; day += 997) {
    const chrono::sys_days date = epoch + chrono::days{day};
    const chrono::year_month_day expected{date};
    // Thirteen hours are added to midnight, so the split between whole days and the time of day is
    // tested as well: the date must not move and the hour must read 13.
    const FILETIME fileTime =
        FileTimeOf(static_cast<std::uint64_t>(day) * 24 * kTicksPerHour + 13 * kTicksPerHour);
    SYSTEMTIME time{};
    ASSERT_TRUE(support::platform::FileTimeToSystemTime(&fileTime, &time));
    ASSERT_EQ(time.wYear, static_cast<int>(expected.year()));
    ASSERT_EQ(time.wMonth, static_cast<unsigned>(expected.month()));
    ASSERT_EQ(time.wDay, static_cast<unsigned>(expected.day()));
    // Both sides number the weekdays from Sunday as 0, so they compare without conversion.
    ASSERT_EQ(time.wDayOfWeek, chrono::weekday{date}.c_encoding());
    ASSERT_EQ(time.wHour, 13);
  }
}

// ---- SystemTimeToFileTime refuses what Windows refuses ------------------------------------------

struct InvalidCase {
  // Becomes the last part of the test's name through the lambda below, so it must be unique in the
  // list and made of letters and digits.
  const char* name;
  SYSTEMTIME time;
};

// The rows go wrong in one field each, with the rest in range, so a refusal can be traced to the
// check for that field.
class InvalidSystemTimes : public testing::TestWithParam<InvalidCase> {};

TEST_P(InvalidSystemTimes, FailAndLeaveTheDestination) {
  const SYSTEMTIME& time = GetParam().time;
  // Under Wine this leaves out the year 30828 and the two rows for 29 February. The other rows,
  // April 31 and Day32 among them, still have to be refused there.
  if (time.wYear > 30827 || (time.wMonth == 2 && time.wDay == 29)) {
    SKIP_UNDER_WINE(kWineTakesInvalidDates);
  }
  FILETIME fileTime = FileTimeOf(kSentinel);
  EXPECT_FALSE(support::platform::SystemTimeToFileTime(&GetParam().time, &fileTime));
  EXPECT_EQ(Ticks(fileTime), kSentinel);
}

// Most rows lie just past a limit: hour 24, minute 60, or the last millisecond of 1600, one step
// before the first valid instant. February has two rows because 2007 is no leap year by the rule
// of four, while 1900 is excluded by the rule for centuries.
INSTANTIATE_TEST_SUITE_P(
    Fields, InvalidSystemTimes,
    testing::Values(InvalidCase{"Year1600", MakeSystemTime(1600, 12, 31, 23, 59, 59, 999)},
                    InvalidCase{"Year30828", MakeSystemTime(30828, 1, 1)},
                    InvalidCase{"YearZero", MakeSystemTime(0, 1, 1)},
                    InvalidCase{"MonthZero", MakeSystemTime(2007, 0, 1)},
                    InvalidCase{"Month13", MakeSystemTime(2007, 13, 1)},
                    // 257 would read as 1 if the month were kept in eight bits.
                    InvalidCase{"Month257", MakeSystemTime(2007, 257, 1)},
                    InvalidCase{"DayZero", MakeSystemTime(2007, 1, 0)},
                    InvalidCase{"Day32", MakeSystemTime(2007, 1, 32)},
                    InvalidCase{"Day257", MakeSystemTime(2007, 1, 257)},
                    InvalidCase{"April31", MakeSystemTime(2007, 4, 31)},
                    InvalidCase{"February29In2007", MakeSystemTime(2007, 2, 29)},
                    InvalidCase{"February29In1900", MakeSystemTime(1900, 2, 29)},
                    InvalidCase{"Hour24", MakeSystemTime(2007, 1, 1, 24)},
                    InvalidCase{"Minute60", MakeSystemTime(2007, 1, 1, 0, 60)},
                    InvalidCase{"Second60", MakeSystemTime(2007, 1, 1, 0, 0, 60)},
                    InvalidCase{"Millisecond1000", MakeSystemTime(2007, 1, 1, 0, 0, 0, 1000)}),
    [](const testing::TestParamInfo<InvalidCase>& info) { return std::string(info.param.name); });

// The first and last instants of the range are tried together with leap days in 2000 and 2400,
// century years that keep 29 February because 400 divides them.
TEST(SystemTimeToFileTime, AcceptsTheWholeWindowsRange) {
  for (const SYSTEMTIME& time :
       {MakeSystemTime(1601, 1, 1), MakeSystemTime(2000, 2, 29), MakeSystemTime(2400, 2, 29),
        MakeSystemTime(30827, 12, 31, 23, 59, 59, 999)}) {
    FILETIME fileTime{};
    ASSERT_TRUE(support::platform::SystemTimeToFileTime(&time, &fileTime)) << Fields(time);
    SYSTEMTIME back{};
    ASSERT_TRUE(support::platform::FileTimeToSystemTime(&fileTime, &back));
    // The inputs name no weekday, but the conversion works one out. Copying the input's value over
    // it leaves the comparison to the date and time fields.
    back.wDayOfWeek = time.wDayOfWeek;
    EXPECT_EQ(Fields(back), Fields(time));
  }
}

// ---- LocalFileTimeToFileTime -------------------------------------------------------------------

struct LocalCase {
  const char* zone;
  SYSTEMTIME wallClock;
  // Positive east of Greenwich: 3600 for Berlin in winter, -18000 for New York in winter.
  std::int64_t offsetSeconds;  // local minus UTC at that instant
};

class LocalToUtc : public testing::TestWithParam<LocalCase> {};

TEST_P(LocalToUtc, SubtractsTheOffsetInForceAtThatInstant) {
  const LocalCase& c = GetParam();
  USE_ZONE(c.zone);
  FILETIME local{};
  // SystemTimeToFileTime knows no zone, so this packs the wall-clock reading into ticks as it
  // stands. The zone enters with LocalFileTimeToFileTime below.
  ASSERT_TRUE(support::platform::SystemTimeToFileTime(&c.wallClock, &local));
  // Sub-second ticks below the millisecond survive too.
  local = FileTimeOf(Ticks(local) + 4567);
  // The exact tick difference is compared below. Had the extra 4,567 ticks been cut off, the
  // difference would be too large by that amount.
  FILETIME utc = FileTimeOf(kSentinel);
  ASSERT_TRUE(support::platform::LocalFileTimeToFileTime(&local, &utc));
  // West of Greenwich UTC is the larger value and the unsigned subtraction wraps. The cast to a
  // signed type turns it back into the negative offset, such as -180,000,000,000 ticks for five
  // hours.
  EXPECT_EQ(static_cast<std::int64_t>(Ticks(local) - Ticks(utc)),
            c.offsetSeconds * static_cast<std::int64_t>(kTicksPerSecond));
}

// The Berlin rows of 25 March enclose the change to summer time: 01:59:59 still has one hour,
// 03:00:00 has two, and the readings between do not exist. The row for 2050 needs the yearly rule
// to be carried forward. St John's and Kolkata have offsets that are not whole hours.
INSTANTIATE_TEST_SUITE_P(
    Zones, LocalToUtc,
    testing::Values(LocalCase{"Europe/Berlin", MakeSystemTime(2007, 1, 15, 12, 0, 0, 123), 3600},
                    LocalCase{"Europe/Berlin", MakeSystemTime(2007, 7, 15, 12, 0, 0, 123), 7200},
                    LocalCase{"Europe/Berlin", MakeSystemTime(2007, 3, 25, 1, 59, 59), 3600},
                    LocalCase{"Europe/Berlin", MakeSystemTime(2007, 3, 25, 3, 0, 0), 7200},
                    LocalCase{"Europe/Berlin", MakeSystemTime(2007, 10, 28, 3, 0, 0), 3600},
                    LocalCase{"Europe/Berlin", MakeSystemTime(2050, 7, 1), 7200},
                    LocalCase{"America/New_York", MakeSystemTime(2007, 1, 15, 12), -5 * 3600},
                    LocalCase{"America/New_York", MakeSystemTime(2007, 7, 15, 12), -4 * 3600},
                    LocalCase{"Asia/Kolkata", MakeSystemTime(2007, 7, 15, 12), 5 * 3600 + 1800},
                    LocalCase{"America/St_Johns", MakeSystemTime(2007, 1, 15, 12),
                              -(3 * 3600 + 1800)},
                    LocalCase{"UTC", MakeSystemTime(1601, 1, 1), 0}));

// Source and destination are the same record here, so the conversion has to finish reading its
// input before it writes the result.
TEST(LocalFileTimeToFileTime, WorksInPlace) {
  USE_ZONE("Europe/Berlin");
  const SYSTEMTIME july = MakeSystemTime(2007, 7, 15, 12, 0, 0, 500);
  FILETIME time{};
  ASSERT_TRUE(support::platform::SystemTimeToFileTime(&july, &time));
  // Kept before the call, which overwrites the local value. Berlin is two hours ahead in July.
  const std::uint64_t local = Ticks(time);
  ASSERT_TRUE(support::platform::LocalFileTimeToFileTime(&time, &time));
  EXPECT_EQ(Ticks(time), local - 2 * kTicksPerHour);
}

// The reading stands for 00:30 or 01:30 UTC, a shift of two hours or one. Either passes, so
// callers cannot rely on which of them they get.
TEST(LocalFileTimeToFileTime, AnAmbiguousHourTakesOneOfItsTwoReadings) {
  USE_ZONE("Europe/Berlin");
  // 28 October 2007 02:30 happened twice: in summer time, then in winter time.
  const SYSTEMTIME twice = MakeSystemTime(2007, 10, 28, 2, 30);
  FILETIME local{};
  ASSERT_TRUE(support::platform::SystemTimeToFileTime(&twice, &local));
  FILETIME utc{};
  ASSERT_TRUE(support::platform::LocalFileTimeToFileTime(&local, &utc));
  const std::uint64_t shift = Ticks(local) - Ticks(utc);
  EXPECT_TRUE(shift == kTicksPerHour || shift == 2 * kTicksPerHour) << shift;
}

TEST(LocalFileTimeToFileTime, FailsOutsideTheRangeAndLeavesTheDestination) {
  USE_ZONE("Europe/Berlin");
  // East of Greenwich the first local instant lies before 1601 in UTC; west of it the last
  // lies beyond the largest FILETIME.
  for (std::uint64_t ticks : {std::uint64_t{0}, std::uint64_t{0x8000000000000000u}}) {
    const FILETIME local = FileTimeOf(ticks);
    FILETIME utc = FileTimeOf(kSentinel);
    EXPECT_FALSE(support::platform::LocalFileTimeToFileTime(&local, &utc)) << ticks;
    EXPECT_EQ(Ticks(utc), kSentinel);
  }
}

TEST(LocalFileTimeToFileTime, FailsBeyondTheLargestFileTimeWestOfGreenwich) {
  USE_ZONE("America/New_York");
  // The input is itself a valid FILETIME. It is the conversion that leaves the range: subtracting
  // New York's negative offset adds hours and carries into the top bit.
  const FILETIME local = FileTimeOf(0x7FFFFFFFFFFFFFFF);
  FILETIME utc = FileTimeOf(kSentinel);
  EXPECT_FALSE(support::platform::LocalFileTimeToFileTime(&local, &utc));
  EXPECT_EQ(Ticks(utc), kSentinel);
}

// ---- Local breakdowns (localtime) ------------------------------------------------------------

// "2007-07-15 12:00:00 wd0 yd195 dst1": the reading with the fields mktime and localtime add.
std::string Reading(const std::tm& local) {
  char text[80];
  // tm counts years from 1900 and months from 0, so both are corrected for the text. The day of
  // the year stays as stored, from 0: 15 January reads yd14.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d wd%d yd%d dst%d",
                local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                local.tm_sec, local.tm_wday, local.tm_yday, local.tm_isdst);
  return text;
}

struct BreakdownCase {
  const char* zone;
  // Seconds since the start of 1970 in UTC, so one value can serve several zones.
  std::int64_t seconds;
  const char* reading;
};

class LocalBreakdownIn : public testing::TestWithParam<BreakdownCase> {};

TEST_P(LocalBreakdownIn, GivesTheReadingOfTheRulesInForceAtThatInstant) {
  const BreakdownCase& c = GetParam();
  USE_ZONE(c.zone);
  // Zeroed first, so a field the call leaves unset shows up as a wrong reading instead of as
  // random memory.
  std::tm local{};
  ASSERT_TRUE(support::platform::LocalBreakdown(c.seconds, &local));
  EXPECT_EQ(Reading(local), c.reading);
}

// Two instants recur: 1168858800 is 15 January 2007 11:00 UTC and 1184493600 is 15 July 2007 10:00
// UTC. With an offset of 14 hours Kiritimati reads the second as midnight of the next day, so the
// weekday and the day of the year must move along. The zones in angle brackets are POSIX rules,
// whose sign is reversed: "3:30" there means behind UTC.
INSTANTIATE_TEST_SUITE_P(
    Zones, LocalBreakdownIn,
    testing::Values(
        BreakdownCase{"Europe/Berlin", 1168858800, "2007-01-15 12:00:00 wd1 yd14 dst0"},
        BreakdownCase{"Europe/Berlin", 1184493600, "2007-07-15 12:00:00 wd0 yd195 dst1"},
        // The last second of winter time and the first of summer time; the same in autumn.
        BreakdownCase{"Europe/Berlin", 1174784399, "2007-03-25 01:59:59 wd0 yd83 dst0"},
        BreakdownCase{"Europe/Berlin", 1174784400, "2007-03-25 03:00:00 wd0 yd83 dst1"},
        BreakdownCase{"Europe/Berlin", 1193533199, "2007-10-28 02:59:59 wd0 yd300 dst1"},
        BreakdownCase{"Europe/Berlin", 1193533200, "2007-10-28 02:00:00 wd0 yd300 dst0"},
        BreakdownCase{"America/New_York", 1168858800, "2007-01-15 06:00:00 wd1 yd14 dst0"},
        BreakdownCase{"America/New_York", 1184493600, "2007-07-15 06:00:00 wd0 yd195 dst1"},
        BreakdownCase{"America/St_Johns", 1168858800, "2007-01-15 07:30:00 wd1 yd14 dst0"},
        BreakdownCase{"Asia/Kolkata", 0, "1970-01-01 05:30:00 wd4 yd0 dst0"},
        BreakdownCase{"Asia/Kathmandu", 1184493600, "2007-07-15 15:45:00 wd0 yd195 dst0"},
        BreakdownCase{"Pacific/Kiritimati", 1184493600, "2007-07-16 00:00:00 wd1 yd196 dst0"},
        BreakdownCase{"UTC", 0, "1970-01-01 00:00:00 wd4 yd0 dst0"},
        // West of Greenwich the first second of 1970 is still 1969 on the wall clock.
        BreakdownCase{"<-0330>3:30", 0, "1969-12-31 20:30:00 wd3 yd364 dst0"},
        BreakdownCase{"<+1345>-13:45", 0, "1970-01-01 13:45:00 wd4 yd0 dst0"}));

// ---- Local breakdowns back to instants (mktime) ---------------------------------------------

struct InstantCase {
  const char* name;
  const char* zone;
  // Month and day count from 1 as in a date and may lie outside their range. An isdst of 1 reads
  // the time as daylight time, 0 as standard time, and -1 leaves the choice to the zone's rules.
  int year, month, day, hour, minute, isdst;
  std::int64_t seconds;
  const char* normalised;  // the breakdown afterwards
};

class LocalBreakdownToSecondsIn : public testing::TestWithParam<InstantCase> {};

TEST_P(LocalBreakdownToSecondsIn, ReadsTheFieldsAsTheDaylightFlagSays) {
  const InstantCase& c = GetParam();
  USE_ZONE(c.zone);
  // The seconds, the weekday and the day of the year stay zero. The last two are results: the call
  // has to fill them in for the reading below to match.
  std::tm local{};
  local.tm_year = c.year - 1900;
  local.tm_mon = c.month - 1;
  local.tm_mday = c.day;
  local.tm_hour = c.hour;
  local.tm_min = c.minute;
  local.tm_isdst = c.isdst;
  // No row expects this value. Zero would not do, because the row before 1970 has 0 as its correct
  // answer.
  std::int64_t seconds = 12345;
  ASSERT_TRUE(support::platform::LocalBreakdownToSeconds(&local, &seconds));
  EXPECT_EQ(seconds, c.seconds);
  // The record is changed in place: fields out of range are carried over and the daylight flag
  // becomes the one in force.
  EXPECT_EQ(Reading(local), c.normalised);
}

// Out-of-range fields carry into the next larger unit. Day 46 of January is 15 February, 31 days
// after the Winter row; month 0 becomes tm_mon -1, the December before, 31 days earlier; 05:60 is
// 06:00.
INSTANTIATE_TEST_SUITE_P(
    Zones, LocalBreakdownToSecondsIn,
    testing::Values(InstantCase{"Winter", "Europe/Berlin", 2007, 1, 15, 12, 0, 0, 1168858800,
                                "2007-01-15 12:00:00 wd1 yd14 dst0"},
                    InstantCase{"SummerAsDaylightTime", "Europe/Berlin", 2007, 7, 15, 12, 0, 1,
                                1184493600, "2007-07-15 12:00:00 wd0 yd195 dst1"},
                    InstantCase{"SummerAsTheRulesDecide", "Europe/Berlin", 2007, 7, 15, 12, 0, -1,
                                1184493600, "2007-07-15 12:00:00 wd0 yd195 dst1"},
                    // Read as standard time, a summer reading stands for the instant an hour later.
                    InstantCase{"SummerAsStandardTime", "Europe/Berlin", 2007, 7, 15, 12, 0, 0,
                                1184493600 + 3600, "2007-07-15 13:00:00 wd0 yd195 dst1"},
                    InstantCase{"DayBeyondTheMonth", "Europe/Berlin", 2007, 1, 46, 12, 0, 0,
                                1168858800 + 31 * 86400, "2007-02-15 12:00:00 wd4 yd45 dst0"},
                    InstantCase{"MonthBeforeJanuary", "Europe/Berlin", 2007, 0, 15, 12, 0, 0,
                                1166180400, "2006-12-15 12:00:00 wd5 yd348 dst0"},
                    InstantCase{"MinutesBeyondTheHour", "America/New_York", 2007, 1, 15, 5, 60, -1,
                                1168858800, "2007-01-15 06:00:00 wd1 yd14 dst0"},
                    InstantCase{"WestOfGreenwichBefore1970", "<-0330>3:30", 1969, 12, 31, 20, 30,
                                -1, 0, "1969-12-31 20:30:00 wd3 yd364 dst0"}),
    [](const testing::TestParamInfo<InstantCase>& info) { return std::string(info.param.name); });

TEST(LocalBreakdownToSeconds, FailsForAMissingRecord) {
  std::tm local{};
  std::int64_t seconds = 0;
  // One pointer is null at a time, so each argument's own check is needed for the call to return
  // false.
  EXPECT_FALSE(support::platform::LocalBreakdownToSeconds(nullptr, &seconds));
  EXPECT_FALSE(support::platform::LocalBreakdownToSeconds(&local, nullptr));
  EXPECT_FALSE(support::platform::LocalBreakdown(0, nullptr));
}

// ---- The time-zone test seam -------------------------------------------------------------------

TEST(TimeZoneTestSeam, AZoneItCannotExpressIsRefusedAndTheZoneStaysAsItWas) {
  // An offset of five and a half hours makes a silent fall back to UTC visible in the reading at
  // the end.
  USE_ZONE("Asia/Kolkata");
  const char* whyNot = nullptr;
  EXPECT_FALSE(support::platform::SelectTestTimeZone("Nowhere/Atlantis", &whyNot));
  // This has to stop the test when no reason was given, as the string comparison after it needs a
  // real string.
  ASSERT_NE(whyNot, nullptr);
  EXPECT_STRNE(whyNot, "");
  std::tm local{};
  ASSERT_TRUE(support::platform::LocalBreakdown(0, &local));
  EXPECT_EQ(Reading(local), "1970-01-01 05:30:00 wd4 yd0 dst0");
}

TEST(TimeZoneTestSeam, NullReturnsToTheProcesssOwnZone) {
  const std::int64_t july = 1184493600;
  std::tm before{};
  // The machine's zone is unknown, so no fixed reading can be expected. What it gives now is the
  // yardstick for the reading after the scope.
  ASSERT_TRUE(support::platform::LocalBreakdown(july, &before));
  {
    // The inner block exists for the end of this selection: the zone is given back when the scope
    // closes, and the last breakdown must come after that.
    USE_ZONE("<+1345>-13:45");  // no machine's own zone: the selection shows
    std::tm selected{};
    ASSERT_TRUE(support::platform::LocalBreakdown(july, &selected));
    EXPECT_EQ(Reading(selected), "2007-07-15 23:45:00 wd0 yd195 dst0");
  }  // the scope selects null
  std::tm after{};
  ASSERT_TRUE(support::platform::LocalBreakdown(july, &after));
  EXPECT_EQ(Reading(after), Reading(before));
}

// ---- Missing records ---------------------------------------------------------------------------

TEST(TimeConversions, FailForAMissingRecordInsteadOfCrashing) {
  using namespace support::platform;
  // The records that are present hold valid values, so a false result can come from the null
  // pointer alone and not from a refused date.
  const FILETIME fileTime = FileTimeOf(kTicksPerHour);
  const SYSTEMTIME systemTime = MakeSystemTime(2024, 3, 1, 12, 0, 0);
  FILETIME fileOut = FileTimeOf(kSentinel);
  SYSTEMTIME systemOut{};
  EXPECT_FALSE(FileTimeToSystemTime(nullptr, &systemOut));
  EXPECT_FALSE(FileTimeToSystemTime(&fileTime, nullptr));
  EXPECT_FALSE(SystemTimeToFileTime(nullptr, &fileOut));
  EXPECT_FALSE(SystemTimeToFileTime(&systemTime, nullptr));
  EXPECT_FALSE(LocalFileTimeToFileTime(nullptr, &fileOut));
  EXPECT_FALSE(LocalFileTimeToFileTime(&fileTime, nullptr));
  // One check after all the calls is enough, since none of them may have written to fileOut.
  EXPECT_EQ(Ticks(fileOut), kSentinel);
}

// ---- Sleep -------------------------------------------------------------------------------------

TEST(Sleep, ReturnsAfterAtLeastTheGivenTime) {
  // Zero is included because it must return normally too; its lower bound is met by any duration.
  for (std::uint32_t milliseconds : {0u, 1u, 15u}) {
    // The steady clock never runs backwards, so setting the system time during the test cannot
    // make the measured wait look too short.
    const auto start = chrono::steady_clock::now();
    support::platform::Sleep(milliseconds);
    // A lower bound only: sleeping never ends early.
    EXPECT_GE(chrono::steady_clock::now() - start, chrono::milliseconds{milliseconds});
  }
}

}  // namespace
