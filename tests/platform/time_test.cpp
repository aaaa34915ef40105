// FILETIME and SYSTEMTIME with the Windows rules, local file times to UTC, and Sleep.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "datetime/datetime_testing.h"
#include "support/platform/platform.h"
#include "tests/support/wine.h"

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

constexpr std::uint64_t kTicksPerSecond = 10'000'000;
constexpr std::uint64_t kTicksPerHour = 3600 * kTicksPerSecond;
constexpr std::uint64_t kSentinel = 0x0123456789ABCDEF;

std::string Fields(const SYSTEMTIME& time) { return datetime_testing::Fields(time); }

// ---- Both directions for values known from Windows -------------------------------------------

struct KnownCase {
  std::uint64_t ticks;
  const char* reading;  // with the day of the week, 0 = Sunday
};

class KnownFileTimes : public testing::TestWithParam<KnownCase> {};

TEST_P(KnownFileTimes, ConvertBothWays) {
  const KnownCase& c = GetParam();
  const FILETIME fileTime = FileTimeOf(c.ticks);
  SYSTEMTIME time = MakeSystemTime(1, 1, 1);
  ASSERT_TRUE(support::platform::FileTimeToSystemTime(&fileTime, &time));
  EXPECT_EQ(Fields(time), c.reading);

  // The day of the week is not read on the way back.
  time.wDayOfWeek = 6;
  FILETIME back = FileTimeOf(kSentinel);
  ASSERT_TRUE(support::platform::SystemTimeToFileTime(&time, &back));
  EXPECT_EQ(Ticks(back), c.ticks - c.ticks % 10'000);  // below milliseconds nothing survives
}

INSTANTIATE_TEST_SUITE_P(
    Values, KnownFileTimes,
    testing::Values(KnownCase{0, "1601-01-01 00:00:00.000 wd1"},
                    KnownCase{116444736000000000, "1970-01-01 00:00:00.000 wd4"},
                    KnownCase{125963423989990000, "2000-02-29 23:59:58.999 wd2"},
                    KnownCase{125963423989999999, "2000-02-29 23:59:58.999 wd2"},
                    KnownCase{128175772290000000, "2007-03-05 14:07:09.000 wd1"},
                    KnownCase{94405824000000000, "1900-03-01 00:00:00.000 wd4"},
                    KnownCase{2650467743999990000, "9999-12-31 23:59:59.999 wd5"}));

TEST(FileTimeToSystemTime, TheLargestFileTimeReadsInAYearThatCannotBeWrittenBack) {
  const FILETIME largest = FileTimeOf(0x7FFFFFFFFFFFFFFF);
  SYSTEMTIME time{};
  ASSERT_TRUE(support::platform::FileTimeToSystemTime(&largest, &time));
  EXPECT_EQ(Fields(time), "30828-09-14 02:48:05.477 wd4");
  FILETIME back = FileTimeOf(kSentinel);
  SKIP_UNDER_WINE(kWineTakesInvalidDates);
  EXPECT_FALSE(support::platform::SystemTimeToFileTime(&time, &back));
  EXPECT_EQ(Ticks(back), kSentinel);
}

TEST(FileTimeToSystemTime, TheTopBitMakesItFailAndLeavesTheDestination) {
  for (std::uint64_t ticks : {0x8000000000000000u, 0xFFFFFFFFFFFFFFFFu}) {
    const FILETIME fileTime = FileTimeOf(ticks);
    SYSTEMTIME time = MakeSystemTime(2007, 3, 5, 14, 7, 9, 1, 1);
    EXPECT_FALSE(support::platform::FileTimeToSystemTime(&fileTime, &time));
    EXPECT_EQ(Fields(time), "2007-03-05 14:07:09.001 wd1");
  }
}

TEST(FileTimeToSystemTime, AgreesWithTheStandardCalendarDayByDay) {
  const chrono::sys_days epoch{chrono::year{1601} / 1 / 1};
  for (std::int64_t day = 0; day < 3'000'000; day += 997) {
    const chrono::sys_days date = epoch + chrono::days{day};
    const chrono::year_month_day expected{date};
    const FILETIME fileTime = FileTimeOf(static_cast<std::uint64_t>(day) * 24 * kTicksPerHour +
                                         13 * kTicksPerHour);
    SYSTEMTIME time{};
    ASSERT_TRUE(support::platform::FileTimeToSystemTime(&fileTime, &time));
    ASSERT_EQ(time.wYear, static_cast<int>(expected.year()));
    ASSERT_EQ(time.wMonth, static_cast<unsigned>(expected.month()));
    ASSERT_EQ(time.wDay, static_cast<unsigned>(expected.day()));
    ASSERT_EQ(time.wDayOfWeek, chrono::weekday{date}.c_encoding());
    ASSERT_EQ(time.wHour, 13);
  }
}

// ---- SystemTimeToFileTime refuses what Windows refuses ------------------------------------------

struct InvalidCase {
  const char* name;
  SYSTEMTIME time;
};

class InvalidSystemTimes : public testing::TestWithParam<InvalidCase> {};

TEST_P(InvalidSystemTimes, FailAndLeaveTheDestination) {
  const SYSTEMTIME& time = GetParam().time;
  if (time.wYear > 30827 || (time.wMonth == 2 && time.wDay == 29)) {
    SKIP_UNDER_WINE(kWineTakesInvalidDates);
  }
  FILETIME fileTime = FileTimeOf(kSentinel);
  EXPECT_FALSE(support::platform::SystemTimeToFileTime(&GetParam().time, &fileTime));
  EXPECT_EQ(Ticks(fileTime), kSentinel);
}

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

TEST(SystemTimeToFileTime, AcceptsTheWholeWindowsRange) {
  for (const SYSTEMTIME& time :
       {MakeSystemTime(1601, 1, 1), MakeSystemTime(2000, 2, 29), MakeSystemTime(2400, 2, 29),
        MakeSystemTime(30827, 12, 31, 23, 59, 59, 999)}) {
    FILETIME fileTime{};
    ASSERT_TRUE(support::platform::SystemTimeToFileTime(&time, &fileTime)) << Fields(time);
    SYSTEMTIME back{};
    ASSERT_TRUE(support::platform::FileTimeToSystemTime(&fileTime, &back));
    back.wDayOfWeek = time.wDayOfWeek;
    EXPECT_EQ(Fields(back), Fields(time));
  }
}

// ---- LocalFileTimeToFileTime -------------------------------------------------------------------

struct LocalCase {
  const char* zone;
  SYSTEMTIME wallClock;
  std::int64_t offsetSeconds;  // local minus UTC at that instant
};

class LocalToUtc : public testing::TestWithParam<LocalCase> {};

TEST_P(LocalToUtc, SubtractsTheOffsetInForceAtThatInstant) {
  const LocalCase& c = GetParam();
  USE_ZONE(c.zone);
  FILETIME local{};
  ASSERT_TRUE(support::platform::SystemTimeToFileTime(&c.wallClock, &local));
  // Sub-second ticks below the millisecond survive too.
  local = FileTimeOf(Ticks(local) + 4567);
  FILETIME utc = FileTimeOf(kSentinel);
  ASSERT_TRUE(support::platform::LocalFileTimeToFileTime(&local, &utc));
  EXPECT_EQ(static_cast<std::int64_t>(Ticks(local) - Ticks(utc)),
            c.offsetSeconds * static_cast<std::int64_t>(kTicksPerSecond));
}

INSTANTIATE_TEST_SUITE_P(
    Zones, LocalToUtc,
    testing::Values(
        LocalCase{"Europe/Berlin", MakeSystemTime(2007, 1, 15, 12, 0, 0, 123), 3600},
        LocalCase{"Europe/Berlin", MakeSystemTime(2007, 7, 15, 12, 0, 0, 123), 7200},
        LocalCase{"Europe/Berlin", MakeSystemTime(2007, 3, 25, 1, 59, 59), 3600},
        LocalCase{"Europe/Berlin", MakeSystemTime(2007, 3, 25, 3, 0, 0), 7200},
        LocalCase{"Europe/Berlin", MakeSystemTime(2007, 10, 28, 3, 0, 0), 3600},
        LocalCase{"Europe/Berlin", MakeSystemTime(2050, 7, 1), 7200},
        LocalCase{"America/New_York", MakeSystemTime(2007, 1, 15, 12), -5 * 3600},
        LocalCase{"America/New_York", MakeSystemTime(2007, 7, 15, 12), -4 * 3600},
        LocalCase{"Asia/Kolkata", MakeSystemTime(2007, 7, 15, 12), 5 * 3600 + 1800},
        LocalCase{"America/St_Johns", MakeSystemTime(2007, 1, 15, 12), -(3 * 3600 + 1800)},
        LocalCase{"UTC", MakeSystemTime(1601, 1, 1), 0}));

TEST(LocalFileTimeToFileTime, WorksInPlace) {
  USE_ZONE("Europe/Berlin");
  const SYSTEMTIME july = MakeSystemTime(2007, 7, 15, 12, 0, 0, 500);
  FILETIME time{};
  ASSERT_TRUE(support::platform::SystemTimeToFileTime(&july, &time));
  const std::uint64_t local = Ticks(time);
  ASSERT_TRUE(support::platform::LocalFileTimeToFileTime(&time, &time));
  EXPECT_EQ(Ticks(time), local - 2 * kTicksPerHour);
}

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
  const FILETIME local = FileTimeOf(0x7FFFFFFFFFFFFFFF);
  FILETIME utc = FileTimeOf(kSentinel);
  EXPECT_FALSE(support::platform::LocalFileTimeToFileTime(&local, &utc));
  EXPECT_EQ(Ticks(utc), kSentinel);
}

// ---- Missing records ---------------------------------------------------------------------------

TEST(TimeConversions, FailForAMissingRecordInsteadOfCrashing) {
  using namespace support::platform;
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
  EXPECT_EQ(Ticks(fileOut), kSentinel);
}

// ---- Sleep -------------------------------------------------------------------------------------

TEST(Sleep, ReturnsAfterAtLeastTheGivenTime) {
  for (std::uint32_t milliseconds : {0u, 1u, 15u}) {
    const auto start = chrono::steady_clock::now();
    support::platform::Sleep(milliseconds);
    // A lower bound only: sleeping never ends early.
    EXPECT_GE(chrono::steady_clock::now() - start, chrono::milliseconds{milliseconds});
  }
}

}  // namespace
