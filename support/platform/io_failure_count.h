#pragma once
// The counting half of the I/O failure switch, shared by both backends: each backend asks
// TakeIoFailure at every call site and then leaves the error in its own way (errno and the last
// error, with the errno value that backend itself gives for that error).
#include <cstdint>

#include "support/platform/platform.h"

namespace support::platform {

// Counts one call of the kind; true with the Windows error to report when this call is to fail.
bool TakeIoFailure(IoCall kind, std::uint32_t* windowsError);

// Called by FailNthIoCall whenever a kind is switched on, before its countdown starts: a backend
// some of whose calls of that kind are made by code that is not its own (the C runtime's stream
// reads and writes on Windows) routes them through the switch from then on.
void PrepareIoFailure(IoCall kind);

}  // namespace support::platform
