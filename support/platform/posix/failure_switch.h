#pragma once
// The calls of the posix backend that change or move file data, each behind the test switch of
// FailNthIoCall: `sys::open(...)` is `::open(...)` unless the switch makes this very call fail,
// in which case nothing is done, -1 comes back and errno and the last error hold the chosen
// error, as a real failure of the call would leave them. Every site that opens, reads, writes,
// renames or removes a file, or sets its attributes or times, goes through here, so a test can
// make each step of an operation fail in turn.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <cstddef>
#include <cstdint>

#include "support/platform/test_hooks.h"

namespace support::platform::posix::sys {

int open(const char* path, int flags, mode_t mode = 0);
int openat(int directory, const char* path, int flags, mode_t mode = 0);  // counted as an open
ssize_t read(int fd, void* buffer, std::size_t size);
ssize_t write(int fd, const void* data, std::size_t size);
ssize_t pread(int fd, void* buffer, std::size_t size, off_t offset);
ssize_t pwrite(int fd, const void* data, std::size_t size, off_t offset);
int ftruncate(int fd, off_t length);  // counted as a write
// Counted as a read and as a write: it is both, and either switch may stop it.
ssize_t copy_file_range(int in, off_t* inOffset, int out, off_t* outOffset, std::size_t size);

int renameat2(int fromDirectory, const char* from, int toDirectory, const char* to, unsigned flags);
int rename(const char* from, const char* to);
int link(const char* existing, const char* created);  // the first step of a rename
// Counted as a rename too: it gives a file made without a name the name it is to have.
int linkat(int fromDirectory, const char* from, int toDirectory, const char* to, int flags);

int unlink(const char* path);
int unlinkat(int directory, const char* path, int flags);
int rmdir(const char* path);

int chmod(const char* path, mode_t mode);
int fchmod(int fd, mode_t mode);
int lsetxattr(const char* path, const char* name, const void* value, std::size_t size, int flags);
int fsetxattr(int fd, const char* name, const void* value, std::size_t size, int flags);

int utimensat(int directory, const char* path, const timespec times[2], int flags);
int futimens(int fd, const timespec times[2]);

}  // namespace support::platform::posix::sys
