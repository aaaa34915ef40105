// Working directory, drive selection and single directory levels: the C runtime's calls.
#include <direct.h>
#include <windows.h>

#include <cerrno>

#include "support/platform/platform.h"
#include "support/platform/win32/failure_switch.h"

namespace support::platform {

char* GetWorkingDirectory(char* buffer, int size) {
  if (!buffer || size <= 0) {
    errno = EINVAL;
    return nullptr;
  }
  return ::_getcwd(buffer, size);
}

int ChangeDirectory(const char* path) {
  if (!path) {
    errno = EINVAL;
    return -1;
  }
  return ::_chdir(path) == 0 ? 0 : -1;
}

int SelectDrive(int drive) {
  if (drive < 1 || drive > 26) {
    errno = EACCES;
    return -1;
  }
  return ::_chdrive(drive) == 0 ? 0 : -1;
}

int CurrentDrive() { return ::_getdrive(); }

// The system itself matches names without regard to case: there is nothing to keep.
void BeginFillingNewFolders() {}

void EndFillingNewFolders() {}

int MakeDirectory(const char* path) {
  if (!path) {
    errno = EINVAL;
    return -1;
  }
  return ::_mkdir(path) == 0 ? 0 : -1;
}

int RemoveEmptyDirectory(const char* path) {
  if (!path) {
    errno = EINVAL;
    return -1;
  }
  if (win32::SwitchedToFail(IoCall::Remove)) return -1;
  return ::_rmdir(path) == 0 ? 0 : -1;
}

}  // namespace support::platform
