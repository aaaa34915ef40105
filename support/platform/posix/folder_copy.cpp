// The copies into held folders (folder_handle.h, "Copying into held folders") in the posix
// backend: every source is opened and every target made relative to the held folder's
// descriptor, never following a link; the copy itself is CopyOpenedFile's (file_copy.cpp).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "support/platform/folder_handle.h"
#include "support/platform/posix/codepage.h"
#include "support/platform/posix/file_copy.h"
#include "support/platform/posix/held_folder.h"
#include "support/platform/posix/name_index.h"
#include "support/platform/posix/path.h"

namespace support::platform::posix {
namespace {

std::uint32_t FailWith(int error) {
  const std::uint32_t windowsError = ErrorFromErrno(error);
  SetLastError(windowsError);
  return windowsError;
}

// The entry `ansi` of a folder in UTF-8; false for a text that names no single entry of the
// folder itself ("", ".", "..", anything holding a separator) or that the code page cannot
// convert.
bool EntryName(const char* ansi, std::string* utf8) {
  if (ansi == nullptr || ansi[0] == '\0' || std::strcmp(ansi, ".") == 0 ||
      std::strcmp(ansi, "..") == 0 || std::strpbrk(ansi, "/\\") != nullptr) {
    return false;
  }
  return AnsiToUtf8(ansi, utf8);
}

// The identity as the folder's read gives it (find.cpp): st_dev and the inode.
bool IdentityOfOpen(int fd, FileIdentity* identity) {
  struct stat status;
  if (::fstat(fd, &status) != 0) return false;
  *identity = FileIdentity{status.st_dev, status.st_ino};
  return true;
}

// The identity of an opened file as the folder's read gives it, from the facts its open read: they
// hold the device as major and minor number in two halves.
FileIdentity IdentityOfFacts(const FileFacts& facts) {
  const auto major = static_cast<unsigned>(facts.volume >> 32);
  const auto minor = static_cast<unsigned>(facts.volume & 0xFFFFFFFFu);
  return FileIdentity{makedev(major, minor), facts.fileIndex};
}

// The held folder's identity, asked of the system once per handle.
bool IdentityOfHeld(HeldFolder& held, FileIdentity* identity) {
  if (!held.identityKnown) {
    if (!IdentityOfOpen(held.fd, &held.identity)) return false;
    held.identityKnown = true;
  }
  *identity = held.identity;
  return true;
}

// ---- Folders this thread made and fills ------------------------------------------------------
// While the thread fills new folders (BeginFillingNewFolders), a folder this call made is known to
// have been empty then, and every name it has put in since is noted: a name missing from it is
// known missing without reading it, as for the folders MakeDirectory makes. As many names are
// noted as the name index keeps (MaxKeptNames); a folder whose name would be one more is no
// longer noted, and its names are then looked up as in any folder.

using NotedNames = std::unordered_map<std::string, std::string>;  // key -> stored name

struct MadeFolders {
  unsigned long filling = 0;
  std::map<std::pair<std::uint64_t, std::uint64_t>, NotedNames> folders;
  std::size_t nameCount = 0;  // over all folders
};

thread_local MadeFolders madeFolders;

NotedNames* NotedNamesOf(HeldFolder& folder, bool add) {
  const unsigned long filling = FillingNumber();
  if (filling == 0) return nullptr;
  if (madeFolders.filling != filling) {
    madeFolders.folders.clear();
    madeFolders.nameCount = 0;
    madeFolders.filling = filling;
  }
  if (madeFolders.folders.empty() && !add) return nullptr;
  FileIdentity identity;
  if (!IdentityOfHeld(folder, &identity)) return nullptr;
  const std::pair<std::uint64_t, std::uint64_t> key{identity.device, identity.file};
  if (add) {
    NotedNames& names = madeFolders.folders[key];
    madeFolders.nameCount -= names.size();
    names.clear();  // a folder number used again
    return &names;
  }
  const auto found = madeFolders.folders.find(key);
  return found == madeFolders.folders.end() ? nullptr : &found->second;
}

void NoteNameAdded(HeldFolder& folder, const std::string& key, const std::string& stored) {
  NotedNames* names = NotedNamesOf(folder, false);
  if (names == nullptr) return;
  if (madeFolders.nameCount >= MaxKeptNames) {
    FileIdentity identity;
    IdentityOfHeld(folder, &identity);
    madeFolders.nameCount -= names->size();
    madeFolders.folders.erase({identity.device, identity.file});
    return;
  }
  if (names->emplace(key, stored).second) ++madeFolders.nameCount;
}

// A noted name found gone again.
void ForgetNoted(NotedNames* names, NotedNames::iterator noted) {
  names->erase(noted);
  --madeFolders.nameCount;
}

// ---- Names without regard to case ---------------------------------------------------------

enum class Lookup { Found, Missing, Failed };

// The first entry in listing order (the name's key, then its ANSI spelling, then the stored one)
// whose exact ANSI name has the key: one pass over the held folder.
Lookup ScanForKey(int folder, const std::string& key, std::string* stored) {
  const int reading = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (reading < 0) return Lookup::Failed;
  DIR* entries = ::fdopendir(reading);
  if (entries == nullptr) {
    ::close(reading);
    return Lookup::Failed;
  }
  std::string bestAnsi;
  bool found = false;
  while (const dirent* entry = ::readdir(entries)) {
    const std::string name(entry->d_name);
    if (name == "." || name == "..") continue;
    std::string ansi;
    if (!Utf8ToAnsi(name, &ansi) || FoldAnsi(ansi) != key) continue;
    if (!found || std::tie(ansi, name) < std::tie(bestAnsi, *stored)) {
      bestAnsi = ansi;
      *stored = name;
      found = true;
    }
  }
  ::closedir(entries);
  return found ? Lookup::Found : Lookup::Missing;
}

// True while the held folder's path still leads to it.
bool PathLeadsTo(const HeldFolder& held) {
  struct stat byPath;
  struct stat opened;
  return ::stat(held.path.c_str(), &byPath) == 0 && ::fstat(held.fd, &opened) == 0 &&
         byPath.st_dev == opened.st_dev && byPath.st_ino == opened.st_ino;
}

// The stored name of the held folder's entry whose name, without regard to case, has `key`
// (FoldAnsi of the name asked for, `utf8` that name as given). In a folder this thread made and
// fills, the names it noted answer (a noted name believed only while the folder still has it);
// elsewhere the exact name first, then the name index, which
// answers by the folder's path (kept names), asked only while that path still leads to the held
// folder and believed only when the held folder has the name it gives; otherwise one pass over
// the held folder itself.
Lookup FindEntry(HeldFolder& held, const std::string& key, const std::string& utf8,
                 std::string* stored) {
  const int folder = held.fd;
  struct stat status;
  if (NotedNames* names = NotedNamesOf(held, false)) {
    const auto noted = names->find(key);
    if (noted == names->end()) return Lookup::Missing;
    if (::fstatat(folder, noted->second.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
      *stored = noted->second;
      return Lookup::Found;
    }
    ForgetNoted(names, noted);
    return Lookup::Missing;
  }
  if (::fstatat(folder, utf8.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
    *stored = utf8;
    return Lookup::Found;
  }
  if (errno != ENOENT) return Lookup::Failed;
  if (!PathLeadsTo(held)) return ScanForKey(folder, key, stored);
  if (!FindStoredWithKey(held.path, key, stored)) return Lookup::Missing;
  if (::fstatat(folder, stored->c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) return Lookup::Found;
  return ScanForKey(folder, key, stored);
}

// The folder `stored` of `parent`, opened without following a link.
FolderHandle OpenFolderAt(const HeldFolder& parent, const std::string& stored) {
  const int fd =
      ::openat(parent.fd, stored.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    return reinterpret_cast<FolderHandle>(new HeldFolder{fd, JoinPosix(parent.path, stored)});
  }
  // A link (ELOOP) or anything that is no folder (ENOTDIR) stands under the name.
  FailWith(errno == ELOOP || errno == ENOTDIR ? EACCES : errno);
  return InvalidFolderHandle;
}

}  // namespace
}  // namespace support::platform::posix

namespace support::platform {

std::uint32_t OpenFileToCopyIn(FolderHandle folder, const char* name, const FileIdentity* expected,
                               FileHandle* handle, FileFacts* facts) {
  *handle = InvalidFileHandle;
  const posix::HeldFolder* held = posix::Held(folder);
  std::string utf8;
  if (held == nullptr) return posix::FailWith(EBADF);
  if (!posix::EntryName(name, &utf8)) return posix::FailWith(ENOENT);
  const std::uint32_t opened = posix::OpenSourceAt({held->fd, utf8.c_str(), false}, handle, facts);
  if (opened != ErrorSuccess) return opened;
  if (expected != nullptr && posix::IdentityOfFacts(*facts) != *expected) {
    CloseFileHandle(*handle);
    *handle = InvalidFileHandle;
    return posix::FailWith(EACCES);  // another file was put in its place
  }
  return ErrorSuccess;
}

FolderHandle OpenTargetFolder(const char* path) {
  if (path == nullptr) {
    posix::SetLastError(ErrorPathNotFound);
    return InvalidFolderHandle;
  }
  std::string posixPath = posix::CurrentPosixDirectory();
  if (path[0] != '\0') {
    posix::ResolvedPath resolved;
    if (!posix::ResolvePath(path, &resolved, posix::PathUse::Existing)) return InvalidFolderHandle;
    posixPath = resolved.posixPath;
  }
  const int fd =
      ::open(path[0] != '\0' ? posixPath.c_str() : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    posix::FailWith(errno == ENOENT ? ENOTDIR : errno);
    return InvalidFolderHandle;
  }
  return reinterpret_cast<FolderHandle>(new posix::HeldFolder{fd, posixPath});
}

FolderHandle MakeOrOpenSubfolder(FolderHandle parent, const char* name, bool* made) {
  *made = false;
  posix::HeldFolder* held = posix::Held(parent);
  std::string utf8;
  if (held == nullptr) {
    posix::FailWith(EBADF);
    return InvalidFolderHandle;
  }
  if (!posix::EntryName(name, &utf8)) {
    posix::SetLastError(ErrorInvalidName);
    return InvalidFolderHandle;
  }
  std::string stored;
  const std::string key = posix::FoldAnsi(name);
  switch (posix::FindEntry(*held, key, utf8, &stored)) {
    case posix::Lookup::Found: return posix::OpenFolderAt(*held, stored);
    case posix::Lookup::Failed: posix::FailWith(errno); return InvalidFolderHandle;
    case posix::Lookup::Missing: break;
  }
  if (::mkdirat(held->fd, utf8.c_str(), 0777) != 0) {
    // Made by someone else since the lookup: opened as any existing folder is.
    if (errno == EEXIST) return posix::OpenFolderAt(*held, utf8);
    posix::FailWith(errno);
    return InvalidFolderHandle;
  }
  posix::OwnNameAdded(held->path, utf8, DT_DIR);
  posix::NameMayBeAdded(held->path, key, utf8);
  posix::NoteNameAdded(*held, key, utf8);
  const FolderHandle folder = posix::OpenFolderAt(*held, utf8);
  if (folder == InvalidFolderHandle) return folder;
  *made = true;
  posix::NotedNamesOf(*posix::Held(folder), true);
  return folder;
}

std::uint32_t CopyOpenedFileIn(FileHandle source, std::uint64_t size, FolderHandle folder,
                               const char* name, std::uint32_t attributes, std::uint32_t flags) {
  posix::HeldFolder* held = posix::Held(folder);
  std::string utf8;
  if (held == nullptr) return posix::FailWith(EBADF);
  if (!posix::EntryName(name, &utf8)) {
    posix::SetLastError(ErrorAccessDenied);
    return ErrorAccessDenied;
  }
  std::string stored;
  const std::string key = posix::FoldAnsi(name);
  const posix::Lookup lookup = posix::FindEntry(*held, key, utf8, &stored);
  if (lookup == posix::Lookup::Failed) return posix::FailWith(errno);
  const bool exists = lookup == posix::Lookup::Found;
  if (!exists) stored = utf8;
  const posix::CopyTarget target{{held->fd, stored.c_str(), false}, std::string(), exists};
  const std::uint32_t copied = posix::CopyToTarget(source, size, target, attributes, flags);
  if (copied == ErrorSuccess && !exists) {
    posix::OwnNameAdded(held->path, stored, DT_REG);
    posix::NameMayBeAdded(held->path, key, stored);
    posix::NoteNameAdded(*held, key, stored);
  }
  return copied;
}

}  // namespace support::platform
