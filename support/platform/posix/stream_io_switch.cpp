// The I/O failure switch for streams on the posix backend: every read and write of a stream is
// the backend's own, made through the switched calls (failure_switch.h), so there is nothing to
// route. Built into the test seams library, as the win32 counterpart is.
#include "support/platform/failure_counts.h"

namespace support::platform {

void PrepareIoFailure(IoCall) {}

}  // namespace support::platform
