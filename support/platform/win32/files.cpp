// Single-file services: the C runtime's streams and file calls and the Win32 ones they stand for,
// each behind the I/O failure switch.
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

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

FreeNameRename RenameWritableFileToFreeName(const char*, const char*) {
  return FreeNameRename::NotTaken;
}

namespace {

// DeleteFile refuses a read-only file: its attribute is cleared first, and set back when the
// file still cannot go. A link is left as it is: setting its attributes could reach its target.
int RemoveReadOnlyFile(const char* path) {
  const DWORD attributes = ::GetFileAttributesA(path);
  constexpr DWORD notPlainFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & notPlainFile) != 0 ||
      (attributes & FILE_ATTRIBUTE_READONLY) == 0) {
    return -1;
  }
  if (!::SetFileAttributesA(path, attributes & ~FILE_ATTRIBUTE_READONLY)) return -1;
  if (RemoveFile(path) == 0) return 0;
  ::SetFileAttributesA(path, attributes);
  return -1;
}

}  // namespace

void RemoveFilesOfFolder(const char* folder, const char* const* names, std::size_t count,
                         int* results, ReadOnlyFiles readOnly) {
  std::string path;
  for (std::size_t i = 0; i < count; ++i) {
    results[i] = -1;
    if (folder == nullptr || names[i] == nullptr || std::strpbrk(names[i], "\\/:") != nullptr) {
      continue;
    }
    path = folder;
    if (!path.empty() && path.back() != '\\' && path.back() != '/' && path.back() != ':') {
      path += '\\';
    }
    path += names[i];
    results[i] = RemoveFile(path.c_str());
    if (results[i] != 0 && readOnly == ReadOnlyFiles::Remove) {
      results[i] = RemoveReadOnlyFile(path.c_str());
    }
  }
}

}  // namespace support::platform
