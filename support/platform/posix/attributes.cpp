#include "support/platform/posix/attributes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>

#include "support/platform/platform.h"
#include "support/platform/posix/change_time.h"
#include "support/platform/posix/failure_switch.h"
#include "support/platform/posix/held_folder.h"
#include "support/platform/posix/mount_facts.h"
#include "support/platform/posix/path.h"
#include "support/platform/posix/stored_bits_cache.h"

namespace support::platform::posix {
namespace {

constexpr mode_t AllWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

// getxattrat(2), Linux 6.13: an extended attribute of a name relative to an open folder.
#ifndef SYS_getxattrat
#define SYS_getxattrat 464
#endif
struct XattrArguments {
  std::uint64_t value;
  std::uint32_t size;
  std::uint32_t flags;
};

// Set when the kernel lacks getxattrat, or a test asks for the older way.
std::atomic<bool> useProcRoute{false};

// The value of user.DOSATTRIB of `name` in the folder open at folderFd (AT_FDCWD: name is a
// path), the entry itself and never a link's target. -1 with errno when there is none.
ssize_t GetStoredValue(int folderFd, const char* name, char* value, std::size_t size) {
  if (folderFd == AT_FDCWD) return ::lgetxattr(name, DosAttributeName, value, size);
  if (!useProcRoute) {
    XattrArguments arguments{reinterpret_cast<std::uintptr_t>(value),
                             static_cast<std::uint32_t>(size), 0};
    const long length = ::syscall(SYS_getxattrat, folderFd, name, AT_SYMLINK_NOFOLLOW,
                                  DosAttributeName, &arguments, sizeof(arguments));
    if (length >= 0 || errno != ENOSYS) return length;
    useProcRoute = true;
  }
  char path[64 + NAME_MAX];
  const int written = std::snprintf(path, sizeof(path), "/proc/self/fd/%d/%s", folderFd, name);
  if (written < 0 || static_cast<std::size_t>(written) >= sizeof(path)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  return ::lgetxattr(path, DosAttributeName, value, size);
}

// The stored bits; false when the entry has no readable user.DOSATTRIB. A value too long for
// the first try (Samba's binary record behind the text can grow) is read again at its size.
// *definite: the answer is the file's own (a value, or none at all), not a failed read.
bool ReadStoredBits(int folderFd, const char* name, std::uint32_t* bits, bool* definite = nullptr) {
  if (definite) *definite = true;
  char first[256];
  ssize_t length = GetStoredValue(folderFd, name, first, sizeof(first));
  if (length > 0) {
    return ParseDosAttributes(std::string(first, static_cast<std::size_t>(length)), bits);
  }
  if (length < 0 && errno == ERANGE) {
    length = GetStoredValue(folderFd, name, nullptr, 0);
    std::string value(static_cast<std::size_t>(std::max<ssize_t>(length, 0)), '\0');
    if (length > 0) length = GetStoredValue(folderFd, name, value.data(), value.size());
    if (length > 0) {
      value.resize(static_cast<std::size_t>(length));
      return ParseDosAttributes(value, bits);
    }
  }
  if (definite) *definite = length == 0 || errno == ENODATA;
  return false;
}

bool ReadStoredBits(const std::string& posixPath, std::uint32_t* bits) {
  return ReadStoredBits(AT_FDCWD, posixPath.c_str(), bits);
}

std::uint32_t DefaultStoredBits(bool isDirectory) { return isDirectory ? 0 : AttrArchive; }

mode_t CurrentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// Clearing read-only gives the owner write access back, and group and others where they may
// read and the umask lets newly made files be written by them.
mode_t WritableMode(mode_t mode) {
  mode_t added = S_IWUSR;
  if (mode & S_IRGRP) added |= S_IWGRP;
  if (mode & S_IROTH) added |= S_IWOTH;
  return mode | S_IWUSR | (added & ~CurrentUmask());
}

bool SetReadOnly(const std::string& posixPath, const struct stat& status, bool readOnly) {
  const bool isReadOnly = (status.st_mode & S_IWUSR) == 0;
  if (readOnly == isReadOnly) return true;
  const mode_t mode = status.st_mode & 07777;
  const mode_t wanted = readOnly ? (mode & ~AllWriteBits) : WritableMode(mode);
  return sys::chmod(posixPath.c_str(), wanted) == 0;
}

// Writes hidden, system and archive; bits of an existing value that this layer does not manage
// (Samba keeps more) stay as they are. A file system without extended attributes can still hold
// the default (archive on files, nothing on directories), so only hidden and system fail there.
// `present` and `existing`: the value as just read.
bool SetStoredBitsKnowing(const std::string& posixPath, bool isDirectory, std::uint32_t wanted,
                          bool present, std::uint32_t existing) {
  if (!present && wanted == DefaultStoredBits(isDirectory)) return true;
  const std::uint32_t value = (existing & ~(StoredAttributeBits | AttrReadOnly)) | wanted;
  if (present && value == existing) return true;
  const std::string text = FormatDosAttributes(value);
  if (sys::lsetxattr(posixPath.c_str(), DosAttributeName, text.data(), text.size(), 0) == 0) {
    return true;
  }
  return errno == ENOTSUP && (wanted & (AttrHidden | AttrSystem)) == 0;
}

bool SetStoredBits(const std::string& posixPath, bool isDirectory, std::uint32_t wanted) {
  std::uint32_t existing = 0;
  const bool present = ReadStoredBits(posixPath, &existing);
  return SetStoredBitsKnowing(posixPath, isDirectory, wanted, present, existing);
}

// The stored bits of an entry as the use allows: read, taken from what was kept at its place,
// or none. ReadOrKeep without a place reads.
bool StoredBitsOf(int folderFd, const char* name, const struct statx& status, StoredBitsUse use,
                  StoredBitsKeeping keeping, std::uint32_t* bits) {
  if (use == StoredBitsUse::None || use == StoredBitsUse::Unasked) return false;
  const std::uint64_t place = keeping.place;
  const bool keeps = use == StoredBitsUse::ReadOrKeep && place != 0;
  StoredBitsAnswer answer;
  if (keeps && KeptStoredBits(place, status, &answer)) {
    *bits = answer.bits;
    return answer.present;
  }
  const std::int64_t readStart = keeps ? NowNanoseconds() : 0;
  bool definite = false;
  answer.present = ReadStoredBits(folderFd, name, &answer.bits, &definite);
  if (keeps && definite) KeepStoredBits(place, status, answer, readStart, keeping.atOnce);
  *bits = answer.bits;
  return answer.present;
}

}  // namespace

bool ParseDosAttributes(const std::string& value, std::uint32_t* bits) {
  if (value.size() < 3 || value[0] != '0' || (value[1] != 'x' && value[1] != 'X')) return false;
  std::uint32_t parsed = 0;
  std::size_t at = 2;
  for (; at < value.size(); ++at) {
    const char c = value[at];
    std::uint32_t digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      break;
    }
    if (parsed > 0x0FFFFFFFu) return false;  // more than 32 bits: no attribute word
    parsed = parsed * 16 + digit;
  }
  if (at == 2) return false;
  *bits = parsed;
  return true;
}

std::string FormatDosAttributes(std::uint32_t bits) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%x", static_cast<unsigned>(bits));
  return text;
}

