/*
 * Gives the library's version text as a single compile-time constant.
 */
#pragma once

namespace support {

inline constexpr const char* LibraryVersion = "2.0.0";

}  // namespace support
