// Folder handles of the posix backend: descriptors opened with O_DIRECTORY | O_NOFOLLOW through
// openat, every entry reached with the *at calls relative to the descriptor of its folder.
#include "support/platform/folder_handle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <string>

#include "support/platform/posix/codepage.h"
#include "support/platform/posix/drive_root.h"
#include "support/platform/posix/failure_switch.h"
#include "support/platform/posix/held_folder.h"
#include "support/platform/posix/name_index.h"
#include "support/platform/posix/path.h"

namespace support::platform {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// The Windows error for a failed open of a folder: a link or a non-folder is refused (access
// denied); running out of descriptors stays told apart (the error table's
// ErrorTooManyOpenFiles), so the walker can report it.
std::uint32_t OpenError(int error) {
  if (error == ELOOP || error == ENOTDIR) return ErrorAccessDenied;
  if (error == ENOENT) return ErrorPathNotFound;
  return ErrorFromErrno(error);
}

FolderHandle Hold(int fd, std::string path) {
  auto* held = new posix::HeldFolder{fd, std::move(path)};
  return reinterpret_cast<FolderHandle>(held);
}

FolderHandle FailOpen(int error) {
  posix::SetLastError(OpenError(error));
  return InvalidFolderHandle;
}

// The stored (UTF-8) form of a name of a held folder: a single component, never "." or "..".
bool StoredName(const char* ansiName, std::string* stored) {
  if (ansiName == nullptr || !posix::AnsiToUtf8(ansiName, stored) || stored->empty() ||
      *stored == "." || *stored == ".." || stored->find('/') != std::string::npos) {
    posix::SetLastError(ErrorFileNotFound);
    errno = ENOENT;
    return false;
  }
  return true;
}

int Fail(int error) {
  errno = error;
  posix::SetLastError(ErrorFromErrno(error));
  return -1;
}

bool SameIdentity(const struct stat& status, const FileIdentity& expected) {
  return status.st_dev == expected.device && status.st_ino == expected.file;
}

bool IsWorkingDirectory(const struct stat& status) {
  struct stat cwd;
  return ::stat(".", &cwd) == 0 && cwd.st_dev == status.st_dev && cwd.st_ino == status.st_ino;
}

// The root of a path that names a drive root or "/": no parent is held.
std::uint32_t OpenRootOfDrive(const posix::ResolvedPath& where, HeldRoot* root) {
  const int fd = ::open(where.posixPath.c_str(), kFolderFlags);
  if (fd < 0) return OpenError(errno);
  root->folder = Hold(fd, where.posixPath);
  return ErrorSuccess;
}

}  // namespace

std::uint32_t FolderError() { return posix::LastError(); }

void CloseFolder(FolderHandle folder) {
  posix::HeldFolder* held = posix::Held(folder);
  if (held == nullptr) return;
  if (held->fd >= 0) ::close(held->fd);
  delete held;
}

std::uint32_t OpenTreeRoot(const char* path, HeldRoot* root, RootLink link) {
  *root = HeldRoot();
  posix::ResolvedPath where;
  if (path == nullptr || !posix::ResolvePath(path, &where)) {
    const std::uint32_t error = path ? posix::LastError() : ErrorPathNotFound;
    return error == ErrorFileNotFound ? ErrorPathNotFound : error;
  }
  if (where.isRoot) return OpenRootOfDrive(where, root);
  std::string ansiName;
  if (!posix::Utf8ToAnsi(where.name, &ansiName) || ansiName.size() >= sizeof root->name) {
    return ErrorAccessDenied;  // a root whose name the code page cannot spell is never removed
  }
  const int parent = ::open(where.directory.c_str(), kFolderFlags);
  if (parent < 0) return OpenError(errno);
  const int noFollow = link == RootLink::Refuse ? O_NOFOLLOW : 0;
  const int fd = ::openat(parent, where.name.c_str(), kFolderFlags | noFollow);
  if (fd < 0) {
    const int error = errno;
    ::close(parent);
    return OpenError(error);
  }
  root->parent = Hold(parent, where.directory);
  root->folder = Hold(fd, where.posixPath);
  std::snprintf(root->name, sizeof root->name, "%s", ansiName.c_str());
  return ErrorSuccess;
}

bool IsProtectedFolder(FolderHandle folder) {
  const posix::HeldFolder* held = posix::Held(folder);
  struct stat status;
  return held != nullptr && ::fstat(held->fd, &status) == 0 && posix::IsDriveRootStatus(status);
}

FolderHandle OpenSubfolder(FolderHandle parent, const char* name, const FileIdentity* expected) {
  const posix::HeldFolder* held = posix::Held(parent);
  std::string stored;
  if (held == nullptr) return FailOpen(EBADF);
  if (!StoredName(name, &stored)) return InvalidFolderHandle;
  const int fd = ::openat(held->fd, stored.c_str(), kFolderFlags | O_NOFOLLOW);
  if (fd < 0) return FailOpen(errno);
  struct stat status;
  if (expected != nullptr && (::fstat(fd, &status) != 0 || !SameIdentity(status, *expected))) {
    ::close(fd);
    posix::SetLastError(ErrorAccessDenied);  // another folder than the read saw took the name
    return InvalidFolderHandle;
  }
  return Hold(fd, posix::JoinPosix(held->path, stored));
}

FolderRead ReadFolder(FolderHandle folder, FolderDetail detail, FolderEntrySink& sink) {
  const posix::HeldFolder* held = posix::Held(folder);
  if (held == nullptr) return FolderRead::Unreadable;
  return posix::ReadHeldFolder(held->fd, held->path, detail, sink);
}

int RemoveFileIn(FolderHandle folder, const char* name, ReadOnlyFiles readOnly) {
  const posix::HeldFolder* held = posix::Held(folder);
  if (held == nullptr) return Fail(EBADF);
  std::string stored;
  if (posix::RemoveFileAt(held->fd, name, readOnly, &stored) != 0) return -1;
  posix::OwnNameRemoved(held->path, stored);
  return 0;
}

int RemoveSubfolderIn(FolderHandle folder, const char* name, bool clearAttributes) {
  const posix::HeldFolder* held = posix::Held(folder);
  std::string stored;
  if (held == nullptr) return Fail(EBADF);
  if (!StoredName(name, &stored)) return -1;
  struct stat status;
  if (::fstatat(held->fd, stored.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return Fail(errno);
  int flags = 0;  // a link goes as the link
  if (!S_ISLNK(status.st_mode)) {
    if (!S_ISDIR(status.st_mode)) return Fail(ENOTDIR);
    if (posix::IsDriveRootStatus(status) || IsWorkingDirectory(status)) return Fail(EACCES);
    if ((status.st_mode & S_IWUSR) == 0) {
      if (!clearAttributes) return Fail(EACCES);
      const FolderHandle opened = OpenSubfolder(folder, name, nullptr);
      const bool cleared = opened != InvalidFolderHandle && SetFolderAttributes(opened, 0);
      CloseFolder(opened);
      if (!cleared) return Fail(EACCES);
    }
    flags = AT_REMOVEDIR;
  }
  if (posix::sys::unlinkat(held->fd, stored.c_str(), flags) != 0) return Fail(errno);
  posix::OwnNameRemoved(held->path, stored);
  return 0;
}

bool SetFolderAttributes(FolderHandle folder, std::uint32_t attributes) {
  const posix::HeldFolder* held = posix::Held(folder);
  if (held != nullptr && posix::SetAttributesOfOpenFolder(held->fd, attributes)) return true;
  posix::SetLastError(ErrorAccessDenied);
  return false;
}

}  // namespace support::platform