std::uint32_t AttributesAt(int folderFd, const char* name, const struct statx& status,
                           StoredBitsUse use, StoredBitsKeeping keeping) {
  if (S_ISLNK(status.stx_mode)) {
    struct stat target;
    const bool toDirectory = ::fstatat(folderFd, name, &target, 0) == 0 && S_ISDIR(target.st_mode);
    return AttrReparsePoint | (toDirectory ? AttrDirectory : AttrArchive);
  }
  const bool isDirectory = S_ISDIR(status.stx_mode);
  std::uint32_t stored = 0;
  if (!StoredBitsOf(folderFd, name, status, use, keeping, &stored)) {
    stored = DefaultStoredBits(isDirectory);
  }
  std::uint32_t attributes = stored & StoredAttributeBits;
  if (isDirectory) attributes |= AttrDirectory;
  if ((status.stx_mode & S_IWUSR) == 0) attributes |= AttrReadOnly;
  return attributes;
}

bool FolderKeepsStoredBits(int folderFd) {
  char value[1];
  return ::fgetxattr(folderFd, DosAttributeName, value, 0) >= 0 ||
         (errno != ENOTSUP && errno != EOPNOTSUPP);
}

void ReadStoredBitsThroughProc(bool throughProc) { useProcRoute = throughProc; }

std::uint32_t AttributesOfEntry(const std::string& posixPath) {
  struct statx status;
  const unsigned wanted = STATX_TYPE | STATX_MODE;
  if (::statx(AT_FDCWD, posixPath.c_str(), AT_SYMLINK_NOFOLLOW, wanted, &status) != 0) {
    return InvalidAttributes;
  }
  return AttributesAt(AT_FDCWD, posixPath.c_str(), status, StoredBitsUse::Read);
}

