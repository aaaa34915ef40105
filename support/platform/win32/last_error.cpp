/*
 * Forwards to the calling thread's Windows error value, keeping no copy.
 */
#include "support/platform/win32/last_error.h"

#include <windows.h>

namespace support::platform::win32 {

// Without the leading :: this would call itself.
void SetLastError(std::uint32_t error) { ::SetLastError(error); }

std::uint32_t LastError() { return ::GetLastError(); }

}  // namespace support::platform::win32
