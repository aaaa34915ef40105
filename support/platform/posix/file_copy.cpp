// The copy of one file in the posix backend: the kernel copies the data (copy_file_range, so
// that a file system that can share or clone blocks does so, and nothing passes through this
// process), with a read/write loop where it cannot; holes stay holes. The copy is made under a
// name of its own in the target's directory and renamed over the target when it is complete.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/xattr.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "support/platform/file_time.h"
#include "support/platform/platform.h"
#include "support/platform/posix/attributes.h"
#include "support/platform/posix/failure_switch.h"
#include "support/platform/posix/file_copy.h"
#include "support/platform/posix/name_index.h"
#include "support/platform/posix/path.h"

namespace support::platform::posix {
namespace {

constexpr mode_t AllWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;
// The read/write loop's buffer: large enough that the calls cost little beside the copying.
constexpr std::size_t FallbackBufferBytes = 64 * 1024;
// How many names are tried for the copy in the making before giving up.
constexpr unsigned TemporaryNameAttempts = 100;

// Set once the kernel has answered that it has no copy_file_range at all.
std::atomic<bool> kernelLacksCopyRange{false};

// errno stands for the Windows error of the failing step; a source that ended early has none.
constexpr int SourceEndedEarly = -1;

bool ParseStored(const char* value, ssize_t length, std::uint32_t* bits) {
  return length > 0 &&
         ParseDosAttributes(std::string(value, static_cast<std::size_t>(length)), bits);
}

// The stored bits of a regular file (a link followed where the place says so); false when it has
// none. Without following, the file is opened (never waiting, never a link) to read them.
bool ReadStoredBitsOf(const PlaceOfFile& place, std::uint32_t* bits) {
  char value[256];
  if (place.followLink) {
    return ParseStored(value, ::getxattr(place.name, DosAttributeName, value, sizeof(value)), bits);
  }
  const int fd =
      ::openat(place.folder, place.name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY);
  if (fd < 0) return false;
  const bool read =
      ParseStored(value, ::fgetxattr(fd, DosAttributeName, value, sizeof(value)), bits);
  ::close(fd);
  return read;
}

// The attribute word of the open file: read-only from its mode, the stored bits from
// user.DOSATTRIB, archive where it has none.
std::uint32_t AttributesOfOpenFile(int fd, mode_t mode) {
  std::uint32_t stored = AttrArchive;
  char value[256];
  ParseStored(value, ::fgetxattr(fd, DosAttributeName, value, sizeof(value)), &stored);
  std::uint32_t attributes = stored & StoredAttributeBits;
  if ((mode & S_IWUSR) == 0) attributes |= AttrReadOnly;
  return attributes == 0 ? AttrNormal : attributes;
}

void FillFacts(int fd, const struct statx& status, FileFacts* facts) {
  facts->attributes = AttributesOfOpenFile(fd, status.stx_mode);
  facts->creationTime = (status.stx_mask & STATX_BTIME)
                            ? FileTimeOfUnixTime(status.stx_btime.tv_sec, status.stx_btime.tv_nsec)
                            : FILETIME{0, 0};
  facts->lastAccessTime = FileTimeOfUnixTime(status.stx_atime.tv_sec, status.stx_atime.tv_nsec);
  facts->lastWriteTime = FileTimeOfUnixTime(status.stx_mtime.tv_sec, status.stx_mtime.tv_nsec);
  facts->size = status.stx_size;
  facts->volume = (static_cast<std::uint64_t>(status.stx_dev_major) << 32) | status.stx_dev_minor;
  facts->fileIndex = status.stx_ino;
}

// Only a regular file is ever opened: opening a FIFO, even without waiting, would release a
// writer blocked opening it (who then dies of SIGPIPE when the copy closes it), and a device may
// act on being opened. The type is asked of the path first (a link followed, as the open does);
// O_NONBLOCK and the type asked again of what was opened cover an entry replaced in between.
// O_NOATIME keeps reading from changing the source's access time; only the owner (or root) may
// ask for it, so anyone else opens without.
// Without following, a link is no regular file and is refused like one.
int OpenForReading(const PlaceOfFile& place) {
  struct statx kind;
  const int lookup = AT_STATX_DONT_SYNC | (place.followLink ? 0 : AT_SYMLINK_NOFOLLOW);
  if (!S_ISREG(place.knownMode) &&
      ::statx(place.folder, place.name, lookup, STATX_TYPE, &kind) == 0 &&
      (kind.stx_mask & STATX_TYPE) != 0 && !S_ISREG(kind.stx_mode)) {
    errno = EACCES;
    return -1;
  }
  const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (place.followLink ? 0 : O_NOFOLLOW);
  int fd = sys::openat(place.folder, place.name, flags | O_NOATIME);
  if (fd < 0 && errno == EPERM) fd = sys::openat(place.folder, place.name, flags);
  if (fd < 0 && errno == ELOOP && !place.followLink) errno = EACCES;  // a link put in its place
  return fd;
}

std::uint32_t ErrorOf(int error) {
  if (error == SourceEndedEarly) return ErrorHandleEof;
  if (error == ENOMEM) return ErrorNotEnoughMemory;
  return ErrorFromErrno(error);
}

std::uint32_t Fail(int error) {
  const std::uint32_t windowsError = ErrorOf(error);
  SetLastError(windowsError);
  return windowsError;
}

// ---- Moving the data -----------------------------------------------------------------------

bool CanFallBack(int error) {
  return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// A buffer from the platform's local memory, so that running out of memory is a failure the
// tests can make.
struct FallbackBuffer {
  ~FallbackBuffer() { LocalFreeBlock(handle); }
  char* Get() {
    if (handle == nullptr) handle = LocalAllocZeroed(FallbackBufferBytes);
    return static_cast<char*>(LocalLockBlock(handle));
  }
  LocalHandle handle = nullptr;
};

bool WriteAllAt(int out, const char* data, std::size_t size, off_t at) {
  while (size > 0) {
    const ssize_t done = sys::pwrite(out, data, size, at);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) {
      if (done == 0) errno = EIO;
      return false;
    }
    data += done;
    size -= static_cast<std::size_t>(done);
    at += done;
  }
  return true;
}

// Bytes [from, to) through the buffer.
bool ReadWriteRange(int in, int out, off_t from, off_t to, FallbackBuffer* buffer) {
  char* data = buffer->Get();
  if (data == nullptr) {
    errno = ENOMEM;
    return false;
  }
  while (from < to) {
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<off_t>(to - from, FallbackBufferBytes));
    const ssize_t got = sys::pread(in, data, wanted, from);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) {
      errno = SourceEndedEarly;
      return false;
    }
    if (!WriteAllAt(out, data, static_cast<std::size_t>(got), from)) return false;
    from += got;
  }
  return true;
}

