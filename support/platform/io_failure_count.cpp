// The test hook's state: one countdown per kind of call, each firing once.
#include "support/platform/io_failure_count.h"

#include <array>
#include <cstddef>

namespace support::platform {
namespace {

struct Switch {
  int callsUntilFailure = 0;  // 0 while off
  std::uint32_t error = ErrorSuccess;
};

// SetTimes must stay the highest IoCall value, since SwitchOf indexes without a bounds check.
constexpr std::size_t kKinds = static_cast<std::size_t>(IoCall::SetTimes) + 1;
std::array<Switch, kKinds> switches;

Switch& SwitchOf(IoCall kind) { return switches[static_cast<std::size_t>(kind)]; }

}  // namespace

void FailNthIoCall(IoCall kind, int n, std::uint32_t windowsError) {
  if (n > 0) PrepareIoFailure(kind);
  Switch& entry = SwitchOf(kind);
  // Zero or a negative n switches the kind off, and a new call replaces any countdown still
  // running.
  entry.callsUntilFailure = n > 0 ? n : 0;
  entry.error = windowsError;
}

bool IoFailurePending(IoCall kind) { return SwitchOf(kind).callsUntilFailure > 0; }

void ClearIoFailures() { switches = {}; }

bool TakeIoFailure(IoCall kind, std::uint32_t* windowsError) {
  Switch& entry = SwitchOf(kind);
  // With n = 3, two calls return false and the third brings the count to 0 and fails; later calls
  // stop at the first test, leaving *windowsError untouched.
  if (entry.callsUntilFailure <= 0 || --entry.callsUntilFailure > 0) return false;
  *windowsError = entry.error;
  return true;
}

}  // namespace support::platform
