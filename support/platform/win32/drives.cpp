// Drive types and free space, asked of the real drives.
#include <windows.h>

#include <cstring>

#include "support/platform/platform.h"
#include "support/platform/win32/quiet_drive_errors.h"

namespace support::platform {
namespace {

using win32::QuietDriveErrors;

// "G:" becomes "G:\": the drive calls want the root directory, not the drive's current one.
void RootForm(const char* root, char (&out)[MAX_PATH]) {
  const std::size_t length = strnlen(root, MAX_PATH - 2);
  std::memcpy(out, root, length);
  out[length] = '\0';
  if (length == 2 && out[1] == ':') {
    out[2] = '\\';
    out[3] = '\0';
  }
}

}  // namespace

// No text is no drive designator: "no root directory", as on Linux (the system's call would
// answer for the working directory's drive instead).
unsigned GetDriveTypeA(const char* root) {
  if (!root) return DriveNoRootDir;
  char rootForm[MAX_PATH];
  RootForm(root, rootForm);
  return ::GetDriveTypeA(rootForm);
}

bool GetFreeBytesAvailable(const char* root, std::uint64_t* freeBytesToCaller) {
  if (!root || !freeBytesToCaller) return false;
  const QuietDriveErrors quiet;
  char rootForm[MAX_PATH];
  RootForm(root, rootForm);
  ULARGE_INTEGER available;
  if (!::GetDiskFreeSpaceExA(rootForm, &available, nullptr, nullptr)) return false;
  *freeBytesToCaller = available.QuadPart;
  return true;
}

}  // namespace support::platform