namespace {

// How the stored bits of a resolved entry are read: kept at its place under its change time
// where the resolution read its identity and change time on a local mount, read afresh
// elsewhere. The resolution's statx asked for the change time, so on a mount that then gives
// the file a later one at its next change, what is read after it is kept at once.
StoredBitsUse StoredBitsUseOf(const ResolvedPath& resolved, StoredBitsKeeping* keeping) {
  constexpr unsigned needed = STATX_TYPE | STATX_MODE | STATX_INO | STATX_CTIME;
  const bool known = (resolved.status.stx_mask & needed) == needed && resolved.storedBitsPlace != 0;
  if (!known) return StoredBitsUse::Read;
  const MountFacts mount = FactsOfMount(resolved.mountId, resolved.posixPath.c_str());
  if (!mount.local) return StoredBitsUse::Read;
  keeping->place = resolved.storedBitsPlace;
  keeping->atOnce = mount.laterTimeAfterQuery;
  return StoredBitsUse::ReadOrKeep;
}

}  // namespace

std::uint32_t AttributesOfEntry(const ResolvedPath& resolved) {
  if (resolved.mode == 0) return AttributesOfEntry(resolved.posixPath);
  StoredBitsKeeping keeping;
  const StoredBitsUse use = StoredBitsUseOf(resolved, &keeping);
  if (use == StoredBitsUse::ReadOrKeep) {
    return AttributesAt(AT_FDCWD, resolved.posixPath.c_str(), resolved.status, use, keeping);
  }
  struct statx status = {};
  status.stx_mode = static_cast<std::uint16_t>(resolved.mode);
  status.stx_mask = STATX_TYPE | STATX_MODE;
  return AttributesAt(AT_FDCWD, resolved.posixPath.c_str(), status, StoredBitsUse::Read);
}

bool IsReadOnlyTarget(const std::string& posixPath) {
  struct stat status;
  return ::stat(posixPath.c_str(), &status) == 0 && (status.st_mode & S_IWUSR) == 0;
}

// SetStoredBits through an open folder's descriptor: the name it was opened by may lead elsewhere
// by now.
bool SetStoredBitsOfOpen(int fd, std::uint32_t wanted) {
  char first[256];
  const ssize_t length = ::fgetxattr(fd, DosAttributeName, first, sizeof(first));
  std::uint32_t existing = 0;
  const bool present =
      length > 0 &&
      ParseDosAttributes(std::string(first, static_cast<std::size_t>(length)), &existing);
  if (!present && wanted == DefaultStoredBits(true)) return true;
  const std::uint32_t value = (existing & ~(StoredAttributeBits | AttrReadOnly)) | wanted;
  if (present && value == existing) return true;
  const std::string text = FormatDosAttributes(value);
  if (sys::fsetxattr(fd, DosAttributeName, text.data(), text.size(), 0) == 0) return true;
  return errno == ENOTSUP && (wanted & (AttrHidden | AttrSystem)) == 0;
}

bool SetReadOnlyOfOpen(int fd, const struct stat& status, bool readOnly) {
  const bool isReadOnly = (status.st_mode & S_IWUSR) == 0;
  if (readOnly == isReadOnly) return true;
  const mode_t mode = status.st_mode & 07777;
  return sys::fchmod(fd, readOnly ? (mode & ~AllWriteBits) : WritableMode(mode)) == 0;
}

// In the same order as SetFileAttributesA: the write bit first when given back, last when taken.
bool SetAttributesOfOpenFolder(int fd, std::uint32_t attributes) {
  struct stat status;
  if (::fstat(fd, &status) != 0 || !S_ISDIR(status.st_mode)) return false;
  const std::uint32_t stored = attributes & StoredAttributeBits;
  if ((attributes & AttrReadOnly) != 0) {
    return SetStoredBitsOfOpen(fd, stored) && SetReadOnlyOfOpen(fd, status, true);
  }
  return SetReadOnlyOfOpen(fd, status, false) && SetStoredBitsOfOpen(fd, stored);
}

bool IsReadOnlyEntry(const std::string& posixPath) {
  struct stat status;
  return ::lstat(posixPath.c_str(), &status) == 0 && !S_ISLNK(status.st_mode) &&
         (status.st_mode & S_IWUSR) == 0;
}

}  // namespace support::platform::posix

