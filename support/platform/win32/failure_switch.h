#pragma once
// The I/O failure switch of the win32 backend: every site that opens, renames or removes a file,
// or sets its attributes or times, asks SwitchedToFail first, so a test can make each step of an
// operation fail in turn as on the posix backend.
#include "support/platform/platform.h"
#include "support/platform/test_hooks.h"

namespace support::platform::win32 {

// Counts one call of the kind; true (with the last error and errno set) when it is to fail.
bool SwitchedToFail(IoCall kind);

// From the first call on, the C runtime's reads and writes of disk files (the streams' and the
// low-level _read/_write's) ask SwitchedToFail first, as the backend's own calls do. Made only
// when a test switches Read or Write on; the standard handles are never counted.
void RouteStreamIoThroughSwitch();

}  // namespace support::platform::win32
