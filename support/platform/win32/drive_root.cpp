// Drive roots and folders below others, by the identity of the real files.
#include <windows.h>

#include <string>

#include "support/platform/platform.h"
#include "support/platform/win32/quiet_drive_errors.h"

namespace support::platform {
namespace {

using win32::QuietDriveErrors;

struct FileIdentity {
  DWORD volume = 0;
  DWORD indexHigh = 0;
  DWORD indexLow = 0;
};

// The identity of the directory itself; a symbolic link is opened as the link, not its target.
bool IdentityOf(const char* path, FileIdentity* identity) {
  const HANDLE file = ::CreateFileA(
      path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION information;
  const bool read = ::GetFileInformationByHandle(file, &information) != 0;
  ::CloseHandle(file);
  if (!read) return false;
  *identity = {information.dwVolumeSerialNumber, information.nFileIndexHigh,
               information.nFileIndexLow};
  return true;
}

bool SameIdentity(const FileIdentity& a, const FileIdentity& b) {
  return a.volume == b.volume && a.indexHigh == b.indexHigh && a.indexLow == b.indexLow;
}

// The folder's final path, links followed ("\\?\C:\a\b"), so that every spelling, drive
// letter and link of one folder reads the same.
bool FinalFolderPath(const char* path, std::string* finalPath) {
  const HANDLE folder =
      ::CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return false;
  char buffer[32768];
  const DWORD length = ::GetFinalPathNameByHandleA(folder, buffer, sizeof(buffer), 0);
  BY_HANDLE_FILE_INFORMATION information;
  const bool isFolder = ::GetFileInformationByHandle(folder, &information) &&
                        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  ::CloseHandle(folder);
  if (!isFolder || length == 0 || length >= sizeof(buffer)) return false;
  finalPath->assign(buffer, length);
  while (!finalPath->empty() && finalPath->back() == '\\') finalPath->pop_back();
  return true;
}

}  // namespace

bool IsSameOrBelow(const char* path, const char* directory) {
  std::string inner, outer;
  if (!path || !directory || !FinalFolderPath(path, &inner) ||
      !FinalFolderPath(directory, &outer) || inner.size() < outer.size()) {
    return false;
  }
  if (::CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, inner.data(),
                       static_cast<int>(outer.size()), outer.data(),
                       static_cast<int>(outer.size())) != CSTR_EQUAL) {
    return false;
  }
  return inner.size() == outer.size() || inner[outer.size()] == '\\';
}

// Every letter is asked, not only those GetLogicalDrives names: a letter defined after the
// process started may be missing there (Wine reads its letters once). The identity of the path
// itself decides, so a link to a root is never a root; the attribute word is not asked, since a
// mounted volume's root may carry the reparse-point bit.
bool IsDriveRoot(const char* path) {
  if (!path || path[0] == '\0') return false;
  const QuietDriveErrors quiet;
  const DWORD attributes = ::GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return false;
  }
  FileIdentity identity;
  if (!IdentityOf(path, &identity)) return false;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const char root[] = {letter, ':', '\\', '\0'};
    FileIdentity rootIdentity;
    if (IdentityOf(root, &rootIdentity) && SameIdentity(identity, rootIdentity)) return true;
  }
  return false;
}

}  // namespace support::platform