namespace support::platform {

std::uint32_t GetFileAttributesA(const char* path) {
  posix::ResolvedPath resolved;
  if (!posix::ResolvePath(path, &resolved)) return InvalidAttributes;
  const std::uint32_t attributes = posix::AttributesOfEntry(resolved);
  if (attributes == InvalidAttributes) {
    posix::SetLastError(ErrorFromErrno(errno));
    return InvalidAttributes;
  }
  return attributes == 0 ? AttrNormal : attributes;
}

// GetFileAttributesA, SetFileAttributesA with the read-only bit changed and the read-only bit
// read back, for a plain file whose mode the resolution found: its path is resolved once and
// its stored value read once. Anything else takes the three calls.
ReadOnlyChange ChangeReadOnly(const char* path, bool readOnly) {
  posix::ResolvedPath resolved;
  if (!posix::ResolvePath(path, &resolved)) return ReadOnlyChange::Missing;
  if (S_ISDIR(resolved.mode)) return ReadOnlyChange::NotAFile;
  if (!S_ISREG(resolved.mode)) return ChangeReadOnlyByCalls(path, readOnly);
  if (((resolved.mode & S_IWUSR) == 0) == readOnly) return ReadOnlyChange::Unchanged;
  const std::string& posixPath = resolved.posixPath;
  std::uint32_t existing = 0;
  posix::StoredBitsKeeping keeping;
  const posix::StoredBitsUse use = posix::StoredBitsUseOf(resolved, &keeping);
  const bool present =
      posix::StoredBitsOf(AT_FDCWD, posixPath.c_str(), resolved.status, use, keeping, &existing);
  const std::uint32_t stored =
      (present ? existing : posix::DefaultStoredBits(false)) & posix::StoredAttributeBits;
  struct stat status = {};
  status.st_mode = static_cast<mode_t>(resolved.mode);
  // In the order of SetFileAttributesA: the write bit first when given back, last when taken.
  const bool done =
      readOnly ? posix::SetStoredBitsKnowing(posixPath, false, stored, present, existing) &&
                     posix::SetReadOnly(posixPath, status, true)
               : posix::SetReadOnly(posixPath, status, false) &&
                     posix::SetStoredBitsKnowing(posixPath, false, stored, present, existing);
  if (!done) {
    posix::SetLastError(ErrorAccessDenied);
    return ReadOnlyChange::NotConfirmed;
  }
  // Where the mount's file system sets every mode it accepts, the write is its own confirmation.
  if (posix::FactsOfMount(resolved.mountId, posixPath.c_str()).appliesModes) {
    return ReadOnlyChange::Changed;
  }
  struct stat reread;
  const bool nowReadOnly = ::lstat(posixPath.c_str(), &reread) == 0 && !S_ISLNK(reread.st_mode) &&
                           (reread.st_mode & S_IWUSR) == 0;
  return nowReadOnly == readOnly ? ReadOnlyChange::Changed : ReadOnlyChange::NotConfirmed;
}

// A symbolic link keeps no attributes of its own here: only the default ones can be set on it.
bool SetFileAttributesA(const char* path, std::uint32_t attributes) {
  posix::ResolvedPath resolved;
  if (!posix::ResolvePath(path, &resolved)) return false;
  struct stat status = {};
  status.st_mode = static_cast<mode_t>(resolved.mode);
  if (resolved.mode == 0 && ::lstat(resolved.posixPath.c_str(), &status) != 0) {
    posix::SetLastError(ErrorFromErrno(errno));
    return false;
  }
  const std::uint32_t stored = attributes & posix::StoredAttributeBits;
  if (S_ISLNK(status.st_mode)) return (stored & (AttrHidden | AttrSystem)) == 0;
  // The write bit goes first when it is given back and last when it is taken, so an owner who
  // is not root can always write the extended attribute.
  const bool isDirectory = S_ISDIR(status.st_mode);
  const bool readOnly = (attributes & AttrReadOnly) != 0;
  const bool done = readOnly ? posix::SetStoredBits(resolved.posixPath, isDirectory, stored) &&
                                   posix::SetReadOnly(resolved.posixPath, status, true)
                             : posix::SetReadOnly(resolved.posixPath, status, false) &&
                                   posix::SetStoredBits(resolved.posixPath, isDirectory, stored);
  if (!done) posix::SetLastError(ErrorAccessDenied);
  return done;
}

}  // namespace support::platform