// Bytes [from, to) at the same offsets: by the kernel where it can, else through the buffer.
bool CopyRange(int in, int out, off_t from, off_t to, FallbackBuffer* buffer) {
  while (from < to && !kernelLacksCopyRange) {
    off_t inOffset = from;
    off_t outOffset = from;
    const ssize_t done =
        sys::copy_file_range(in, &inOffset, out, &outOffset, static_cast<std::size_t>(to - from));
    if (done < 0 && errno == EINTR) continue;
    if (done < 0 && errno == ENOSYS) kernelLacksCopyRange = true;
    if (done < 0 && CanFallBack(errno)) break;
    if (done < 0) return false;
    if (done == 0) {
      errno = SourceEndedEarly;
      return false;
    }
    from += done;
  }
  return from >= to || ReadWriteRange(in, out, from, to, buffer);
}

// The data parts of [0, size) one after the other, the holes between them skipped. A file with
// as many blocks as its size needs has no holes, and is copied without asking for them.
bool CopyData(int in, int out, const struct stat& status, off_t size) {
  FallbackBuffer buffer;
  const bool mayHaveHoles = status.st_blocks * 512 < size;
  off_t at = 0;
  while (at < size) {
    off_t dataStart = at;
    off_t dataEnd = size;
    if (mayHaveHoles) {
      dataStart = ::lseek(in, at, SEEK_DATA);
      if (dataStart < 0 && errno == ENXIO) break;  // only a hole is left
      if (dataStart < 0) dataStart = at;           // the file system cannot tell: all data
      if (dataStart >= size) break;
      const off_t holeStart = ::lseek(in, dataStart, SEEK_HOLE);
      dataEnd = holeStart < 0 ? size : std::min(holeStart, size);
    }
    if (!CopyRange(in, out, dataStart, dataEnd, &buffer)) return false;
    at = dataEnd;
  }
  if (!mayHaveHoles) return true;
  // The holes at the end, and a source that lost its end while it was read.
  struct stat now;
  if (::fstat(in, &now) != 0) return false;
  if (now.st_size < size) {
    errno = SourceEndedEarly;
    return false;
  }
  return sys::ftruncate(out, size) == 0;
}

