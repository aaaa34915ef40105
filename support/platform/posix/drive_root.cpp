#include "support/platform/posix/drive_root.h"

#include <sys/stat.h>

#include "support/platform/platform.h"
#include "support/platform/posix/drive_table.h"
#include "support/platform/posix/path.h"

namespace support::platform::posix {
namespace {

bool SameIdentity(const struct stat& entry, const std::string& directory) {
  struct stat other;
  return ::stat(directory.c_str(), &other) == 0 && other.st_dev == entry.st_dev &&
         other.st_ino == entry.st_ino;
}

}  // namespace

bool IsDriveRootEntry(const std::string& posixPath) {
  struct stat entry;
  if (::lstat(posixPath.c_str(), &entry) != 0 || !S_ISDIR(entry.st_mode)) return false;
  if (SameIdentity(entry, "/")) return true;
  for (const char letter : Letters()) {
    const std::optional<DriveEntry> drive = LookupDrive(letter);
    if (drive && SameIdentity(entry, drive->root)) return true;
  }
  return false;
}

}  // namespace support::platform::posix

namespace support::platform {

bool IsDriveRoot(const char* path) {
  posix::ResolvedPath resolved;
  if (!path || !posix::ResolvePath(path, &resolved)) return false;
  return posix::IsDriveRootEntry(resolved.posixPath);
}

}  // namespace support::platform
