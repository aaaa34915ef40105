// Single-file services with the Windows rules the library relies on: read-only files refuse
// writing and removal even for root, a rename never replaces, text streams translate line ends.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "support/platform/file_time.h"
#include "support/platform/platform.h"
#include "support/platform/posix/attributes.h"
#include "support/platform/posix/codepage.h"
#include "support/platform/posix/cross_device_move.h"
#include "support/platform/posix/drive_root.h"
#include "support/platform/posix/failure_switch.h"
#include "support/platform/posix/held_folder.h"
#include "support/platform/posix/name_index.h"
#include "support/platform/posix/path.h"

namespace support::platform::posix {
namespace {

constexpr char CtrlZ = 0x1A;

// Fails a call the way the run-time library does: errno and the Windows error agree.
bool Refuse(int error) {
  errno = error;
  SetLastError(ErrorFromErrno(error));
  return false;
}

// errno for a path that did not resolve.
int ErrnoFromResolveError() {
  switch (LastError()) {
    case ErrorFilenameTooLong: return ENAMETOOLONG;
    case ErrorInvalidName: return EINVAL;
    default: return ENOENT;
  }
}

// The same for calls that answer 0 or -1.
int FailWith(int error) {
  Refuse(error);
  return -1;
}

bool ResolveOrRefuse(const char* path, ResolvedPath* resolved, PathUse use) {
  if (ResolvePath(path, resolved, use)) return true;
  errno = ErrnoFromResolveError();
  return false;
}

bool IsDirectoryPath(const std::string& posixPath) {
  struct stat status;
  return ::stat(posixPath.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// ---- Modes ---------------------------------------------------------------------------------

struct StreamMode {
  int flags = 0;
  bool writes = false;
  bool creates = false;
  bool binary = false;
  char posixMode[4] = {};
};

// The Windows C runtime's mode text: r, w or a, then any of "+", "b", "t", "x"; the other
// letters it knows (c, n, S, R, T, D, N) change nothing here.
bool ParseMode(const char* mode, StreamMode* parsed) {
  if (!mode || !*mode) return false;
  bool plus = false;
  bool exclusive = false;
  for (const char* c = mode + 1; *c && *c != ','; ++c) {
    if (*c == '+') plus = true;
    if (*c == 'b') parsed->binary = true;
    if (*c == 'x') exclusive = true;
  }
  const int access = plus ? O_RDWR : 0;
  switch (mode[0]) {
    case 'r': parsed->flags = plus ? O_RDWR : O_RDONLY; break;
    case 'w':
      parsed->flags = (plus ? access : O_WRONLY) | O_CREAT | O_TRUNC | (exclusive ? O_EXCL : 0);
      parsed->creates = true;
      break;
    case 'a':
      parsed->flags = (plus ? access : O_WRONLY) | O_CREAT | O_APPEND;
      parsed->creates = true;
      break;
    default: return false;
  }
  parsed->writes = mode[0] != 'r' || plus;
  std::snprintf(parsed->posixMode, sizeof(parsed->posixMode), "%c%s", mode[0], plus ? "+" : "");
  return true;
}

// ---- Text streams --------------------------------------------------------------------------

// A text stream over the real file: reading turns CR LF into LF and stops at Ctrl-Z, writing
// turns LF into CR LF. Positions are byte offsets in the file, so ftell and fseek agree with
// what lies on disk.
struct TextFile {
  int fd = -1;
  off_t bufferOffset = 0;  // file offset of buffer[0]
  std::size_t start = 0;   // next unread byte
  std::size_t end = 0;     // bytes held
  int readError = 0;       // errno of a failed read that the reader has not been told of yet
  char buffer[4096];
};

off_t LogicalOffset(const TextFile& file) {
  return file.bufferOffset + static_cast<off_t>(file.start);
}

// Keeps the unread bytes and reads more behind them. False at end of file or on an error.
bool Refill(TextFile* file) {
  if (file->start > 0) {
    std::memmove(file->buffer, file->buffer + file->start, file->end - file->start);
    file->bufferOffset += static_cast<off_t>(file->start);
    file->end -= file->start;
    file->start = 0;
  }
  if (file->end == sizeof(file->buffer)) return true;
  ssize_t got;
  do {
    got = sys::read(file->fd, file->buffer + file->end, sizeof(file->buffer) - file->end);
  } while (got < 0 && errno == EINTR);
  if (got < 0) file->readError = errno;
  if (got <= 0) return false;
  file->end += static_cast<std::size_t>(got);
  return true;
}

// Drops what was read ahead and puts the descriptor where the reader stands.
bool SettleForWriting(TextFile* file) {
  if (file->start == file->end) return true;
  const off_t logical = LogicalOffset(*file);
  if (::lseek(file->fd, logical, SEEK_SET) < 0) return false;
  file->bufferOffset = logical;
  file->start = file->end = 0;
  return true;
}

// Tells the reader of a failed read, once.
ssize_t ReportReadError(TextFile* file) {
  errno = file->readError;
  file->readError = 0;
  return -1;
}

// A read that fails after some characters were produced hands those over and reports the error
// at the next call, so nothing read is lost and the error is not passed over either.
ssize_t TextRead(void* cookie, char* out, std::size_t size) {
  TextFile* file = static_cast<TextFile*>(cookie);
  if (file->readError != 0) return ReportReadError(file);
  std::size_t produced = 0;
  while (produced < size) {
    if (file->start == file->end && !Refill(file)) break;
    const char c = file->buffer[file->start];
    if (c == CtrlZ) break;
    // Whether a carriage return ends a line is known only from the byte after it: when that
    // cannot be read, the carriage return waits too, or it would slip through untranslated.
    if (c == '\r' && file->start + 1 == file->end && !Refill(file) && file->readError != 0) {
      break;
    }
    if (c == '\r' && file->start + 1 < file->end && file->buffer[file->start + 1] == '\n') {
      ++file->start;
      continue;
    }
    out[produced++] = c;
    ++file->start;
  }
  if (produced == 0 && file->readError != 0) return ReportReadError(file);
  return static_cast<ssize_t>(produced);
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t done = sys::write(fd, data, size);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    data += done;
    size -= static_cast<std::size_t>(done);
  }
  return true;
}

ssize_t TextWrite(void* cookie, const char* data, std::size_t size) {
  TextFile* file = static_cast<TextFile*>(cookie);
  if (!SettleForWriting(file)) return -1;
  std::size_t consumed = 0;
  char chunk[2 * 1024];
  while (consumed < size) {
    std::size_t used = 0;
    std::size_t taken = consumed;
    while (taken < size && used + 2 <= sizeof(chunk)) {
      if (data[taken] == '\n') chunk[used++] = '\r';
      chunk[used++] = data[taken++];
    }
    // A short count (0 included) is how the C library learns of the failure; a negative one it
    // would take for a huge success.
    if (!WriteAll(file->fd, chunk, used)) return static_cast<ssize_t>(consumed);
    consumed = taken;
  }
  const off_t now = ::lseek(file->fd, 0, SEEK_CUR);
  file->bufferOffset = now < 0 ? 0 : now;
  file->start = file->end = 0;
  return static_cast<ssize_t>(consumed);
}

int TextSeek(void* cookie, off64_t* position, int whence) {
  TextFile* file = static_cast<TextFile*>(cookie);
  off_t result;
  if (whence == SEEK_CUR) {
    result = ::lseek(file->fd, LogicalOffset(*file) + *position, SEEK_SET);
  } else {
    result = ::lseek(file->fd, *position, whence);
  }
  if (result < 0) return -1;
  file->bufferOffset = result;
  file->start = file->end = 0;
  file->readError = 0;  // a failure not yet reported belonged to the place left
  *position = result;
  return 0;
}

int TextClose(void* cookie) {
  TextFile* file = static_cast<TextFile*>(cookie);
  const int result = ::close(file->fd);
  delete file;
  return result;
}

// Unbuffered, so that the C library holds no translated bytes: ftell stays exact and fflush
// has nothing of its own to write.
std::FILE* OpenTextStream(int fd, const char* posixMode) {
  TextFile* file = new TextFile;
  file->fd = fd;
  const cookie_io_functions_t functions = {TextRead, TextWrite, TextSeek, TextClose};
  std::FILE* stream = ::fopencookie(file, posixMode, functions);
  if (!stream) {
    delete file;
    return nullptr;
  }
  std::setvbuf(stream, nullptr, _IONBF, 0);
  return stream;
}

// ---- Binary streams ------------------------------------------------------------------------

// Bytes pass unchanged, with the C library's own buffering. The stream reads and writes through
// the backend's calls rather than the descriptor's, so that every read and write of every stream
// is one the failure switch can reach.
ssize_t BinaryRead(void* cookie, char* out, std::size_t size) {
  const int fd = *static_cast<int*>(cookie);
  ssize_t got;
  do {
    got = sys::read(fd, out, size);
  } while (got < 0 && errno == EINTR);
  return got;
}

// What was written before a failure counts, so the C library knows how much reached the file;
// never a negative count, which the C library would take for a huge success.
ssize_t BinaryWrite(void* cookie, const char* data, std::size_t size) {
  const int fd = *static_cast<int*>(cookie);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t written = sys::write(fd, data + done, size - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return static_cast<ssize_t>(done);
    done += static_cast<std::size_t>(written);
  }
  return static_cast<ssize_t>(done);
}

int BinarySeek(void* cookie, off64_t* position, int whence) {
  const off_t result = ::lseek(*static_cast<int*>(cookie), *position, whence);
  if (result < 0) return -1;
  *position = result;
  return 0;
}

int BinaryClose(void* cookie) {
  int* fd = static_cast<int*>(cookie);
  const int result = ::close(*fd);
  delete fd;
  return result;
}

std::FILE* OpenBinaryStream(int fd, const char* posixMode) {
  int* cookie = new int(fd);
  const cookie_io_functions_t functions = {BinaryRead, BinaryWrite, BinarySeek, BinaryClose};
  std::FILE* stream = ::fopencookie(cookie, posixMode, functions);
  if (!stream) delete cookie;
  return stream;
}

// ---- Times ---------------------------------------------------------------------------------

// A null FILETIME, and one of 0, leave the time as it is, as SetFileTime does.
timespec ToTimespec(const FILETIME* fileTime) {
  timespec time{0, UTIME_OMIT};
  if (!fileTime || (fileTime->dwLowDateTime == 0 && fileTime->dwHighDateTime == 0)) return time;
  const std::uint64_t ticks = TicksOf(*fileTime);
  time.tv_sec = static_cast<time_t>(static_cast<std::int64_t>(ticks / kFileTimeTicksPerSecond) -
                                    kSecondsFrom1601To1970);
  time.tv_nsec = static_cast<long>((ticks % kFileTimeTicksPerSecond) * 100);
  return time;
}

// ---- Rename --------------------------------------------------------------------------------

bool SameFile(const std::string& a, const std::string& b) {
  struct stat first, second;
  return ::lstat(a.c_str(), &first) == 0 && ::lstat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// rename without replacing, also where the file system lacks RENAME_NOREPLACE: a hard link
// refuses an existing name by itself; a directory, or a file system without hard links, gets a
// checked rename.
bool RenameNoReplace(const std::string& from, const std::string& to) {
  if (sys::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno == EXDEV) return MoveAcrossFileSystems(from, to);
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
  struct stat status;
  if (::lstat(to.c_str(), &status) == 0) return Refuse(EEXIST);
  if (::lstat(from.c_str(), &status) == 0 && !S_ISDIR(status.st_mode)) {
    if (sys::link(from.c_str(), to.c_str()) == 0) {
      if (sys::unlink(from.c_str()) == 0) return true;
      const int error = errno;
      sys::unlink(to.c_str());
      return Refuse(error);
    }
    if (errno == EXDEV) return MoveAcrossFileSystems(from, to);
    if (errno != EPERM && errno != ENOTSUP) return false;
  }
  if (sys::rename(from.c_str(), to.c_str()) == 0) return true;
  return errno == EXDEV && MoveAcrossFileSystems(from, to);
}

}  // namespace
}  // namespace support::platform::posix

namespace support::platform {

using posix::FailWith;
using posix::Refuse;

bool SetFileTimes(const char* path, const FILETIME* creation, const FILETIME* lastAccess,
                  const FILETIME* lastWrite) {
  (void)creation;  // Linux keeps the birth time itself; nothing can set it
  posix::ResolvedPath resolved;
  if (!posix::ResolveOrRefuse(path, &resolved, posix::PathUse::Existing)) return false;
  if (posix::IsDirectoryPath(resolved.posixPath) || posix::IsReadOnlyTarget(resolved.posixPath)) {
    return Refuse(EACCES);
  }
  const timespec times[2] = {posix::ToTimespec(lastAccess), posix::ToTimespec(lastWrite)};
  if (posix::sys::utimensat(AT_FDCWD, resolved.posixPath.c_str(), times, 0) != 0) {
    return Refuse(errno);
  }
  return true;
}

// A write lease is granted only while no other open file description of the file exists, which
// is what an exclusive open asks. The lease is given back at once; should another process open
// the file in between, the break notice comes as SIGURG, which is ignored unless handled, instead
// of the default SIGIO, which would end the process.
std::uint32_t ProbeExclusiveOpen(const char* path) {
  posix::ResolvedPath resolved;
  if (!posix::ResolvePath(path, &resolved)) return posix::LastError();
  if (posix::IsDirectoryPath(resolved.posixPath)) return ErrorAccessDenied;
  const int fd = posix::sys::open(resolved.posixPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return ErrorFromErrno(errno);
  std::uint32_t result = ErrorSuccess;
  ::fcntl(fd, F_SETSIG, SIGURG);
  if (::fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
  } else if (errno == EAGAIN || errno == EBUSY) {
    result = ErrorSharingViolation;
  }
  ::close(fd);
  return result;
}

std::FILE* OpenStream(const char* path, const char* mode) {
  posix::StreamMode parsed;
  if (!posix::ParseMode(mode, &parsed)) {
    Refuse(EINVAL);
    return nullptr;
  }
  posix::ResolvedPath resolved;
  const auto use = parsed.creates ? posix::PathUse::MayCreate : posix::PathUse::Existing;
  if (!posix::ResolveOrRefuse(path, &resolved, use)) return nullptr;
  if (resolved.endsWithSeparator || posix::IsDirectoryPath(resolved.posixPath) ||
      (parsed.writes && resolved.exists && posix::IsReadOnlyTarget(resolved.posixPath))) {
    Refuse(EACCES);
    return nullptr;
  }
  const int fd = posix::sys::open(resolved.posixPath.c_str(), parsed.flags | O_CLOEXEC, 0666);
  if (fd < 0) {
    Refuse(errno);
    return nullptr;
  }
  if (!resolved.exists) posix::OwnNameAdded(resolved.directory, resolved.name, DT_REG);
  std::FILE* stream = parsed.binary ? posix::OpenBinaryStream(fd, parsed.posixMode)
                                    : posix::OpenTextStream(fd, parsed.posixMode);
  if (!stream) {
    const int error = errno;
    ::close(fd);
    Refuse(error);
  }
  return stream;
}

int RemoveFile(const char* path) {
  posix::ResolvedPath resolved;
  if (!posix::ResolveOrRefuse(path, &resolved, posix::PathUse::Existing)) return -1;
  // The entry's own mode: as the resolution found it, else asked for now.
  mode_t mode = static_cast<mode_t>(resolved.mode);
  struct stat status;
  if (mode == 0) {
    if (::lstat(resolved.posixPath.c_str(), &status) != 0) return FailWith(errno);
    mode = status.st_mode;
  }
  const bool readOnly = !S_ISLNK(mode) && (mode & S_IWUSR) == 0;
  if (S_ISDIR(mode) || readOnly) return FailWith(EACCES);
  if (posix::sys::unlink(resolved.posixPath.c_str()) != 0) return FailWith(errno);
  posix::OwnNameRemoved(resolved.directory, resolved.name);
  return 0;
}

}  // namespace support::platform

namespace support::platform::posix {

// One name of an open folder, as RemoveFile treats "folder\name"; a read-only file too when
// that is asked for (unlinking refuses a directory by itself).
int RemoveFileAt(int folder, const char* ansiName, ReadOnlyFiles readOnly, std::string* stored) {
  std::string& name = *stored;
  name.clear();
  if (!posix::AnsiToUtf8(ansiName, &name) || name.find('/') != std::string::npos || name.empty() ||
      name == "." || name == "..") {
    return FailWith(ENOENT);
  }
  if (readOnly == ReadOnlyFiles::Refuse) {
    struct stat status;
    if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return FailWith(errno);
    if (S_ISDIR(status.st_mode) || (!S_ISLNK(status.st_mode) && (status.st_mode & S_IWUSR) == 0)) {
      return FailWith(EACCES);
    }
  }
  return posix::sys::unlinkat(folder, name.c_str(), 0) == 0 ? 0 : FailWith(errno);
}

}  // namespace support::platform::posix

namespace support::platform {

void RemoveFilesOfFolder(const char* folder, const char* const* names, std::size_t count,
                         int* results, ReadOnlyFiles readOnly) {
  posix::ResolvedPath resolved;
  int descriptor = -1;
  if (folder && posix::ResolveOrRefuse(folder, &resolved, posix::PathUse::Existing)) {
    descriptor = ::open(resolved.posixPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  for (std::size_t i = 0; i < count; ++i) {
    std::string removed;
    results[i] =
        descriptor < 0 ? -1 : posix::RemoveFileAt(descriptor, names[i], readOnly, &removed);
    if (results[i] == 0) posix::OwnNameRemoved(resolved.posixPath, removed);
  }
  if (descriptor >= 0) ::close(descriptor);
}

int RenameFile(const char* from, const char* to) {
  posix::ResolvedPath source, target;
  if (!posix::ResolveOrRefuse(from, &source, posix::PathUse::Existing) ||
      !posix::ResolveOrRefuse(to, &target, posix::PathUse::MayCreate)) {
    return -1;
  }
  // Only a directory can be a drive's root; the resolution may have seen that it is none.
  const bool mayBeDriveRoot = source.mode == 0 || S_ISDIR(source.mode);
  if (source.isRoot || (mayBeDriveRoot && posix::IsDriveRootEntry(source.posixPath)) ||
      target.endsWithSeparator) {
    return FailWith(EACCES);
  }
  std::string destination = target.posixPath;
  if (target.exists) {
    // Only the same file under a name that differs in case may be "replaced": Windows renames
    // a file to another spelling of its own name.
    if (!posix::SameFile(source.posixPath, target.posixPath)) return FailWith(EEXIST);
    destination = posix::JoinPosix(target.directory, target.givenName);
    if (destination == source.posixPath) return 0;
  }
  if (!posix::RenameNoReplace(source.posixPath, destination)) return FailWith(errno);
  posix::OwnNameMoved(source.directory, source.name, target.directory,
                      destination.substr(destination.rfind('/') + 1));
  return 0;
}

FreeNameRename RenameWritableFileToFreeName(const char* from, const char* to) {
  posix::ResolvedPath source, target;
  if (!posix::ResolvePath(from, &source) || !S_ISREG(source.mode) || (source.mode & S_IWUSR) == 0 ||
      !posix::ResolvePath(to, &target, posix::PathUse::MayCreate) || target.exists ||
      target.endsWithSeparator) {
    return FreeNameRename::NotTaken;
  }
  if (!posix::RenameNoReplace(source.posixPath, target.posixPath)) {
    Refuse(errno);
    return FreeNameRename::Failed;
  }
  posix::OwnNameMoved(source.directory, source.name, target.directory, target.name);
  return FreeNameRename::Renamed;
}

}  // namespace support::platform
