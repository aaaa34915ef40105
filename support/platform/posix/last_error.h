#pragma once
// The posix backend's last error: what GetLastError answers on Windows, a Windows error number
// (support/platform/errors.h) that each failing call leaves for its caller.
#include <cstdint>

namespace support::platform::posix {

void SetLastError(std::uint32_t error);
std::uint32_t LastError();

}  // namespace support::platform::posix
