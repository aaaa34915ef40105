#pragma once
// Shared by the date and time tests: a scoped time zone and readable forms of the records.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "support/datetime/stamp.h"
#include "tests/support/environment.h"

namespace datetime_testing {

// Runs the local-time functions in a named zone for the scope's life. Zone names are looked up
// in the tzdata files; a missing file would silently mean UTC, so it is reported instead.
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) {
    const char* previous = std::getenv("TZ");
    hadPrevious_ = previous != nullptr;
    if (hadPrevious_) previous_ = previous;
    testing_support::SetEnvironment("TZ", zone);
    tzset();
  }
  ~ZoneScope() {
    if (hadPrevious_) {
      testing_support::SetEnvironment("TZ", previous_);
    } else {
      testing_support::UnsetEnvironment("TZ");
    }
    tzset();
  }
  ZoneScope(const ZoneScope&) = delete;
  ZoneScope& operator=(const ZoneScope&) = delete;

 private:
  bool hadPrevious_ = false;
  std::string previous_;
};

// Names of the form Area/City must exist under /usr/share/zoneinfo; POSIX rule strings need no
// files.
inline bool ZoneAvailable(const char* zone) {
  if (zone[0] == '<' || std::string(zone).find('/') == std::string::npos) return true;
  std::error_code error;
  return std::filesystem::exists(std::string("/usr/share/zoneinfo/") + zone, error);
}

// The C library's local breakdown of a time, on either system.
inline void LocalBreakdown(std::time_t value, std::tm* local) {
#ifdef _WIN32
  localtime_s(local, &value);
#else
  localtime_r(&value, local);
#endif
}

// The offset of local time from UTC the C library applied in `local`, the breakdown of `value`.
inline long OffsetSeconds(const std::tm& local, std::time_t value) {
#ifdef _WIN32
  std::tm asUtc = local;  // the local reading taken as UTC, less the instant it stands for
  return static_cast<long>(_mkgmtime(&asUtc) - value);
#else
  (void)value;
  return local.tm_gmtoff;
#endif
}

inline support::DateTimeStamp MakeStamp(int year, int month, int day, int hour = 0,
                                        int minute = 0, int second = 0) {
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
                time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond,
                time.wMilliseconds, time.wDayOfWeek);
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

// Sets the zone for the rest of the test; stops the test when its tzdata file is missing. The
// Windows C runtime reads TZ by rules of its own (and wrongly for zones like Europe/Berlin under
// Wine), so there the zone tests wait for a zone seam that both backends honour.
#ifdef _WIN32
#define USE_ZONE(zone) \
  GTEST_SKIP() << "Windows: no zone switch through TZ on the win32 backend yet (" << zone << ")"
#else
#define USE_ZONE(zone)                                                           \
  ASSERT_TRUE(datetime_testing::ZoneAvailable(zone)) << "tzdata lacks " << zone; \
  datetime_testing::ZoneScope zoneScope_ { zone }
#endif
