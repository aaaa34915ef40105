// The working directory held as an open directory descriptor, with every drive's current
// directory beside it, so that a caller returns exactly where it was: fchdir needs no name.
#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <new>

#include "support/platform/platform.h"
#include "support/platform/posix/drive_table.h"
#include "support/platform/posix/path.h"

namespace support::platform {

struct SavedDirectory {
  int descriptor = -1;
  posix::DriveDirectories driveDirectories;
};

SavedDirectory* SaveWorkingDirectory() {
  // O_PATH: holding the directory needs no right to read it.
  const int descriptor = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) {
    posix::SetLastError(ErrorFromErrno(errno));
    return nullptr;
  }
  SavedDirectory* saved = new (std::nothrow) SavedDirectory;
  if (!saved) {
    ::close(descriptor);
    posix::SetLastError(ErrorNotEnoughMemory);
    return nullptr;
  }
  saved->descriptor = descriptor;
  saved->driveDirectories = posix::RecordedDriveDirectories();
  return saved;
}

bool RestoreWorkingDirectory(const SavedDirectory* saved) {
  if (!saved) return false;
  if (::fchdir(saved->descriptor) != 0) {
    posix::SetLastError(ErrorFromErrno(errno));
    return false;
  }
  posix::RestoreDriveDirectories(saved->driveDirectories);
  return true;
}

void ReleaseSavedDirectory(SavedDirectory* saved) {
  if (!saved) return;
  ::close(saved->descriptor);
  delete saved;
}

}  // namespace support::platform