// ---- Finishing the copy --------------------------------------------------------------------

// The stored bits first, while the new file is writable, then the times, then read-only.
bool GiveAttributesAndTimes(int out, const struct stat& source, std::uint32_t attributes,
                            std::uint32_t flags) {
  const std::uint32_t stored = attributes & StoredAttributeBits;
  if (attributes != InvalidAttributes && stored != AttrArchive) {
    const std::string text = FormatDosAttributes(stored);
    if (sys::fsetxattr(out, DosAttributeName, text.data(), text.size(), 0) != 0 &&
        !(errno == ENOTSUP && (stored & (AttrHidden | AttrSystem)) == 0)) {
      return false;
    }
  }
  if (flags & CopyKeepTimes) {
    const timespec times[2] = {source.st_atim, source.st_mtim};
    if (sys::futimens(out, times) != 0) return false;
  }
  if (attributes != InvalidAttributes && (attributes & AttrReadOnly)) {
    struct stat made;
    if (::fstat(out, &made) != 0) return false;
    if (sys::fchmod(out, made.st_mode & 07777 & ~AllWriteBits) != 0) return false;
  }
  return true;
}

// A name for the copy in the making that nothing in the directory has; the file is made with it
// at once (O_EXCL), so no other name is ever touched. No name lookup without regard to case is
// needed for a name this process makes up.
// The process's number is asked once, not once per file; a forked child asks again, so that it
// does not try the same names as its parent.
long ProcessNumber() {
  static std::atomic<long> known{0};
  static const bool forgetInChild = [] {
    return ::pthread_atfork(nullptr, nullptr, [] { known = 0; }) == 0;
  }();
  long number = known.load(std::memory_order_relaxed);
  if (number == 0 || !forgetInChild) {
    number = static_cast<long>(::getpid());
    known.store(number, std::memory_order_relaxed);
  }
  return number;
}

// The copy is made with the source's permission bits, so that no one may read it who could not
// read the source (as cp makes a new file); the owner may write it while it is made, and the
// read-only attribute takes that away again at the end. The umask narrows them further.
mode_t ModeOfCopy(const struct stat& source) { return (source.st_mode & 0777) | S_IWUSR; }

