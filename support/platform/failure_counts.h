#pragma once
// The counting halves of the test hooks (test_hooks.h), written once for both backends. The
// library holds only the counts and the calls that spend them; the hooks that set them, which
// only tests call, are in the test seams library (test_hooks.cpp), so a product holds none.
#include <array>
#include <cstddef>
#include <cstdint>

#include "support/platform/errors.h"
#include "support/platform/test_hooks.h"

namespace support::platform {

// What the hooks have set: allocations left until the one that fails, and one countdown per
// kind of I/O call; 0 while off. Each fires once.
struct IoFailureCountdown {
  int callsUntilFailure = 0;
  std::uint32_t error = ErrorSuccess;
};
inline constexpr std::size_t kIoCallKinds = static_cast<std::size_t>(IoCall::SetTimes) + 1;
struct FailureCounts {
  int allocationsUntilFailure = 0;
  std::array<IoFailureCountdown, kIoCallKinds> ioCalls{};
};
extern FailureCounts failureCounts;

// Counts one allocation request (also one refused for its size, so that a test can count the
// calls a function makes without knowing the sizes); true when this request is to fail.
bool TakeAllocationFailure();
// Counts one call of the kind; true with the Windows error to report when this call is to fail.
bool TakeIoFailure(IoCall kind, std::uint32_t* windowsError);

// Called by FailNthIoCall whenever a kind is switched on, before its countdown starts: a backend
// some of whose calls of that kind are made by code that is not its own (the C runtime's stream
// reads and writes on Windows) routes them through the switch from then on. Each backend's
// stream_io_switch.cpp, in the test seams library.
void PrepareIoFailure(IoCall kind);

}  // namespace support::platform
