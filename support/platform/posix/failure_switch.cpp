// The I/O failure switch of the posix backend and the calls it stands in front of. The switch is
// for tests: it lets each step of an operation fail in turn, where the kernel cannot be made to
// fail at that very step (a full small tmpfs stays the first choice where it can).
#include "support/platform/posix/failure_switch.h"

#include <sys/xattr.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>

#include "support/platform/failure_counts.h"
#include "support/platform/platform.h"
#include "support/platform/posix/path.h"
#include "support/platform/test_hooks.h"

namespace support::platform {
namespace posix {

// Counts one call of the kind; true (with errno and the last error set) when it is to fail.
bool SwitchedToFail(IoCall kind) {
  std::uint32_t error = ErrorSuccess;
  if (!TakeIoFailure(kind, &error)) return false;
  errno = ErrnoFromError(error);
  SetLastError(error);
  return true;
}

}  // namespace posix

}  // namespace support::platform

namespace support::platform::posix::sys {

int open(const char* path, int flags, mode_t mode) {
  return SwitchedToFail(IoCall::Open) ? -1 : ::open(path, flags, mode);
}

int openat(int directory, const char* path, int flags, mode_t mode) {
  return SwitchedToFail(IoCall::Open) ? -1 : ::openat(directory, path, flags, mode);
}

ssize_t read(int fd, void* buffer, std::size_t size) {
  return SwitchedToFail(IoCall::Read) ? -1 : ::read(fd, buffer, size);
}

ssize_t write(int fd, const void* data, std::size_t size) {
  return SwitchedToFail(IoCall::Write) ? -1 : ::write(fd, data, size);
}

ssize_t pread(int fd, void* buffer, std::size_t size, off_t offset) {
  return SwitchedToFail(IoCall::Read) ? -1 : ::pread(fd, buffer, size, offset);
}

ssize_t pwrite(int fd, const void* data, std::size_t size, off_t offset) {
  return SwitchedToFail(IoCall::Write) ? -1 : ::pwrite(fd, data, size, offset);
}

int ftruncate(int fd, off_t length) {
  return SwitchedToFail(IoCall::Write) ? -1 : ::ftruncate(fd, length);
}

ssize_t copy_file_range(int in, off_t* inOffset, int out, off_t* outOffset, std::size_t size) {
  if (SwitchedToFail(IoCall::Read) || SwitchedToFail(IoCall::Write)) return -1;
  return ::copy_file_range(in, inOffset, out, outOffset, size, 0);
}

int renameat2(int fromDirectory, const char* from, int toDirectory, const char* to,
              unsigned flags) {
  if (SwitchedToFail(IoCall::Rename)) return -1;
  return ::renameat2(fromDirectory, from, toDirectory, to, flags);
}

int rename(const char* from, const char* to) {
  return SwitchedToFail(IoCall::Rename) ? -1 : ::rename(from, to);
}

int link(const char* existing, const char* created) {
  return SwitchedToFail(IoCall::Rename) ? -1 : ::link(existing, created);
}

int linkat(int fromDirectory, const char* from, int toDirectory, const char* to, int flags) {
  if (SwitchedToFail(IoCall::Rename)) return -1;
  return ::linkat(fromDirectory, from, toDirectory, to, flags);
}

int unlink(const char* path) { return SwitchedToFail(IoCall::Remove) ? -1 : ::unlink(path); }

int unlinkat(int directory, const char* path, int flags) {
  return SwitchedToFail(IoCall::Remove) ? -1 : ::unlinkat(directory, path, flags);
}

int rmdir(const char* path) { return SwitchedToFail(IoCall::Remove) ? -1 : ::rmdir(path); }

int chmod(const char* path, mode_t mode) {
  return SwitchedToFail(IoCall::SetAttributes) ? -1 : ::chmod(path, mode);
}

int fchmod(int fd, mode_t mode) {
  return SwitchedToFail(IoCall::SetAttributes) ? -1 : ::fchmod(fd, mode);
}

int lsetxattr(const char* path, const char* name, const void* value, std::size_t size, int flags) {
  if (SwitchedToFail(IoCall::SetAttributes)) return -1;
  return ::lsetxattr(path, name, value, size, flags);
}

int fsetxattr(int fd, const char* name, const void* value, std::size_t size, int flags) {
  if (SwitchedToFail(IoCall::SetAttributes)) return -1;
  return ::fsetxattr(fd, name, value, size, flags);
}

int utimensat(int directory, const char* path, const timespec times[2], int flags) {
  if (SwitchedToFail(IoCall::SetTimes)) return -1;
  return ::utimensat(directory, path, times, flags);
}

int futimens(int fd, const timespec times[2]) {
  return SwitchedToFail(IoCall::SetTimes) ? -1 : ::futimens(fd, times);
}

}  // namespace support::platform::posix::sys
