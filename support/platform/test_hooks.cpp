// The test hooks that set the failure counts (failure_counts.h). Built into the test seams
// library, which only the tests link.
#include "support/platform/test_hooks.h"

#include <cstddef>

#include "support/platform/failure_counts.h"

namespace support::platform {

void FailNthAllocation(int n) { failureCounts.allocationsUntilFailure = n > 0 ? n : 0; }

void FailNthIoCall(IoCall kind, int n, std::uint32_t windowsError) {
  if (n > 0) PrepareIoFailure(kind);
  IoFailureCountdown& entry = failureCounts.ioCalls[static_cast<std::size_t>(kind)];
  entry.callsUntilFailure = n > 0 ? n : 0;
  entry.error = windowsError;
}

bool IoFailurePending(IoCall kind) {
  return failureCounts.ioCalls[static_cast<std::size_t>(kind)].callsUntilFailure > 0;
}

void ClearIoFailures() { failureCounts.ioCalls = {}; }

}  // namespace support::platform
