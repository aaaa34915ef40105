#pragma once
// FILETIME arithmetic, the same for both backends: 100-nanosecond ticks since 1 January 1601
// (UTC), and their relation to the seconds since 1970 that POSIX and the C runtime count.
#include <cstdint>

#include "support/platform/types.h"

namespace support::platform {

inline constexpr std::uint64_t kFileTimeTicksPerMillisecond = 10'000;
inline constexpr std::uint64_t kFileTimeTicksPerSecond = 1000 * kFileTimeTicksPerMillisecond;
// Seconds from 1 January 1601 to 1 January 1970.
inline constexpr std::int64_t kSecondsFrom1601To1970 = 11'644'473'600;
// SystemTimeToFileTime accepts the years 1601 to 30827.
inline constexpr int kFirstFileTimeYear = 1601;
inline constexpr int kLastFileTimeYear = 30827;
// Windows refuses FILETIMEs with the top bit set.
inline constexpr std::uint64_t kLargestFileTime = 0x7FFF'FFFF'FFFF'FFFF;

inline std::uint64_t TicksOf(const FILETIME& time) {
  return (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
}

inline FILETIME FileTimeOfTicks(std::uint64_t ticks) {
  FILETIME time{};
  time.dwLowDateTime = static_cast<std::uint32_t>(ticks);
  time.dwHighDateTime = static_cast<std::uint32_t>(ticks >> 32);
  return time;
}

// The FILETIME of an instant given as seconds and nanoseconds since 1970; the instant must not
// lie before 1601.
inline FILETIME FileTimeOfUnixTime(std::int64_t seconds, std::uint32_t nanoseconds) {
  return FileTimeOfTicks(static_cast<std::uint64_t>(seconds + kSecondsFrom1601To1970) *
                             kFileTimeTicksPerSecond +
                         nanoseconds / 100);
}

}  // namespace support::platform
