// The I/O failure switch of the win32 backend. Reads and writes of streams go through the C
// runtime's own buffers, which no hook reaches; every other kind is honoured.
#include "support/platform/win32/failure_switch.h"

#include <windows.h>

#include <array>
#include <cerrno>

namespace support::platform {
namespace {

struct Switch {
  int callsUntilFailure = 0;  // 0 while off
  std::uint32_t error = ErrorSuccess;
};

constexpr std::size_t kKinds = static_cast<std::size_t>(IoCall::SetTimes) + 1;
std::array<Switch, kKinds> switches;

Switch& SwitchOf(IoCall kind) { return switches[static_cast<std::size_t>(kind)]; }

// The errno the C runtime leaves beside that Windows error, so both tell the same story.
int ErrnoFor(std::uint32_t windowsError) {
  switch (windowsError) {
    case ErrorFileNotFound: return ENOENT;
    case ErrorPathNotFound: return ENOENT;
    case ErrorAccessDenied: return EACCES;
    case ErrorSharingViolation: return EACCES;
    case ErrorAlreadyExists: return EEXIST;
    case ErrorFilenameTooLong: return ENAMETOOLONG;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_INVALID_PARAMETER: return EINVAL;
    case ERROR_DISK_FULL: return ENOSPC;
    case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
    default: return EIO;
  }
}

}  // namespace

void FailNthIoCall(IoCall kind, int n, std::uint32_t windowsError) {
  Switch& entry = SwitchOf(kind);
  entry.callsUntilFailure = n > 0 ? n : 0;
  entry.error = windowsError;
}

bool IoFailurePending(IoCall kind) { return SwitchOf(kind).callsUntilFailure > 0; }

void ClearIoFailures() { switches = {}; }

namespace win32 {

bool SwitchedToFail(IoCall kind) {
  Switch& entry = SwitchOf(kind);
  if (entry.callsUntilFailure <= 0 || --entry.callsUntilFailure > 0) return false;
  errno = ErrnoFor(entry.error);
  ::SetLastError(entry.error);
  return true;
}

}  // namespace win32
}  // namespace support::platform
