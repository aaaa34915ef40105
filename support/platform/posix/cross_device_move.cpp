#include "support/platform/posix/cross_device_move.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "support/platform/posix/failure_switch.h"

namespace support::platform::posix {
namespace {

constexpr std::string_view kUserNamespace = "user.";

bool Fail(int error) {
  errno = error;
  return false;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t done = sys::write(fd, data, size);
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) return false;
    if (done == 0) return Fail(EIO);
    data += done;
    size -= static_cast<std::size_t>(done);
  }
  return true;
}

bool CopyContent(int in, int out, off_t* copied) {
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    const ssize_t got = sys::read(in, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    if (!WriteAll(out, buffer.data(), static_cast<std::size_t>(got))) return false;
    *copied += got;
  }
}

// The value of one extended attribute; false when it cannot be read.
bool ReadAttribute(int fd, const char* name, std::vector<char>* value) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    const ssize_t size = ::fgetxattr(fd, name, nullptr, 0);
    if (size < 0) return false;
    value->resize(static_cast<std::size_t>(size));
    const ssize_t got = ::fgetxattr(fd, name, value->data(), value->size());
    if (got >= 0) {
      value->resize(static_cast<std::size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;  // ERANGE: it grew in between; ask again
  }
  return false;
}

// The names of the file's extended attributes, each terminated by NUL.
bool ListAttributes(int fd, std::vector<char>* names) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    const ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size < 0) return errno == ENOTSUP;  // a file system without them has none to carry
    names->resize(static_cast<std::size_t>(size));
    const ssize_t got = ::flistxattr(fd, names->data(), names->size());
    if (got >= 0) {
      names->resize(static_cast<std::size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;
  }
  return false;
}

// Every extended attribute. The user's own (user.*, the DOS attributes among them) must arrive,
// or the move would lose what the owner put there; the others (trusted.*, security.*, ACLs) are
// carried as far as the target file system and the caller's rights allow, as mv does.
bool CopyAttributes(int in, int out) {
  std::vector<char> names;
  if (!ListAttributes(in, &names)) return false;
  std::vector<char> value;
  for (std::size_t at = 0; at < names.size();) {
    const std::string name(names.data() + at);
    at += name.size() + 1;
    if (name.empty()) continue;
    const bool required = name.compare(0, kUserNamespace.size(), kUserNamespace) == 0;
    const bool carried = ReadAttribute(in, name.c_str(), &value) &&
                         sys::fsetxattr(out, name.c_str(), value.data(), value.size(), 0) == 0;
    if (!carried && required) return false;
  }
  return true;
}

// Owner and group where permitted: root gives both, an owner who belongs to the group at least
// the group; otherwise the copy stays the caller's, as with mv.
void CopyOwner(int out, const struct stat& status) {
  if (::fchown(out, status.st_uid, status.st_gid) == 0) return;
  // A cast to void does not quiet glibc's warn_unused_result under _FORTIFY_SOURCE; a refused
  // group leaves the copy the caller's, which is what this step allows.
  const bool groupKept = ::fchown(out, static_cast<uid_t>(-1), status.st_gid) == 0;
  static_cast<void>(groupKept);
}

// Attributes first, while the new file is still writable for its maker; then owner, since a
// change of owner clears the set-user and set-group bits, then mode, then the times, which
// nothing after them touches.
bool CopyEverything(int in, int out, const struct stat& status) {
  off_t copied = 0;
  if (!CopyContent(in, out, &copied) || !CopyAttributes(in, out)) return false;
  CopyOwner(out, status);
  const timespec times[2] = {status.st_atim, status.st_mtim};
  if (sys::fchmod(out, status.st_mode & 07777) != 0 || sys::futimens(out, times) != 0) return false;
  if (::fsync(out) != 0) return false;
  struct stat written;
  if (::fstat(out, &written) != 0) return false;
  if (copied != status.st_size || written.st_size != status.st_size) return Fail(EIO);
  return true;
}

}  // namespace

bool MoveAcrossFileSystems(const std::string& from, const std::string& to) {
  // Only a regular file moves; looking first keeps the open below from waiting on a FIFO or
  // touching a device, and the descriptor must then be that very file.
  struct stat entry {};
  if (::lstat(from.c_str(), &entry) != 0) return false;
  if (!S_ISREG(entry.st_mode)) return Fail(EXDEV);
  const int in = sys::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) return errno == ELOOP ? Fail(EXDEV) : false;
  struct stat status {};
  if (::fstat(in, &status) != 0 || status.st_dev != entry.st_dev || status.st_ino != entry.st_ino) {
    ::close(in);
    return Fail(EAGAIN);  // replaced between the look and the open: try again later
  }
  const int out = sys::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (out < 0) {
    const int error = errno;
    ::close(in);
    return Fail(error);
  }
  bool moved = CopyEverything(in, out, status);
  int error = errno;
  if (::close(out) != 0 && moved) {
    moved = false;
    error = errno;
  }
  ::close(in);
  if (moved && sys::unlink(from.c_str()) == 0) return true;
  if (moved) error = errno;
  sys::unlink(to.c_str());
  return Fail(error);
}

}  // namespace support::platform::posix
