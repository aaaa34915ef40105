// The read-only view of the drive table: each letter's state and fstab entry for listings and
// checks. A mounted network letter is recognised from the mount table, and whether it answers is
// asked in a child process given up after a short bound, so a hung server never blocks a listing.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "support/platform/drive_table.h"
#include "support/platform/platform.h"
#include "support/platform/posix/drive_table.h"
#include "support/platform/posix/fstab.h"
#include "support/platform/posix/mount_point.h"
#include "support/platform/posix/network.h"

namespace support::platform {
namespace {

bool IsDirectory(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool Exists(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

bool IsReadableFile(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode) &&
         ::access(path.c_str(), R_OK) == 0;
}

DriveState StateOf(const posix::DriveEntry& drive) {
  if (drive.kind == DriveKind::Network && posix::IsMounted(drive.root)) {
    return posix::FileSystemsAnswer({drive.root}).front() ? DriveState::Ready
                                                          : DriveState::NotAnswering;
  }
  if (!IsDirectory(drive.root)) return DriveState::Unavailable;
  return drive.kind == DriveKind::Network ? DriveState::NotConnected : DriveState::Ready;
}

void CopyText(char* buffer, std::size_t size, const std::string& text) {
  std::snprintf(buffer, size, "%s", text.c_str());
}

}  // namespace

bool GetDriveTableEntry(int index, DriveTableEntry* entry) {
  if (!entry || index < 0) return false;
  const std::string letters = posix::Letters();
  if (static_cast<std::size_t>(index) >= letters.size()) return false;
  const std::optional<posix::DriveEntry> drive = posix::LookupDrive(letters[index]);
  if (!drive) return false;
  entry->letter = drive->letter;
  entry->kind = drive->kind;
  entry->state = StateOf(*drive);
  entry->mountEntry =
      drive->kind == DriveKind::Network ? posix::MountEntryFor(drive->root) : MountEntry::Missing;
  CopyText(entry->root, sizeof entry->root, drive->root);
  CopyText(entry->remoteName, sizeof entry->remoteName, drive->remoteName);
  return true;
}

void GetDriveTableSource(DriveTableSource* source) {
  if (!source) return;
  const std::string candidate = posix::DriveTableCandidate();
  CopyText(source->fileName, sizeof source->fileName, candidate);
  source->present = !candidate.empty() && Exists(candidate);
  source->readable = source->present && IsReadableFile(candidate);
  source->ignoredLines = posix::IgnoredDriveTableLines();
  CopyText(source->fstabName, sizeof source->fstabName, posix::FstabFileName());
}

}  // namespace support::platform
