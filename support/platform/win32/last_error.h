#pragma once
// The win32 backend's last error: the system's own (GetLastError), under the names the posix
// backend gives its emulation of it (posix/last_error.h), so both backends read alike.
#include <cstdint>

namespace support::platform::win32 {

void SetLastError(std::uint32_t error);
std::uint32_t LastError();

}  // namespace support::platform::win32