int CreateTemporary(const CopyTarget& target, mode_t mode, std::string* temporary) {
  static unsigned counter = 0;
  for (unsigned attempt = 0; attempt < TemporaryNameAttempts; ++attempt) {
    char name[64];
    std::snprintf(name, sizeof(name), ".~copy%ld.%u.tmp", ProcessNumber(), ++counter);
    *temporary = target.directory.empty() ? std::string(name) : JoinPosix(target.directory, name);
    const int fd = sys::openat(target.place.folder, temporary->c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// What an existing target allows, and the word a copy takes over from it. ErrorSuccess when the
// target may be replaced (or does not exist).
// A link that is not followed is replaced as the link, as one that leads nowhere.
std::uint32_t CheckTarget(const CopyTarget& target, const struct stat& source, std::uint32_t flags,
                          std::uint32_t* inheritedWord) {
  if (!target.exists) return ErrorSuccess;
  const PlaceOfFile& place = target.place;
  struct stat status;
  if (::fstatat(place.folder, place.name, &status, place.followLink ? 0 : AT_SYMLINK_NOFOLLOW) !=
      0) {
    // A link that leads nowhere: the link itself is replaced.
    return errno == ENOENT ? ErrorSuccess : ErrorOf(errno);
  }
  if (S_ISLNK(status.st_mode)) return ErrorSuccess;
  if (status.st_dev == source.st_dev && status.st_ino == source.st_ino) {
    return ErrorSharingViolation;
  }
  if (!S_ISREG(status.st_mode)) return ErrorAccessDenied;
  if ((status.st_mode & S_IWUSR) == 0 && (flags & CopyReplaceReadOnly) == 0) {
    return ErrorAccessDenied;
  }
  std::uint32_t bits = 0;
  if (*inheritedWord == InvalidAttributes && ReadStoredBitsOf(place, &bits)) {
    *inheritedWord = bits & StoredAttributeBits;
  }
  return ErrorSuccess;
}

// The name in the making, without its folder.
const char* BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
}

// A copy to a name that is free is made as a file without a name in the target's folder
// (O_TMPFILE) and given the name only when complete: one change of the folder, where a named
// copy in the making takes two (made, then renamed) and two notices more.
enum class Unnamed { Placed, Failed, NotMade };

// Where the file system makes no file without a name, the named way is taken instead.
bool MakesNoUnnamedFile(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOSYS;
}

// Links the complete file to the target's name, which it never replaces: through the open file
// itself, or (without the privilege that asks) through its name in /proc.
bool NameUnnamed(int out, const PlaceOfFile& place) {
  if (sys::linkat(out, "", place.folder, place.name, AT_EMPTY_PATH) == 0) return true;
  if (errno != ENOENT) return false;
  char self[64];
  std::snprintf(self, sizeof(self), "/proc/self/fd/%d", out);
  return sys::linkat(AT_FDCWD, self, place.folder, place.name, AT_SYMLINK_FOLLOW) == 0;
}

// NotMade (nothing done) where the file system makes no such file or the name was taken in the
// meantime; then the named way follows.
Unnamed CopyUnnamed(int in, const struct stat& source, off_t size, const CopyTarget& target,
                    std::uint32_t attributes, std::uint32_t flags, std::uint32_t* error) {
  const char* folder = target.directory.empty() ? "." : target.directory.c_str();
  const int out = sys::openat(target.place.folder, folder, O_WRONLY | O_TMPFILE | O_CLOEXEC,
                              ModeOfCopy(source));
  if (out < 0 && MakesNoUnnamedFile(errno)) return Unnamed::NotMade;
  if (out < 0) {
    *error = Fail(errno == ENOENT ? ENOTDIR : errno);
    return Unnamed::Failed;
  }
  const bool done =
      CopyData(in, out, source, size) && GiveAttributesAndTimes(out, source, attributes, flags);
  const bool named = done && NameUnnamed(out, target.place);
  const int failure = errno;
  const bool closed = ::close(out) == 0;
  if (named && closed) return Unnamed::Placed;
  if (!named && done && failure == EEXIST) return Unnamed::NotMade;
  // A close that fails after the name was given takes the incomplete copy away again.
  if (named) ::unlinkat(target.place.folder, target.place.name, 0);
  *error = Fail(named ? errno : failure);
  return Unnamed::Failed;
}

// Writes the copy under a temporary name and gives it the target's name.
std::uint32_t CopyIntoPlace(int in, const struct stat& source, off_t size, const CopyTarget& target,
                            std::uint32_t attributes, std::uint32_t flags) {
  const std::string* names = target.storedName != nullptr ? target.namesFolder : nullptr;
  if (!target.exists) {
    std::uint32_t error = ErrorSuccess;
    switch (CopyUnnamed(in, source, size, target, attributes, flags, &error)) {
      case Unnamed::Placed:
        if (names != nullptr) OwnNameAdded(*names, target.storedName, DT_REG);
        return ErrorSuccess;
      case Unnamed::Failed: return error;
      case Unnamed::NotMade: break;
    }
  }
  std::string temporary;
  const int out = CreateTemporary(target, ModeOfCopy(source), &temporary);
  // Only the folder can be missing for a name made with O_EXCL: as on Windows, the path is not
  // found, which lets a caller reconnect the drive.
  if (out < 0) return Fail(errno == ENOENT ? ENOTDIR : errno);
  if (names != nullptr) OwnNameAdded(*names, BaseName(temporary), DT_REG);
  bool done =
      CopyData(in, out, source, size) && GiveAttributesAndTimes(out, source, attributes, flags);
  int error = errno;
  if (::close(out) != 0 && done) {
    done = false;
    error = errno;
  }
  const int folder = target.place.folder;
  if (done && sys::renameat2(folder, temporary.c_str(), folder, target.place.name, 0) == 0) {
    if (names != nullptr) OwnNameMoved(*names, BaseName(temporary), *names, target.storedName);
    return ErrorSuccess;
  }
  if (done) error = errno;
  if (sys::unlinkat(folder, temporary.c_str(), 0) == 0 && names != nullptr) {
    OwnNameRemoved(*names, BaseName(temporary));
  }
  return Fail(error);
}

// The status of the source this thread opened last, read when it was opened, so that the copy
// that follows at once need not ask for it again. It holds until the handle is closed.
struct OpenedSource {
  int fd = -1;
  struct stat status {};
};

thread_local OpenedSource openedSource;

void KeepOpenedSource(int fd, const struct statx& status) {
  openedSource.fd = fd;
  struct stat& kept = openedSource.status;
  kept = {};
  kept.st_dev = makedev(status.stx_dev_major, status.stx_dev_minor);
  kept.st_ino = status.stx_ino;
  kept.st_mode = status.stx_mode;
  kept.st_size = static_cast<off_t>(status.stx_size);
  kept.st_blocks = static_cast<blkcnt_t>(status.stx_blocks);
  kept.st_atim = {status.stx_atime.tv_sec, status.stx_atime.tv_nsec};
  kept.st_mtim = {status.stx_mtime.tv_sec, status.stx_mtime.tv_nsec};
}

bool StatusOfSource(int fd, struct stat* status) {
  if (fd >= 0 && fd == openedSource.fd) {
    *status = openedSource.status;
    return true;
  }
  return ::fstat(fd, status) == 0;
}

}  // namespace

std::uint32_t OpenSourceAt(const PlaceOfFile& place, FileHandle* handle, FileFacts* facts) {
  *handle = InvalidFileHandle;
  const int fd = OpenForReading(place);
  if (fd < 0) return Fail(errno);
  struct statx status;
  const unsigned wanted = STATX_BASIC_STATS | STATX_BTIME;
  if (::statx(fd, "", AT_EMPTY_PATH, wanted, &status) != 0 || !S_ISREG(status.stx_mode)) {
    const int error = S_ISREG(status.stx_mode) ? errno : EACCES;
    ::close(fd);
    return Fail(error);
  }
  FillFacts(fd, status, facts);
  KeepOpenedSource(fd, status);
  *handle = fd;
  return ErrorSuccess;
}

std::uint32_t CopyToTarget(FileHandle source, std::uint64_t size, const CopyTarget& target,
                           std::uint32_t attributes, std::uint32_t flags) {
  const int in = static_cast<int>(source);
  struct stat status;
  if (source == InvalidFileHandle || !StatusOfSource(in, &status)) return Fail(EBADF);
  if (size > static_cast<std::uint64_t>(INT64_MAX)) return Fail(EINVAL);
  std::uint32_t word = attributes;
  const std::uint32_t refused = CheckTarget(target, status, flags, &word);
  if (refused != ErrorSuccess) {
    SetLastError(refused);
    return refused;
  }
  return CopyIntoPlace(in, status, static_cast<off_t>(size), target, word, flags);
}

}  // namespace support::platform::posix

