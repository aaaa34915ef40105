// The counts behind the test hooks, and the calls that spend them.
#include "support/platform/failure_counts.h"

namespace support::platform {

FailureCounts failureCounts;

bool TakeAllocationFailure() {
  int& left = failureCounts.allocationsUntilFailure;
  if (left <= 0) return false;
  return --left == 0;
}

bool TakeIoFailure(IoCall kind, std::uint32_t* windowsError) {
  IoFailureCountdown& entry = failureCounts.ioCalls[static_cast<std::size_t>(kind)];
  if (entry.callsUntilFailure <= 0 || --entry.callsUntilFailure > 0) return false;
  *windowsError = entry.error;
  return true;
}

}  // namespace support::platform
