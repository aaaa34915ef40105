#include "support/platform/posix/attributes.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <sys/xattr.h>

#include "support/platform/platform.h"
#include "support/platform/posix/failure_switch.h"
#include "support/platform/posix/path.h"

namespace support::platform::posix {
namespace {

constexpr mode_t AllWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

// The stored bits; false when the entry has no readable user.DOSATTRIB. A value too long for
// the first try (Samba's binary record behind the text can grow) is read again at its size.
bool ReadStoredBits(const std::string& posixPath, std::uint32_t* bits) {
  std::string value(256, '\0');
  ssize_t length = ::lgetxattr(posixPath.c_str(), DosAttributeName, value.data(), value.size());
  if (length < 0 && errno == ERANGE) {
    length = ::lgetxattr(posixPath.c_str(), DosAttributeName, nullptr, 0);
    if (length <= 0) return false;
    value.resize(static_cast<std::size_t>(length));
    length = ::lgetxattr(posixPath.c_str(), DosAttributeName, value.data(), value.size());
  }
  if (length <= 0) return false;
  value.resize(static_cast<std::size_t>(length));
  return ParseDosAttributes(value, bits);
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
bool SetStoredBits(const std::string& posixPath, bool isDirectory, std::uint32_t wanted) {
  std::uint32_t existing = 0;
  const bool present = ReadStoredBits(posixPath, &existing);
  if (!present && wanted == DefaultStoredBits(isDirectory)) return true;
  const std::uint32_t value = (existing & ~(StoredAttributeBits | AttrReadOnly)) | wanted;
  if (present && value == existing) return true;
  const std::string text = FormatDosAttributes(value);
  if (sys::lsetxattr(posixPath.c_str(), DosAttributeName, text.data(), text.size(), 0) == 0) {
    return true;
  }
  return errno == ENOTSUP && (wanted & (AttrHidden | AttrSystem)) == 0;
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

std::uint32_t AttributesOfEntry(const std::string& posixPath) {
  struct stat status;
  if (::lstat(posixPath.c_str(), &status) != 0) return InvalidAttributes;
  if (S_ISLNK(status.st_mode)) {
    struct stat target;
    const bool toDirectory = ::stat(posixPath.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
    return AttrReparsePoint | (toDirectory ? AttrDirectory : AttrArchive);
  }
  const bool isDirectory = S_ISDIR(status.st_mode);
  std::uint32_t stored = 0;
  if (!ReadStoredBits(posixPath, &stored)) stored = DefaultStoredBits(isDirectory);
  std::uint32_t attributes = stored & StoredAttributeBits;
  if (isDirectory) attributes |= AttrDirectory;
  if ((status.st_mode & S_IWUSR) == 0) attributes |= AttrReadOnly;
  return attributes;
}

bool IsReadOnlyTarget(const std::string& posixPath) {
  struct stat status;
  return ::stat(posixPath.c_str(), &status) == 0 && (status.st_mode & S_IWUSR) == 0;
}

bool IsReadOnlyEntry(const std::string& posixPath) {
  struct stat status;
  return ::lstat(posixPath.c_str(), &status) == 0 && !S_ISLNK(status.st_mode) &&
         (status.st_mode & S_IWUSR) == 0;
}

}  // namespace support::platform::posix

namespace support::platform {

std::uint32_t GetFileAttributes(const char* path) {
  posix::ResolvedPath resolved;
  if (!posix::ResolvePath(path, &resolved)) return InvalidAttributes;
  const std::uint32_t attributes = posix::AttributesOfEntry(resolved.posixPath);
  if (attributes == InvalidAttributes) {
    posix::SetLastError(posix::ErrorFromErrno(errno));
    return InvalidAttributes;
  }
  return attributes == 0 ? AttrNormal : attributes;
}

// A symbolic link keeps no attributes of its own here: only the default ones can be set on it.
bool SetFileAttributes(const char* path, std::uint32_t attributes) {
  posix::ResolvedPath resolved;
  if (!posix::ResolvePath(path, &resolved)) return false;
  struct stat status;
  if (::lstat(resolved.posixPath.c_str(), &status) != 0) {
    posix::SetLastError(posix::ErrorFromErrno(errno));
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
