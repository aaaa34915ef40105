#pragma once
// Shared by the date and time tests: a scoped time zone and readable forms of the records.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "support/datetime/stamp.h"
#include "support/platform/platform.h"
#include "support/platform/test_hooks.h"

namespace datetime_testing {

// Runs the local-time functions in a named zone for the scope's life, through the platform's
// time-zone test seam. Selected() is false, with the reason in WhyNot(), when the backend cannot
// express the zone (no tzdata file for it on Linux; no rule for it in the win32 seam's table).
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone)
      : selected_(support::platform::SelectTestTimeZone(zone, &whyNot_)) {}
  ~ZoneScope() {
    if (selected_) support::platform::SelectTestTimeZone(nullptr, nullptr);
  }
  ZoneScope(const ZoneScope&) = delete;
  ZoneScope& operator=(const ZoneScope&) = delete;

  bool Selected() const { return selected_; }
  const char* WhyNot() const { return whyNot_; }

 private:
  const char* whyNot_ = "";
  bool selected_;
};

// The local breakdown of a time as a reference for the library's: the C library's on Linux; on
// Windows the platform's, since the C runtime does not follow the zone seam (the platform's
// breakdown is checked against known instants in tests/platform/time_test.cpp).
inline void LocalBreakdown(std::time_t value, std::tm* local) {
#ifdef _WIN32
  support::platform::LocalBreakdown(value, local);
#else
  localtime_r(&value, local);
#endif
}

// The offset of local time from UTC applied in `local`, the breakdown of `value`.
inline long OffsetSeconds(const std::tm& local, std::time_t value) {
#ifdef _WIN32
  std::tm asUtc = local;  // the local reading taken as UTC, less the instant it stands for
  return static_cast<long>(_mkgmtime(&asUtc) - value);
#else
  (void)value;
  return local.tm_gmtoff;
#endif
}

inline support::DateTimeStamp MakeStamp(int year, int month, int day, int hour = 0, int minute = 0,
                                        int second = 0) {
  support::DateTimeStamp stamp{};
  stamp.date.year = static_cast<std::uint16_t>(year);
  stamp.date.month = static_cast<std::uint8_t>(month);
  stamp.date.day = static_cast<std::uint8_t>(day);
  stamp.time.hour = static_cast<std::uint8_t>(hour);
  stamp.time.minute = static_cast<std::uint8_t>(minute);
  stamp.time.second = static_cast<std::uint8_t>(second);
  return stamp;
}

// "2007-03-05 14:07:09 r0": every field, the reserved byte included.
inline std::string Fields(const support::DateTimeStamp& stamp) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d r%d", stamp.date.year,
                stamp.date.month, stamp.date.day, stamp.time.hour, stamp.time.minute,
                stamp.time.second, stamp.time.reserved);
  return text;
}

inline std::string Fields(const support::SYSTEMTIME& time) {
  char text[80];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u wd%u", time.wYear,
                time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond, time.wMilliseconds,
                time.wDayOfWeek);
  return text;
}

inline std::uint64_t Ticks(const support::FILETIME& time) {
  return (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
}

inline support::FILETIME FileTimeOf(std::uint64_t ticks) {
  return support::FILETIME{static_cast<std::uint32_t>(ticks),
                           static_cast<std::uint32_t>(ticks >> 32)};
}

inline support::SYSTEMTIME MakeSystemTime(int year, int month, int day, int hour = 0,
                                          int minute = 0, int second = 0, int milliseconds = 0,
                                          int dayOfWeek = 0) {
  support::SYSTEMTIME time{};
  time.wYear = static_cast<std::uint16_t>(year);
  time.wMonth = static_cast<std::uint16_t>(month);
  time.wDay = static_cast<std::uint16_t>(day);
  time.wHour = static_cast<std::uint16_t>(hour);
  time.wMinute = static_cast<std::uint16_t>(minute);
  time.wSecond = static_cast<std::uint16_t>(second);
  time.wMilliseconds = static_cast<std::uint16_t>(milliseconds);
  time.wDayOfWeek = static_cast<std::uint16_t>(dayOfWeek);
  return time;
}

}  // namespace datetime_testing

// Sets the zone for the rest of the test. Where the backend cannot express the zone the test
// fails on Linux (tzdata is installed with the build's packages) and skips on Windows, whose seam
// holds the rules of a fixed set of zones.
#ifdef _WIN32
#define USE_ZONE(zone)                          \
  datetime_testing::ZoneScope zoneScope_{zone}; \
  if (!zoneScope_.Selected())                   \
  GTEST_SKIP() << "Windows: " << zoneScope_.WhyNot() << " (" << (zone) << ")"
#else
#define USE_ZONE(zone)                          \
  datetime_testing::ZoneScope zoneScope_{zone}; \
  ASSERT_TRUE(zoneScope_.Selected()) << zoneScope_.WhyNot() << " (" << (zone) << ")"
#endif
