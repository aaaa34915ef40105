/*
 * Tells whether a directory is "/" or the root of a mapped drive, and whether one directory lies
 * within another, by comparing device and inode numbers. The root test takes the caller's path
 * through ResolvePath and lstat, then compares the result with "/" and the roots in the drive
 * table. The containment test needs no table: it opens the inner directory and climbs until it
 * meets the outer one.
 */
#include "support/platform/posix/drive_root.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/platform/platform.h"
#include "support/platform/posix/drive_table.h"
#include "support/platform/posix/path.h"

namespace support::platform::posix {
namespace {

// A directory whose status cannot be read, such as a drive root that does not exist, matches
// nothing. stat follows links, so a drive root that is a symbolic link is compared by the
// directory it leads to.
bool SameIdentity(const struct stat& entry, const std::string& directory) {
  struct stat other;
  return ::stat(directory.c_str(), &other) == 0 && other.st_dev == entry.st_dev &&
         other.st_ino == entry.st_ino;
}

}  // namespace

bool IsDriveRootEntry(const std::string& posixPath) {
  struct stat entry;
  return ::lstat(posixPath.c_str(), &entry) == 0 && IsDriveRootStatus(entry);
}

bool IsDriveRootStatus(const struct stat& entry) {
  // After lstat a link is still a link, so one that points to a root is turned away here.
  if (!S_ISDIR(entry.st_mode)) return false;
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

namespace support::platform {
namespace {

bool SameEntry(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Climbs from the open directory by its real ".." until it meets `top` or "/" (whose parent is
// itself). Takes over the descriptor.
bool ClimbMeets(int folder, const struct stat& top) {
  for (;;) {
    struct stat here;
    struct stat above;
    if (::fstat(folder, &here) != 0) break;
    if (SameEntry(here, top)) {
      ::close(folder);
      return true;
    }
    // The parent is opened before the child is closed, because ".." is looked up from the child's
    // descriptor.
    const int parent = ::openat(folder, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(folder);
    if (parent < 0) return false;
    folder = parent;
    if (::fstat(folder, &above) != 0 || SameEntry(above, here)) break;
  }
  ::close(folder);
  return false;
}

}  // namespace

bool IsSameOrBelow(const char* path, const char* directory) {
  posix::ResolvedPath inner;
  posix::ResolvedPath outer;
  if (!path || !directory || !posix::ResolvePath(path, &inner) ||
      !posix::ResolvePath(directory, &outer)) {
    return false;
  }
  struct stat top;
  if (::stat(outer.posixPath.c_str(), &top) != 0 || !S_ISDIR(top.st_mode)) return false;
  const int folder = ::open(inner.posixPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return folder >= 0 && ClimbMeets(folder, top);
}

}  // namespace support::platform