namespace support::platform {

std::uint32_t OpenFileToCopy(const char* path, FileHandle* handle, FileFacts* facts) {
  *handle = InvalidFileHandle;
  posix::ResolvedPath resolved;
  if (path == nullptr || !posix::ResolvePath(path, &resolved, posix::PathUse::Existing)) {
    return path == nullptr ? posix::Fail(ENOENT) : posix::LastError();
  }
  if (resolved.endsWithSeparator) return posix::Fail(EACCES);
  return posix::OpenSourceAt({AT_FDCWD, resolved.posixPath.c_str(), true, resolved.mode}, handle,
                             facts);
}

void CloseFileHandle(FileHandle handle) {
  if (handle == InvalidFileHandle) return;
  if (static_cast<int>(handle) == posix::openedSource.fd) posix::openedSource.fd = -1;
  ::close(static_cast<int>(handle));
}

std::uint32_t CopyOpenedFile(FileHandle source, std::uint64_t size, const char* target,
                             std::uint32_t attributes, std::uint32_t flags) {
  struct stat status;
  if (source == InvalidFileHandle || !posix::StatusOfSource(static_cast<int>(source), &status)) {
    return posix::Fail(EBADF);
  }
  if (size > static_cast<std::uint64_t>(INT64_MAX)) return posix::Fail(EINVAL);
  posix::ResolvedPath resolved;
  if (target == nullptr || !posix::ResolvePath(target, &resolved, posix::PathUse::MayCreate)) {
    return target == nullptr ? posix::Fail(ENOENT) : posix::LastError();
  }
  if (resolved.isRoot || resolved.endsWithSeparator) {
    posix::SetLastError(ErrorAccessDenied);
    return ErrorAccessDenied;
  }
  posix::CopyTarget place{{AT_FDCWD, resolved.posixPath.c_str(), true},
                          resolved.directory,
                          resolved.exists,
                          &resolved.directory,
                          resolved.name.c_str()};
  return posix::CopyToTarget(source, size, place, attributes, flags);
}

}  // namespace support::platform
