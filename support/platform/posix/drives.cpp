// Drive types and free space of the emulated drive letters.
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cstdint>
#include <limits>

#include "support/platform/drive_table.h"
#include "support/platform/posix/connect.h"
#include "support/platform/posix/mount_point.h"
#include "support/platform/posix/network.h"

namespace support::platform {
namespace {

// A network letter is reachable only while mounted; its directory alone is just the empty
// mount point, and one whose file system does not answer or whose connect has been started but
// not finished is not reachable either. A local letter is reachable while its directory exists.
// The mount point of a network letter is asked only in a child process that is given up after
// a short bound, so a hung server cannot block the question.
bool RootReachable(const posix::DriveEntry& entry) {
  if (entry.kind == DriveKind::Network) {
    return !posix::IsConnectPending(entry.letter) && posix::IsConnected(entry.root);
  }
  struct stat status {};
  return ::stat(entry.root.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

// Anything but a drive designator answers "no root directory", as Windows does for a bad root.
unsigned GetDriveTypeA(const char* root) {
  const std::optional<posix::DriveEntry> entry = posix::DriveOfDesignator(root, true);
  if (!entry || !RootReachable(*entry)) return DriveNoRootDir;
  return DriveTypeOfKind(entry->kind);
}

bool GetFreeBytesAvailable(const char* root, std::uint64_t* freeBytesToCaller) {
  if (!freeBytesToCaller) return false;
  *freeBytesToCaller = 0;
  const std::optional<posix::DriveEntry> entry = posix::DriveOfDesignator(root, true);
  if (!entry || (entry->kind == DriveKind::Network && !posix::IsConnected(entry->root))) {
    return false;
  }
  struct statvfs volume {};
  if (::statvfs(entry->root.c_str(), &volume) != 0) return false;
  const std::uint64_t blocks = volume.f_bavail;
  const std::uint64_t blockSize = volume.f_frsize;
  const std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
  *freeBytesToCaller = (blockSize != 0 && blocks > most / blockSize) ? most : blocks * blockSize;
  return true;
}

}  // namespace support::platform
