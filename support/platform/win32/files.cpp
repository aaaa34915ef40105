// Single-file services: the C runtime's streams and file calls and the Win32 ones they stand for,
// each behind the I/O failure switch.
#include <windows.h>

#include <cerrno>
#include <cstdio>

#include "support/platform/platform.h"
#include "support/platform/test_hooks.h"
#include "support/platform/win32/failure_switch.h"

namespace support::platform {

bool SetFileTimes(const char* path, const FILETIME* creation, const FILETIME* lastAccess,
                  const FILETIME* lastWrite) {
  if (!path) return false;
  if (win32::SwitchedToFail(IoCall::SetTimes)) return false;
  const HANDLE file = ::CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool set = ::SetFileTime(file, creation, lastAccess, lastWrite) != 0;
  const DWORD error = ::GetLastError();
  ::CloseHandle(file);
  if (!set) ::SetLastError(error);  // the failure of SetFileTime, not of the close after it
  return set;
}

std::uint32_t ProbeExclusiveOpen(const char* path) {
  if (!path) return ERROR_INVALID_PARAMETER;
  if (win32::SwitchedToFail(IoCall::Open)) return ::GetLastError();
  const HFILE file = ::_lopen(path, OF_READ | OF_SHARE_EXCLUSIVE);
  if (file == HFILE_ERROR) return ::GetLastError();
  ::_lclose(file);
  return ErrorSuccess;
}

std::FILE* OpenStream(const char* path, const char* mode) {
  if (!path || !mode) {
    errno = EINVAL;
    return nullptr;
  }
  if (win32::SwitchedToFail(IoCall::Open)) return nullptr;
  return std::fopen(path, mode);
}

int RemoveFile(const char* path) {
  if (!path) {
    errno = EINVAL;
    return -1;
  }
  if (win32::SwitchedToFail(IoCall::Remove)) return -1;
  return std::remove(path) == 0 ? 0 : -1;
}

int RenameFile(const char* from, const char* to) {
  if (!from || !to) {
    errno = EINVAL;
    return -1;
  }
  if (win32::SwitchedToFail(IoCall::Rename)) return -1;
  if (IsDriveRoot(from)) {  // whatever path names it: another drive's folder, a mapped letter
    errno = EACCES;
    return -1;
  }
  return std::rename(from, to) == 0 ? 0 : -1;
}

}  // namespace support::platform
