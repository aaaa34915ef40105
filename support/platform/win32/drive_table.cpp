// The drive table of the posix backend has no counterpart here: Windows has its real drives,
// mapped by the system, so mappings are refused and there is no table file to read again.
#include <windows.h>

#include "support/platform/drive_table.h"

namespace support::platform {

bool SetDriveMapping(char, DriveKind, const char*, const char*) {
  ::SetLastError(ERROR_NOT_SUPPORTED);
  return false;
}

void ClearDriveMapping(char) {}

void ReloadDriveTable() {}

}  // namespace support::platform
