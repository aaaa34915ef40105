// Stamps and their conversions to time values, breakdowns, SYSTEMTIME and FILETIME. Local-time
// cases run in Central European time, where the offsets and the summer shift are known.
#include "support/datetime/stamp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>

#include "support/datetime/stamp_text.h"
#include "tests/testing/datetime_testing.h"
#include "tests/testing/wine.h"

// Wine checks the fields of a SYSTEMTIME less strictly than Windows.
constexpr char kWineTakesInvalidDates[] =
    "SystemTimeToFileTime accepts days past the end of the month and years after 30827";

namespace {

using datetime_testing::Fields;
using datetime_testing::FileTimeOf;
using datetime_testing::MakeStamp;
using datetime_testing::MakeSystemTime;
using datetime_testing::Ticks;
using support::DateTimeStamp;
using support::FILETIME;
using support::SYSTEMTIME;
using support::TimeValue;

// A FILETIME counts steps of 100 nanoseconds, so one second is ten million of them.
constexpr std::uint64_t kTicksPerSecond = 10'000'000;
constexpr std::uint64_t kFileTime1970 = 116444736000000000;  // 1 January 1970 in FILETIME ticks
// A TimeValue ends at 2147483647 seconds, which is 19 January 2038, 03:14:07 UTC or 04:14:07 in
// Berlin. The limit cases below are built on that second.
constexpr TimeValue kMaxTime = std::numeric_limits<TimeValue>::max();
constexpr TimeValue kMinTime = std::numeric_limits<TimeValue>::min();

// 15 January and 15 July 2007, 12:00 Berlin wall clock: the true instants.
constexpr TimeValue kJanuaryNoon = 1168858800;
// The two noons lie 181 calendar days apart, yet the values differ by 15634800 seconds, which is
// 181 * 86400 less 3600. Berlin noon is 11:00 UTC in January and 10:00 UTC in July.
constexpr TimeValue kJulyNoon = 1184493600;

// Compares the nine standard fields by name. A memcmp against a zeroed structure would also take
// in padding and the extra members that some C libraries add to std::tm.
bool AllZero(const std::tm& breakdown) {
  return breakdown.tm_sec == 0 && breakdown.tm_min == 0 && breakdown.tm_hour == 0 &&
         breakdown.tm_mday == 0 && breakdown.tm_mon == 0 && breakdown.tm_year == 0 &&
         breakdown.tm_wday == 0 && breakdown.tm_yday == 0 && breakdown.tm_isdst == 0;
}

TEST(StampLayout, HalvesArePlainFourByteRecordsAtOffsetsZeroAndFour) {
  // Each field has a different value, so two swapped bytes would show. Bytes 0 and 1 hold the
  // 16-bit year and go unchecked, since their order depends on the machine.
  DateTimeStamp stamp = MakeStamp(2007, 3, 5, 14, 7, 9);
  unsigned char bytes[8];
  std::memcpy(bytes, &stamp, sizeof bytes);
  EXPECT_EQ(bytes[2], 3);
  EXPECT_EQ(bytes[3], 5);
  EXPECT_EQ(bytes[4], 14);
  EXPECT_EQ(bytes[5], 7);
  EXPECT_EQ(bytes[6], 9);
  // The last byte is the reserved field, which pads the time half to four bytes.
  EXPECT_EQ(bytes[7], 0);
  // A function on the time half reads through the address of the stamp's second half.
  const auto* second = reinterpret_cast<const support::StampTime*>(bytes + 4);
  EXPECT_STREQ(support::TimeText(second), "14:07:09");
}

// ---- Time values to stamps and breakdowns -----------------------------------------------------

struct TimeCase {
  TimeValue value;
  const char* stamp;
};

// The fixture adds no state; it only carries the parameter. Each test body sets the zone and
// builds its own stamp.
class StampFromTimeInBerlin : public testing::TestWithParam<TimeCase> {};

TEST_P(StampFromTimeInBerlin, GivesTheLocalReading) {
  USE_ZONE("Europe/Berlin");
  // Every field starts with a value that no row expects, the reserved byte included. A field that
  // StampFromTime failed to write would therefore show up in the text.
  DateTimeStamp stamp = MakeStamp(1999, 9, 9, 9, 9, 9);
  stamp.time.reserved = 7;
  // The result is 0 for negative values too, so a caller learns of a missing date from the zero
  // stamp and not from the return value.
  EXPECT_EQ(support::StampFromTime(&stamp, GetParam().value), 0);
  EXPECT_EQ(Fields(stamp), GetParam().stamp);
}

// Value 0 reads 01:00 because Berlin is an hour ahead of UTC in winter. The last second of 2007 is
// 22:59:59 UTC, so a conversion that forgot the offset would show the wrong hour. Negative values,
// from -1 down to the minimum, give the zero stamp and not a date in 1969 or earlier.
INSTANTIATE_TEST_SUITE_P(Values, StampFromTimeInBerlin,
                         testing::Values(TimeCase{0, "1970-01-01 01:00:00 r0"},
                                         TimeCase{-1, "0000-00-00 00:00:00 r0"},
                                         TimeCase{kMinTime, "0000-00-00 00:00:00 r0"},
                                         TimeCase{kJanuaryNoon, "2007-01-15 12:00:00 r0"},
                                         TimeCase{kJulyNoon, "2007-07-15 12:00:00 r0"},
                                         TimeCase{1199141999, "2007-12-31 23:59:59 r0"},
                                         TimeCase{kMaxTime, "2038-01-19 04:14:07 r0"}));

TEST(TmFromTime, NegativeValuesGiveAnAllZeroBreakdown) {
  USE_ZONE("Europe/Berlin");
  for (TimeValue value : {-1, -3600, kMinTime}) {
    std::tm breakdown{};
    // Two fields are set beforehand so that the check proves the function clears the breakdown,
    // and does not merely leave a zeroed one alone.
    breakdown.tm_year = 99;
    breakdown.tm_isdst = 1;
    EXPECT_EQ(support::TmFromTime(&breakdown, value), 0);
    EXPECT_TRUE(AllZero(breakdown)) << value;
  }
}

TEST(TmFromTime, GivesTheLocalBreakdownWithItsDaylightFlag) {
  USE_ZONE("Europe/Berlin");
  // Left uninitialised on purpose of the check: the fields compared below can only come from
  // TmFromTime.
  std::tm breakdown;
  support::TmFromTime(&breakdown, kJulyNoon);
  EXPECT_EQ(breakdown.tm_year, 107);
  EXPECT_EQ(breakdown.tm_mon, 6);
  EXPECT_EQ(breakdown.tm_mday, 15);
  EXPECT_EQ(breakdown.tm_hour, 12);
  EXPECT_EQ(breakdown.tm_wday, 0);  // a Sunday
  // Days are counted from 0. The months January to June of 2007 have 181 days, and 15 July adds 14
  // more, which gives 195.
  EXPECT_EQ(breakdown.tm_yday, 195);
  EXPECT_EQ(breakdown.tm_isdst, 1);
}

// ---- Breakdowns to time values -----------------------------------------------------------------

struct TmCase {
  const char* name;
  // Year and month are written as in a calendar, 2007 and 1 for January. The test body turns them
  // into the offsets that std::tm uses. The daylight flag is passed on unchanged.
  int year, month, day, hour, minute, second, isdst;
  TimeValue expected;
};

// Parameterised by TmCase; the name in each row becomes the last part of the test's name, so it
// must be unique and made of letters, digits or underscores.
class TimeFromTmInBerlin : public testing::TestWithParam<TmCase> {};

TEST_P(TimeFromTmInBerlin, ConvertsWithinTheThirtyTwoBitRange) {
  USE_ZONE("Europe/Berlin");
  const TmCase& c = GetParam();
  std::tm breakdown{};
  breakdown.tm_year = c.year - 1900;
  breakdown.tm_mon = c.month - 1;
  breakdown.tm_mday = c.day;
  breakdown.tm_hour = c.hour;
  breakdown.tm_min = c.minute;
  breakdown.tm_sec = c.second;
  breakdown.tm_isdst = c.isdst;
  // A copy taken before the call. The C library's mktime writes normalised fields back into its
  // argument, so a conversion that handed it the caller's breakdown directly would change these
  // bytes.
  const std::tm before = breakdown;
  // No row expects 12345, so a result of -1 shows that the function stored it and did not just
  // leave the destination alone.
  TimeValue value = 12345;
  EXPECT_EQ(support::TimeFromTm(&value, &breakdown), 0);
  EXPECT_EQ(value, c.expected);
  // The caller's breakdown is only read, never normalised.
  EXPECT_EQ(std::memcmp(&before, &breakdown, sizeof before), 0);
}

// With flag 0, noon on 15 July is read as UTC+1, so it is 11:00 UTC and one hour later than
// kJulyNoon; flag 1 gives the true instant. Day 46 of January runs on into 15 February, 31 days
// after the 15th. Half past midnight on 1 January 1970 is 23:30 UTC of the day before, or -1800
// seconds, and like all instants outside 0 to kMaxTime it gives -1.
INSTANTIATE_TEST_SUITE_P(
    Values, TimeFromTmInBerlin,
    testing::Values(TmCase{"Epoch", 1970, 1, 1, 1, 0, 0, 0, 0},
                    TmCase{"Winter", 2007, 1, 15, 12, 0, 0, 0, kJanuaryNoon},
                    TmCase{"SummerTakenAsStandardTime", 2007, 7, 15, 12, 0, 0, 0, kJulyNoon + 3600},
                    TmCase{"SummerWithDaylightFlag", 2007, 7, 15, 12, 0, 0, 1, kJulyNoon},
                    TmCase{"OutOfRangeFieldsNormalised", 2007, 1, 46, 12, 0, 0, 0,
                           kJanuaryNoon + 31 * 86400},
                    TmCase{"LastRepresentableSecond", 2038, 1, 19, 4, 14, 7, 0, kMaxTime},
                    TmCase{"OneSecondBeyond2038", 2038, 1, 19, 4, 14, 8, 0, -1},
                    TmCase{"Year3000", 3000, 1, 1, 0, 0, 0, 0, -1},
                    TmCase{"BeforeTheEpochInUtc", 1970, 1, 1, 0, 30, 0, 0, -1},
                    TmCase{"Year1900", 1900, 1, 1, 0, 0, 0, 0, -1}),
    [](const testing::TestParamInfo<TmCase>& info) { return std::string(info.param.name); });

// A stamp has no daylight flag, so its reading is taken as standard time all year round.
TEST(TimeFromStamp, SummerStampsGiveAValueOneHourLateWinterStampsTheTrueInstant) {
  USE_ZONE("Europe/Berlin");
  const DateTimeStamp january = MakeStamp(2007, 1, 15, 12, 0, 0);
  const DateTimeStamp july = MakeStamp(2007, 7, 15, 12, 0, 0);
  TimeValue value = 0;
  support::TimeFromStamp(&value, &january);
  EXPECT_EQ(value, kJanuaryNoon);
  support::TimeFromStamp(&value, &july);
  EXPECT_EQ(value, kJulyNoon + 3600);
  // Going back applies the summer offset again, so noon returns as 13:00. A stamp from the summer
  // months does not survive the trip through a time value unchanged.
  DateTimeStamp back{};
  support::StampFromTime(&back, value);
  EXPECT_EQ(Fields(back), "2007-07-15 13:00:00 r0");
}

TEST(TimeFromStamp, TheZeroStampHasNoTimeValue) {
  USE_ZONE("Europe/Berlin");
  const DateTimeStamp zero{};
  // The starting 5 proves that -1 is written. Year, month and day 0 lie far before 1970, so the
  // stamp falls under the same rule as other dates before the epoch.
  TimeValue value = 5;
  support::TimeFromStamp(&value, &zero);
  EXPECT_EQ(value, -1);
}

TEST(TimeFromSystemTime, MapsTheFieldsAsStandardTime) {
  USE_ZONE("Europe/Berlin");
  // The 999 milliseconds are dropped, not rounded up: the result is kJanuaryNoon exactly. The last
  // argument is the weekday, 1 for Monday.
  const SYSTEMTIME january = MakeSystemTime(2007, 1, 15, 12, 0, 0, 999, 1);
  const SYSTEMTIME july = MakeSystemTime(2007, 7, 15, 12, 0, 0, 0, 0);
  TimeValue value = 0;
  support::TimeFromSystemTime(&value, &january);
  EXPECT_EQ(value, kJanuaryNoon);
  // SYSTEMTIME has no daylight flag either, so a July reading comes out 3600 seconds late, just as
  // it does from a stamp.
  support::TimeFromSystemTime(&value, &july);
  EXPECT_EQ(value, kJulyNoon + 3600);
}

// ---- Field mappings
// ------------------------------------------------------------------------------

TEST(TmFromSystemTime, CopiesFieldsDropsMillisecondsAndClearsTheRest) {
  std::tm breakdown{};
  // Both fields are set so that the test can see them cleared. The day of the year is not worked
  // out: 29 February 2000 would be day 59, but the mapping leaves 0.
  breakdown.tm_yday = 77;
  breakdown.tm_isdst = 1;
  const SYSTEMTIME leapDay = MakeSystemTime(2000, 2, 29, 23, 59, 58, 999, 2);
  support::TmFromSystemTime(&breakdown, &leapDay);
  EXPECT_EQ(breakdown.tm_year, 100);
  EXPECT_EQ(breakdown.tm_mon, 1);
  EXPECT_EQ(breakdown.tm_mday, 29);
  EXPECT_EQ(breakdown.tm_hour, 23);
  EXPECT_EQ(breakdown.tm_min, 59);
  EXPECT_EQ(breakdown.tm_sec, 58);
  EXPECT_EQ(breakdown.tm_wday, 2);
  EXPECT_EQ(breakdown.tm_yday, 0);
  EXPECT_EQ(breakdown.tm_isdst, 0);
}

struct WeekdayCase {
  int year, month, day;
  // Expected tm_wday, where 0 is Sunday and 6 is Saturday.
  int tmWeekday;
};

class TmFromStampWeekday : public testing::TestWithParam<WeekdayCase> {};

// A stamp stores no weekday, so TmFromStamp has to work it out from the date. The other fields are
// copied with the offsets of std::tm, while the day of the year is set to 0 and not computed.
TEST_P(TmFromStampWeekday, CountsFromSunday) {
  const WeekdayCase& c = GetParam();
  const DateTimeStamp stamp = MakeStamp(c.year, c.month, c.day, 14, 7, 9);
  std::tm breakdown{};
  // Flag and day of the year start with other values, so the zeros checked at the end must come
  // from the function.
  breakdown.tm_isdst = 1;
  breakdown.tm_yday = 5;
  support::TmFromStamp(&breakdown, &stamp);
  EXPECT_EQ(breakdown.tm_wday, c.tmWeekday);
  EXPECT_EQ(breakdown.tm_year, c.year - 1900);
  EXPECT_EQ(breakdown.tm_mon, c.month - 1);
  EXPECT_EQ(breakdown.tm_mday, c.day);
  EXPECT_EQ(breakdown.tm_hour, 14);
  EXPECT_EQ(breakdown.tm_min, 7);
  EXPECT_EQ(breakdown.tm_sec, 9);
  EXPECT_EQ(breakdown.tm_yday, 0);
  EXPECT_EQ(breakdown.tm_isdst, 0);  // summer stamps read as standard time
}

// Saturday and the following Sunday cover both ends of the range 0 to 6, and dates on both sides
// of 2007 test counting backwards as well as forwards. The oldest and newest rows lie between 1
// March 1900 and 28 February 2100, a span in which every fourth year is a leap year.
INSTANTIATE_TEST_SUITE_P(Days, TmFromStampWeekday,
                         testing::Values(WeekdayCase{2007, 7, 15, 0},   // Sunday
                                         WeekdayCase{2007, 7, 16, 1},   // Monday
                                         WeekdayCase{2007, 7, 21, 6},   // Saturday
                                         WeekdayCase{2005, 9, 18, 0},   // Sunday before reference
                                         WeekdayCase{1900, 3, 1, 4},    // Thursday
                                         WeekdayCase{2100, 1, 1, 5}));  // Friday

TEST(SystemTimeFromTm, CopiesFieldsCutToSixteenBitsWithoutMilliseconds) {
  std::tm breakdown{};
  breakdown.tm_year = 107;
  breakdown.tm_mon = 2;
  breakdown.tm_mday = 5;
  breakdown.tm_hour = 14;
  breakdown.tm_min = 7;
  breakdown.tm_sec = 9;
  // The weekday is copied as given and not computed from the date; 5 March 2007 was in fact a
  // Monday, so both agree here.
  breakdown.tm_wday = 1;
  // The 500 milliseconds and weekday 3 must both be replaced. The expected text ends in .000 and
  // wd1.
  SYSTEMTIME time = MakeSystemTime(1, 1, 1, 1, 1, 1, 500, 3);
  support::SystemTimeFromTm(&time, &breakdown);
  EXPECT_EQ(Fields(time), "2007-03-05 14:07:09.000 wd1");

  breakdown.tm_year = 65536 + 2007 - 1900;  // year 67543 keeps its low 16 bits: 2007
  // Day 65539 is 65536 + 3, so its low 16 bits are 3. Neither field is clamped or refused when it
  // is too large.
  breakdown.tm_mday = 65536 + 3;
  support::SystemTimeFromTm(&time, &breakdown);
  EXPECT_EQ(time.wYear, 2007);
  EXPECT_EQ(time.wDay, 3);
}

// tm_year + 1900 and tm_mon + 1 lie beyond int here; the years and months are still cut to their
// fields' widths: 0x7FFFFFFF + 1900 = 0x8000076B, whose low 16 bits are 1899.
std::tm BreakdownNearIntMax() {
  std::tm breakdown{};
  breakdown.tm_year = std::numeric_limits<int>::max();
  // Adding 1 gives 0x80000000, whose low 8 and low 16 bits are all zero. The month therefore
  // becomes 0 in a stamp and in a SYSTEMTIME alike.
  breakdown.tm_mon = std::numeric_limits<int>::max();
  breakdown.tm_mday = 5;
  return breakdown;
}

// The sum has to be formed without signed overflow, which is undefined behaviour in C++. A plain
// int addition could give any result, or stop a build that traps on overflow.
TEST(SystemTimeFromTm, FieldsNearIntMaxAreCutWithoutOverflow) {
  const std::tm breakdown = BreakdownNearIntMax();
  SYSTEMTIME time{};
  support::SystemTimeFromTm(&time, &breakdown);
  EXPECT_EQ(time.wYear, 1899);
  EXPECT_EQ(time.wMonth, 0);
}

// This is what an all-zero breakdown maps to: tm_year 0 becomes 1900, tm_mon 0 becomes month 1 and
// tm_mday stays 0. StampFromTime differs, as it gives year 0 and month 0 for the same value.
TEST(SystemTimeFromTime, NegativeValueGivesYear1900MonthOneDayZero) {
  USE_ZONE("Europe/Berlin");
  SYSTEMTIME time = MakeSystemTime(2007, 3, 5, 14, 7, 9, 1, 1);
  support::SystemTimeFromTime(&time, -1);
  EXPECT_EQ(Fields(time), "1900-01-00 00:00:00.000 wd0");
}

TEST(StampFromTm, NullGivesTheZeroStampAndFieldsAreCut) {
  DateTimeStamp stamp = MakeStamp(2007, 3, 5, 14, 7, 9);
  // MakeStamp leaves the reserved byte at 0, so it is set here to show that the null case clears
  // it as well.
  stamp.time.reserved = 1;
  support::StampFromTm(&stamp, nullptr);
  EXPECT_EQ(Fields(stamp), "0000-00-00 00:00:00 r0");

  std::tm breakdown{};
  breakdown.tm_year = 65536 + 2007 - 1900;  // cut to 16 bits: 2007
  breakdown.tm_mon = 256 + 2;               // cut to 8 bits: 3
  // 261 keeps its low 8 bits, which are 5. Months, days and the time fields are one byte wide in a
  // stamp, where SYSTEMTIME has 16 bits for each.
  breakdown.tm_mday = 256 + 5;
  breakdown.tm_hour = 14;
  breakdown.tm_min = 7;
  breakdown.tm_sec = 60;  // a leap second passes as read
  support::StampFromTm(&stamp, &breakdown);
  EXPECT_EQ(Fields(stamp), "2007-03-05 14:07:60 r0");
}

// The same limits as for SYSTEMTIME, but the month is cut to 8 bits here. The ordinary day 5 must
// come through untouched beside the cut fields.
TEST(StampFromTm, FieldsNearIntMaxAreCutWithoutOverflow) {
  const std::tm breakdown = BreakdownNearIntMax();
  DateTimeStamp stamp{};
  support::StampFromTm(&stamp, &breakdown);
  EXPECT_EQ(Fields(stamp), "1899-00-05 00:00:00 r0");
}

TEST(StampFromSystemTime, DropsTheMilliseconds) {
  // With 999 milliseconds, rounding would give second 59. The expected 58 shows that the fraction
  // is cut off.
  const SYSTEMTIME leapDay = MakeSystemTime(2000, 2, 29, 23, 59, 58, 999, 2);
  DateTimeStamp stamp{};
  support::StampFromSystemTime(&stamp, &leapDay);
  EXPECT_EQ(Fields(stamp), "2000-02-29 23:59:58 r0");
}

// The weekday has to be computed, since a stamp has no field for it. 5 March 2007 was a Monday,
// hence wd1.
TEST(SystemTimeFromStamp, CarriesTheWeekday) {
  const DateTimeStamp stamp = MakeStamp(2007, 3, 5, 14, 7, 9);
  SYSTEMTIME time{};
  support::SystemTimeFromStamp(&time, &stamp);
  EXPECT_EQ(Fields(time), "2007-03-05 14:07:09.000 wd1");
}

// ---- FILETIME ----------------------------------------------------------------------------------

TEST(FileTimeFromTime, HoldsTheLocalWallClockReading) {
  USE_ZONE("Europe/Berlin");
  FILETIME fileTime{};
  support::FileTimeFromTime(&fileTime, 0);
  // The FILETIME holds the zone's wall clock and not UTC, which is what Windows itself keeps in
  // file times. Time value 0 thus encodes 01:00 and lies 3600 seconds, or 36000000000 ticks, after
  // the 1970 constant.
  EXPECT_EQ(Ticks(fileTime), kFileTime1970 + 3600 * kTicksPerSecond);  // 01:00 Berlin
  support::FileTimeFromTime(&fileTime, kJulyNoon);
  SYSTEMTIME reading{};
  // Decoding applies no zone, so the stored reading appears as it is. A further conversion to
  // local time would add the offset twice.
  support::SystemTimeFromFileTime(&reading, &fileTime);
  EXPECT_EQ(Fields(reading), "2007-07-15 12:00:00.000 wd0");
}

TEST(FileTimeFromTime, NegativeValueGivesTheZeroFileTime) {
  USE_ZONE("Europe/Berlin");
  for (TimeValue value : {-1, kMinTime}) {
    // The destination starts with a non-zero pattern, because here the function must overwrite it
    // with 0. An invalid SYSTEMTIME, by contrast, leaves the destination alone.
    FILETIME fileTime = FileTimeOf(0x0123456789ABCDEF);
    support::FileTimeFromTime(&fileTime, value);
    EXPECT_EQ(Ticks(fileTime), 0u) << value;
  }
}

TEST(FileTimeFromSystemTime, InvalidFieldsLeaveTheDestinationAsItWas) {
  SKIP_UNDER_WINE(kWineTakesInvalidDates);
  const std::uint64_t sentinel = 0x0123456789ABCDEF;
  // In order: 29 February in a common year, month 13, a day before FILETIME's start in 1601, day 0
  // and hour 24. Callers that need to notice such input must preset the destination, as is done
  // here with the sentinel.
  for (const SYSTEMTIME& invalid :
       {MakeSystemTime(2007, 2, 29), MakeSystemTime(2007, 13, 1), MakeSystemTime(1600, 12, 31),
        MakeSystemTime(2007, 1, 0), MakeSystemTime(2007, 1, 1, 24)}) {
    FILETIME fileTime = FileTimeOf(sentinel);
    support::FileTimeFromSystemTime(&fileTime, &invalid);
    EXPECT_EQ(Ticks(fileTime), sentinel) << Fields(invalid);
  }
}

// Month 0 and day 0 are no valid date, so nothing is written and 42 remains. A caller that passes
// an uninitialised FILETIME would keep its random content.
TEST(FileTimeFromStamp, ZeroStampLeavesTheDestinationAsItWas) {
  const DateTimeStamp zero{};
  FILETIME fileTime = FileTimeOf(42);
  support::FileTimeFromStamp(&fileTime, &zero);
  EXPECT_EQ(Ticks(fileTime), 42u);
}

TEST(FileTimeFromStamp, EncodesTheStampsReadingWithoutShift) {
  const DateTimeStamp stamp = MakeStamp(2007, 3, 5, 14, 7, 9);
  FILETIME fileTime{};
  support::FileTimeFromStamp(&fileTime, &stamp);
  // 5 March 2007, 14:07:09 is 1173103629 seconds after 1970 when read as UTC. Adding the
  // 11644473600 seconds from 1601 to 1970 and multiplying by ten million gives this number, with
  // no Berlin offset in it.
  EXPECT_EQ(Ticks(fileTime), 128175772290000000u);
  DateTimeStamp back{};
  support::StampFromFileTime(&back, &fileTime);
  EXPECT_EQ(Fields(back), Fields(stamp));
}

TEST(FileTimeFromTm, EncodesTheBreakdownsReading) {
  std::tm breakdown{};
  breakdown.tm_year = 100;
  breakdown.tm_mon = 1;
  breakdown.tm_mday = 29;
  breakdown.tm_hour = 23;
  breakdown.tm_min = 59;
  breakdown.tm_sec = 58;
  FILETIME fileTime{};
  support::FileTimeFromTm(&fileTime, &breakdown);
  // The breakdown's weekday is still 0 here and has no influence on the ticks. The way back finds
  // Tuesday from the date alone.
  EXPECT_EQ(Ticks(fileTime), 125963423980000000u);
  std::tm back{};
  support::TmFromFileTime(&back, &fileTime);
  EXPECT_EQ(back.tm_year, 100);
  EXPECT_EQ(back.tm_mon, 1);
  EXPECT_EQ(back.tm_mday, 29);
  EXPECT_EQ(back.tm_hour, 23);
  EXPECT_EQ(back.tm_sec, 58);
  EXPECT_EQ(back.tm_wday, 2);  // a Tuesday
}

// The month is cut to 0, which no FILETIME can encode. The destination keeps its preset value, as
// with other invalid dates.
TEST(FileTimeFromTm, FieldsNearIntMaxGiveAnInvalidMonthAndLeaveTheDestination) {
  const std::tm breakdown = BreakdownNearIntMax();
  FILETIME fileTime = FileTimeOf(kFileTime1970);
  support::FileTimeFromTm(&fileTime, &breakdown);
  EXPECT_EQ(Ticks(fileTime), kFileTime1970);
}

// The parameter is the time value itself, from which both routes to a stamp start.
class FileTimeRoundTrip : public testing::TestWithParam<TimeValue> {};

// Two routes must agree: time value to FILETIME to stamp, and time value straight to stamp. They
// do because the FILETIME already holds the local reading.
TEST_P(FileTimeRoundTrip, StampFromFileTimeMatchesStampFromTime) {
  USE_ZONE("Europe/Berlin");
  const TimeValue value = GetParam();
  FILETIME fileTime{};
  support::FileTimeFromTime(&fileTime, value);
  DateTimeStamp viaFileTime{};
  DateTimeStamp direct{};
  support::StampFromFileTime(&viaFileTime, &fileTime);
  support::StampFromTime(&direct, value);
  EXPECT_EQ(Fields(viaFileTime), Fields(direct));
  // In winter the way back through the FILETIME returns the value itself.
  TimeValue back = 0;
  support::TimeFromFileTime(&back, &fileTime);
  std::tm local{};
  support::TmFromTime(&local, value);
  // TimeFromFileTime takes the reading as standard time, so kJulyNoon comes back 3600 seconds
  // late, while the winter values return unchanged.
  EXPECT_EQ(back, local.tm_isdst > 0 ? value + 3600 : value);
}

// 951868798 is 29 February 2000, 23:59:58 UTC, but already 1 March, 00:59:58 in Berlin, so the
// date changes along with the hour. The last value stays one day below the upper limit.
INSTANTIATE_TEST_SUITE_P(Values, FileTimeRoundTrip,
                         testing::Values(0, 1, kJanuaryNoon, kJulyNoon, 951868798, 1199141999,
                                         kMaxTime - 86400));

TEST(FileTimeConversions, AFileTimeBeyondWindowsRangeReadsAsNoDate) {
  USE_ZONE("Europe/Berlin");
  // Windows refuses a FILETIME whose top bit is set. The first value is the smallest of that kind,
  // the second the largest possible.
  for (std::uint64_t ticks : {0x8000000000000000u, 0xFFFFFFFFFFFFFFFFu}) {
    const FILETIME fileTime = FileTimeOf(ticks);
    SYSTEMTIME time = MakeSystemTime(2007, 3, 5, 14, 7, 9, 1, 1);
    support::SystemTimeFromFileTime(&time, &fileTime);
    EXPECT_EQ(Fields(time), "0000-00-00 00:00:00.000 wd0");
    DateTimeStamp stamp = MakeStamp(2007, 3, 5);
    support::StampFromFileTime(&stamp, &fileTime);
    EXPECT_EQ(Fields(stamp), "0000-00-00 00:00:00 r0");
    TimeValue value = 5;
    support::TimeFromFileTime(&value, &fileTime);
    // The three readers each have their own sign for no date: an all-zero SYSTEMTIME, a zero stamp
    // and the value -1. All of them overwrite what was there.
    EXPECT_EQ(value, -1);
  }
}

// ---- Now, Today, TimeOfDay
// -----------------------------------------------------------------------

DateTimeStamp LocalNowByTheCLibrary() {
  // Reads the clock through the C library, so the expected values do not depend on the functions
  // under test. Callers take one reading before and one after, and the tested one must lie
  // between.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  datetime_testing::LocalBreakdown(now, &local);
  return MakeStamp(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                   local.tm_min, local.tm_sec);
}

std::int64_t SecondsOfDay(const DateTimeStamp& stamp) {
  // For 14:07:09 this gives (14 * 60 + 7) * 60 + 9 = 50829. The date half is ignored.
  return (stamp.time.hour * 60 + stamp.time.minute) * 60 + stamp.time.second;
}

TEST(Now, ReportsTheCurrentLocalDateAndTime) {
  USE_ZONE("Europe/Berlin");
  // fixedDateMode is a global that outlives a test, so each test that reads the clock sets it
  // first.
  support::fixedDateMode = false;
  const DateTimeStamp before = LocalNowByTheCLibrary();
  DateTimeStamp now{};
  now.time.reserved = 9;
  EXPECT_EQ(support::Now(&now), 0);
  const DateTimeStamp after = LocalNowByTheCLibrary();
  // Comparing the texts compares the times: fields run from year to second with fixed widths. This
  // holds across midnight and the turn of the year too.
  EXPECT_TRUE(Fields(now) >= Fields(before) && Fields(now) <= Fields(after))
      << Fields(before) << " / " << Fields(now) << " / " << Fields(after);
  EXPECT_EQ(now.time.reserved, 0);
}

TEST(Now, FixedDateModeReportsJanuary1980WithTheRealDayAndTime) {
  USE_ZONE("Europe/Berlin");
  // Replaces the year and month with January 1980 but keeps the day. January has 31 days, so
  // whatever day it is today still makes a valid date.
  support::fixedDateMode = true;
  const DateTimeStamp before = LocalNowByTheCLibrary();
  DateTimeStamp now{};
  support::Now(&now);
  support::StampDate today{};
  support::Today(&today);
  support::StampTime timeOfDay{};
  timeOfDay.reserved = 3;
  support::TimeOfDay(&timeOfDay);
  const DateTimeStamp after = LocalNowByTheCLibrary();
  // Switched off before the checks, since a later test that relied on the default would otherwise
  // get dates in 1980.
  support::fixedDateMode = false;

  EXPECT_EQ(now.date.year, 1980);
  EXPECT_EQ(now.date.month, 1);
  EXPECT_TRUE(now.date.day == before.date.day || now.date.day == after.date.day);
  EXPECT_EQ(today.year, 1980);
  EXPECT_EQ(today.month, 1);
  EXPECT_TRUE(today.day == before.date.day || today.day == after.date.day);
  EXPECT_EQ(timeOfDay.reserved, 0);
  // Across midnight the later readings start over; otherwise they lie between before and after.
  if (before.date.day == after.date.day) {
    EXPECT_EQ(now.date.day, before.date.day);
    EXPECT_GE(SecondsOfDay(now), SecondsOfDay(before));
    EXPECT_LE(SecondsOfDay(now), SecondsOfDay(after));
    // SecondsOfDay takes a whole stamp, so the bare time half is put into one whose date stays
    // zero.
    DateTimeStamp timeStamp{};
    timeStamp.time = timeOfDay;
    EXPECT_GE(SecondsOfDay(timeStamp), SecondsOfDay(before));
    EXPECT_LE(SecondsOfDay(timeStamp), SecondsOfDay(after));
  }
}

TEST(Today, IsTheDateHalfOfNow) {
  USE_ZONE("Europe/Berlin");
  support::fixedDateMode = false;
  const DateTimeStamp before = LocalNowByTheCLibrary();
  support::StampDate today{};
  EXPECT_EQ(support::Today(&today), 0);
  const DateTimeStamp after = LocalNowByTheCLibrary();
  // The time halves of all three stamps stay zero, so the texts can differ in the date alone.
  // Either neighbour is accepted, as midnight may pass between the readings.
  DateTimeStamp todayStamp{};
  todayStamp.date = today;
  DateTimeStamp beforeDate{};
  beforeDate.date = before.date;
  DateTimeStamp afterDate{};
  afterDate.date = after.date;
  EXPECT_TRUE(Fields(todayStamp) == Fields(beforeDate) || Fields(todayStamp) == Fields(afterDate));
}

// ---- UtcOffsetHours ----------------------------------------------------------------------------

struct OffsetCase {
  // A zone name or a POSIX rule such as <-0330>3:30, in which the sign of the offset counts
  // westwards and so is the reverse of the usual one.
  const char* zone;
  int standardHours;  // the result outside daylight-saving time
  int summerHours;    // the result during daylight-saving time
};

class UtcOffsetHoursIn : public testing::TestWithParam<OffsetCase> {};

TEST_P(UtcOffsetHoursIn, IsTheOffsetInWholeHoursTruncatedTowardsZero) {
  const OffsetCase& c = GetParam();
  USE_ZONE(c.zone);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // The function answers for the present moment, so the season at the time of the run decides
  // which column is checked. The other column is not tested in that run.
  datetime_testing::LocalBreakdown(now, &local);
  const int result = support::UtcOffsetHours();
  EXPECT_EQ(result, local.tm_isdst > 0 ? c.summerHours : c.standardHours);
  // The C library's own offset, truncated the same way, agrees.
  EXPECT_EQ(result, static_cast<int>(datetime_testing::OffsetSeconds(local, now) / 3600));
}

// The zones with half and three-quarter hours show the truncation on both sides of zero: +5:45
// gives 5, and St John's gives -3 for -3:30 and -2 for -2:30. Kiritimati's 14 shows that results
// are not limited to 12.
INSTANTIATE_TEST_SUITE_P(
    Zones, UtcOffsetHoursIn,
    testing::Values(OffsetCase{"UTC", 0, 0}, OffsetCase{"Europe/Berlin", 1, 2},
                    OffsetCase{"America/New_York", -5, -4}, OffsetCase{"Asia/Kolkata", 5, 5},
                    OffsetCase{"Asia/Kathmandu", 5, 5}, OffsetCase{"America/St_Johns", -3, -2},
                    OffsetCase{"<-0330>3:30", -3, -3}, OffsetCase{"<+1345>-13:45", 13, 13},
                    OffsetCase{"Pacific/Kiritimati", 14, 14}));

}  // namespace
