// The I/O failure switch of the win32 backend: the backend's own call sites ask SwitchedToFail;
// the reads and writes of streams, which the C runtime makes, reach it through the C runtime's
// imports of ReadFile and WriteFile (stream_io_switch.cpp).
#include "support/platform/win32/failure_switch.h"

#include <windows.h>

#include <cerrno>

#include "support/platform/failure_counts.h"
#include "support/platform/test_hooks.h"
#include "support/platform/win32/last_error.h"

namespace support::platform {
namespace win32 {

bool SwitchedToFail(IoCall kind) {
  std::uint32_t error = ErrorSuccess;
  if (!TakeIoFailure(kind, &error)) return false;
  errno = CRuntimeErrnoFromError(error);
  SetLastError(error);
  return true;
}

}  // namespace win32

}  // namespace support::platform
