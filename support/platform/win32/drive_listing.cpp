// The drive table read back on Windows: the list of drives the system has now.
#include <windows.h>
#include <winnetwk.h>

#include <cstdio>
#include <cstring>

#include "support/platform/drive_table.h"
#include "support/platform/platform.h"

namespace support::platform {
namespace {

// The letter of the index-th drive the system has, or 0 past the last one.
char NthDriveLetter(int index) {
  const DWORD drives = ::GetLogicalDrives();
  for (int letter = 0; letter < 26; ++letter) {
    if ((drives & (DWORD{1} << letter)) == 0) continue;
    if (index-- == 0) return static_cast<char>('A' + letter);
  }
  return 0;
}

}  // namespace

bool GetDriveTableEntry(int index, DriveTableEntry* entry) {
  if (!entry || index < 0) return false;
  const char letter = NthDriveLetter(index);
  if (letter == 0) return false;
  *entry = DriveTableEntry{};
  entry->letter = letter;
  const char root[] = {letter, ':', '\\', '\0'};
  const UINT previousMode = ::SetErrorMode(SEM_FAILCRITICALERRORS);
  entry->kind = DriveKindOfType(::GetDriveTypeA(root));
  const bool present = ::GetFileAttributesA(root) != INVALID_FILE_ATTRIBUTES;
  ::SetErrorMode(previousMode);
  std::snprintf(entry->root, sizeof(entry->root), "%s", root);
  entry->mountEntry = MountEntry::Missing;
  entry->state = present ? DriveState::Ready : DriveState::Unavailable;
  if (entry->kind == DriveKind::Network) {
    const char device[] = {letter, ':', '\0'};
    DWORD size = sizeof(entry->remoteName);
    const DWORD result = ::WNetGetConnectionA(device, entry->remoteName, &size);
    if (result != NO_ERROR && result != ERROR_CONNECTION_UNAVAIL) entry->remoteName[0] = '\0';
    if (result == ERROR_CONNECTION_UNAVAIL) entry->state = DriveState::NotConnected;
  }
  return true;
}

// The system's own drives are always there to be read: no file names them, none is missing,
// so nothing asks the user to write a table.
void GetDriveTableSource(DriveTableSource* source) {
  if (!source) return;
  *source = DriveTableSource{};
  source->present = true;
  source->readable = true;
}

}  // namespace support::platform
