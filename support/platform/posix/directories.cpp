// Working directory, drives and single-level directory creation and removal. The process's
// working directory is the current directory of the current drive; the other drives keep the
// directory they were left in, as Windows does.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <optional>

#include "support/platform/drive_table.h"
#include "support/platform/platform.h"
#include "support/platform/posix/attributes.h"
#include "support/platform/posix/codepage.h"
#include "support/platform/posix/drive_root.h"
#include "support/platform/posix/drive_table.h"
#include "support/platform/posix/failure_switch.h"
#include "support/platform/posix/name_index.h"
#include "support/platform/posix/network.h"
#include "support/platform/posix/path.h"

namespace support::platform::posix {
namespace {

int FailWith(int error) {
  errno = error;
  SetLastError(ErrorFromErrno(error));
  return -1;
}

int FailResolving() {
  return FailWith(LastError() == ErrorFilenameTooLong ? ENAMETOOLONG
                  : LastError() == ErrorInvalidName   ? EINVAL
                                                      : ENOENT);
}

// A name that a path can spell so that it leads back to this very entry: shown whole by the code
// page, and holding neither a separator nor a character that no name may hold ("a:b" would read
// as a drive, "x\y" as two levels).
bool HasDriveFormName(const std::string& utf8Name, std::string* ansiName) {
  return Utf8ToAnsi(utf8Name, ansiName) && IsValidName(*ansiName) &&
         ansiName->find('\\') == std::string::npos;
}

// The POSIX directory in drive form ("T:\sub"); a directory outside every drive keeps its POSIX
// form, which the path functions accept as well. False when some level has no name that would
// lead back to it: a text that names another folder, or none, is worse than no text.
bool DriveForm(const std::string& posixDirectory, std::string* text) {
  const std::optional<DriveEntry> drive = DriveForPosixPath(posixDirectory);
  const std::string below =
      !drive || drive->root == "/" ? posixDirectory : posixDirectory.substr(drive->root.size());
  const char* separator = drive ? "\\" : "/";
  *text = drive ? std::string(1, drive->letter) + ":" : std::string();
  std::size_t at = 0;
  while (at < below.size()) {
    const std::size_t slash = below.find('/', at);
    const std::size_t end = slash == std::string::npos ? below.size() : slash;
    if (end > at) {
      std::string name;
      if (!HasDriveFormName(below.substr(at, end - at), &name)) return false;
      *text += separator + name;
    }
    at = end + 1;
  }
  if (text->size() == (drive ? 2u : 0u)) *text += separator;
  return true;
}

std::optional<DriveEntry> DriveOfWorkingDirectory(std::string* cwd) {
  *cwd = CurrentPosixDirectory();
  if (cwd->empty()) return std::nullopt;
  return DriveForPosixPath(*cwd);
}

// Records the working directory as its drive's current directory.
void RememberWorkingDirectory() {
  std::string cwd;
  if (const std::optional<DriveEntry> drive = DriveOfWorkingDirectory(&cwd)) {
    RememberDriveDirectory(drive->letter, cwd);
  }
}

bool IsDirectory(const std::string& posixPath) {
  struct stat status;
  return ::stat(posixPath.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool IsWorkingDirectory(const struct stat& status) {
  struct stat cwd;
  return ::stat(".", &cwd) == 0 && cwd.st_dev == status.st_dev && cwd.st_ino == status.st_ino;
}

}  // namespace
}  // namespace support::platform::posix

namespace support::platform {

// The buffer is left empty when the directory does not fit, so a caller that forgets the result
// reads no stale text.
char* GetWorkingDirectory(char* buffer, int size) {
  if (!buffer || size <= 0) {
    posix::FailWith(EINVAL);
    return nullptr;
  }
  buffer[0] = '\0';
  const std::string cwd = posix::CurrentPosixDirectory();
  if (cwd.empty()) {
    posix::FailWith(errno ? errno : ENOENT);
    return nullptr;
  }
  std::string text;
  if (!posix::DriveForm(cwd, &text)) {
    posix::FailWith(ENOENT);
    return nullptr;
  }
  if (text.size() + 1 > static_cast<std::size_t>(size)) {
    posix::FailWith(ERANGE);
    return nullptr;
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return buffer;
}

int ChangeDirectory(const char* path) {
  posix::ResolvedPath resolved;
  if (!posix::ResolvePath(path, &resolved)) return posix::FailResolving();
  if (!posix::IsDirectory(resolved.posixPath)) return posix::FailWith(ENOENT);
  posix::RememberWorkingDirectory();
  if (::chdir(resolved.posixPath.c_str()) != 0) return posix::FailWith(errno);
  posix::RememberWorkingDirectory();
  return 0;
}

int SelectDrive(int drive) {
  if (drive < 1 || drive > 26) return posix::FailWith(EACCES);
  const char letter = static_cast<char>('A' + drive - 1);
  const std::optional<posix::DriveEntry> entry = posix::LookupDrive(letter);
  // A network letter whose share is not mounted has no root to stand in: its mount point is only
  // the empty directory beneath, and files made there would never reach the share.
  if (!entry || (entry->kind == DriveKind::Network && !posix::IsMounted(entry->root))) {
    return posix::FailWith(EACCES);
  }
  if (CurrentDrive() == drive) return 0;
  posix::RememberWorkingDirectory();
  const std::string last = posix::DriveCurrentDirectory(letter);
  if (::chdir(last.c_str()) == 0) return 0;
  // The directory the drive was left in is gone: Windows falls back to the root.
  const std::string& root = entry->root;
  if (::chdir(root.c_str()) != 0) return posix::FailWith(EACCES);
  posix::RememberDriveDirectory(letter, root);
  return 0;
}

int CurrentDrive() {
  std::string cwd;
  const std::optional<posix::DriveEntry> drive = posix::DriveOfWorkingDirectory(&cwd);
  return drive ? drive->letter - 'A' + 1 : 0;
}

int MakeDirectory(const char* path) {
  posix::ResolvedPath resolved;
  if (!posix::ResolvePath(path, &resolved, posix::PathUse::MayCreate)) {
    return posix::FailResolving();
  }
  if (resolved.exists) return posix::FailWith(EEXIST);
  if (::mkdir(resolved.posixPath.c_str(), 0777) != 0) return posix::FailWith(errno);
  posix::OwnNameAdded(resolved.directory, resolved.name, DT_DIR);
  posix::FolderMadeEmpty(resolved.posixPath);
  return 0;
}

void BeginFillingNewFolders() { posix::BeginFillingFolders(); }

void EndFillingNewFolders() { posix::EndFillingFolders(); }

// A symbolic link to a directory is removed as the link, never what it leads to. A drive root,
// a read-only directory and the working directory (which Windows holds open) stay.
int RemoveEmptyDirectory(const char* path) {
  posix::ResolvedPath resolved;
  if (!posix::ResolvePath(path, &resolved)) return posix::FailResolving();
  struct stat status;
  if (::lstat(resolved.posixPath.c_str(), &status) != 0) return posix::FailWith(errno);
  if (S_ISLNK(status.st_mode)) {
    if (!posix::IsDirectory(resolved.posixPath)) return posix::FailWith(ENOTDIR);
    if (posix::sys::unlink(resolved.posixPath.c_str()) != 0) return posix::FailWith(errno);
    posix::OwnNameRemoved(resolved.directory, resolved.name);
    return 0;
  }
  if (!S_ISDIR(status.st_mode)) return posix::FailWith(ENOTDIR);
  if (resolved.isRoot || posix::IsDriveRootEntry(resolved.posixPath) ||
      posix::IsReadOnlyEntry(resolved.posixPath) || posix::IsWorkingDirectory(status)) {
    return posix::FailWith(EACCES);
  }
  if (posix::sys::rmdir(resolved.posixPath.c_str()) != 0) return posix::FailWith(errno);
  posix::OwnNameRemoved(resolved.directory, resolved.name);
  return 0;
}

}  // namespace support::platform
