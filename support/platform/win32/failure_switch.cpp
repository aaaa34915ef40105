// The I/O failure switch of the win32 backend: the backend's own call sites ask SwitchedToFail;
// the reads and writes of streams, which the C runtime makes, reach it through the C runtime's
// imports of ReadFile and WriteFile (stream_io_switch.cpp).
#include "support/platform/win32/failure_switch.h"

#include <windows.h>

#include <cerrno>

#include "support/platform/folder_handle.h"
#include "support/platform/io_failure_count.h"

namespace support::platform {
namespace win32 {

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
    case ErrorTooManyOpenFiles: return EMFILE;
    case ERROR_DIRECTORY: return ENOTDIR;
    default: return EIO;
  }
}

bool SwitchedToFail(IoCall kind) {
  std::uint32_t error = ErrorSuccess;
  if (!TakeIoFailure(kind, &error)) return false;
  errno = ErrnoFor(error);
  ::SetLastError(error);
  return true;
}

}  // namespace win32

void PrepareIoFailure(IoCall kind) {
  if (kind == IoCall::Read || kind == IoCall::Write) win32::RouteStreamIoThroughSwitch();
}

}  // namespace support::platform
