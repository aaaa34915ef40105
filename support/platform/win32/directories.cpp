// Working directory, drive selection and single directory levels: the C runtime's calls.
#include <direct.h>
#include <windows.h>

#include <cerrno>
#include <cwctype>

#include "support/platform/platform.h"
#include "support/platform/test_hooks.h"
#include "support/platform/win32/failure_switch.h"

namespace support::platform {

char* GetWorkingDirectory(char* buffer, int size) {
  if (!buffer || size <= 0) {
    errno = EINVAL;
    return nullptr;
  }
  // A directory that does not fit leaves an empty text, never a cut one or what was there.
  if (::_getcwd(buffer, size)) return buffer;
  buffer[0] = '\0';
  return nullptr;
}

namespace {

// The drive's current directory is kept in its "=X:" variable, where selecting the drive looks
// for it. Not every C runtime's _chdir writes it (Wine's does not), so it is written here.
void RememberDriveDirectory() {
  wchar_t current[MAX_PATH];
  const DWORD length = ::GetCurrentDirectoryW(MAX_PATH, current);
  if (length < 2 || length >= MAX_PATH || current[1] != L':') return;
  const wchar_t variable[] = {L'=', static_cast<wchar_t>(::towupper(current[0])), L':', L'\0'};
  ::SetEnvironmentVariableW(variable, current);
}

}  // namespace

int ChangeDirectory(const char* path) {
  if (!path) {
    errno = EINVAL;
    return -1;
  }
  if (::_chdir(path) != 0) return -1;
  RememberDriveDirectory();
  return 0;
}

// A drive whose directory has gone since is entered at its root.
int SelectDrive(int drive) {
  if (drive < 1 || drive > 26) {
    errno = EACCES;
    return -1;
  }
  if (::_chdrive(drive) == 0) return 0;
  const char root[] = {static_cast<char>('A' + drive - 1), ':', '\\', '\0'};
  return ChangeDirectory(root);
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
  if (IsDriveRoot(path)) {  // whatever path names it: another drive's folder, a mapped letter
    errno = EACCES;
    return -1;
  }
  return ::_rmdir(path) == 0 ? 0 : -1;
}

}  // namespace support::platform
