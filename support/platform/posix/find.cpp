// Directory search with the Windows rules: wildcards in the last component, names matched
// without regard to case, "." and ".." first except at a drive root, one fixed order.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "support/platform/file_time.h"
#include "support/platform/folder_handle.h"
#include "support/platform/platform.h"
#include "support/platform/posix/attributes.h"
#include "support/platform/posix/change_time.h"
#include "support/platform/posix/codepage.h"
#include "support/platform/posix/name_index.h"
#include "support/platform/posix/path.h"
#include "support/platform/posix/stored_bits_cache.h"
#include "support/platform/wildcard.h"

namespace support::platform::posix {
namespace {

// IO_REPARSE_TAG_SYMLINK, which Windows reports in dwReserved0 for a symbolic link.
constexpr std::uint32_t ReparseTagSymlink = 0xA000000C;

struct Stamp {
  bool known = false;
  std::int64_t seconds = 0;
  std::uint32_t nanoseconds = 0;
};

struct Found {
  std::string name;  // ANSI, as reported
  std::uint32_t attributes = 0;
  Stamp creation, access, write;
  std::uint64_t size = 0;
  bool isLink = false;
  FileIdentity identity;  // the entry's own (a link's, not its target's)
};

struct Search {
  std::vector<Found> entries;
  std::size_t next = 0;
};

std::map<FindHandle, Search>& Searches() {
  static std::map<FindHandle, Search> searches;
  return searches;
}

Stamp StampOf(const statx_timestamp& time) { return Stamp{true, time.tv_sec, time.tv_nsec}; }

FileIdentity IdentityOf(const struct statx& status) {
  return FileIdentity{makedev(status.stx_dev_major, status.stx_dev_minor), status.stx_ino};
}

// Where a listed entry's attribute bits are kept, where the use keeps them; 0 elsewhere.
std::uint64_t PlaceOf(StoredBitsUse use, std::uint64_t folderPlace, const std::string& stored) {
  return use == StoredBitsUse::ReadOrKeep ? StoredBitsPlace(folderPlace, stored) : 0;
}

// The facts of the entry `name` in the folder open at folderFd (AT_FDCWD: name is a path), one
// status call without following a link; false when it vanished since it was listed. place: where
// its attribute bits are kept, for ReadOrKeep (fetched while the status is asked).
bool ReadFacts(int folderFd, const char* name, const std::string& ansiName, StoredBitsUse use,
               std::uint64_t place, Found* found) {
  if (use == StoredBitsUse::ReadOrKeep) PrefetchStoredBits(place);
  struct statx status;
  if (::statx(folderFd, name, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &status) != 0) {
    return false;
  }
  // A file system mounted on the entry may keep what the folder's cannot, and is not known to
  // be local.
  if ((status.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0 && use != StoredBitsUse::Unasked) {
    use = StoredBitsUse::Read;
  }
  found->attributes = AttributesAt(folderFd, name, status, use, StoredBitsKeeping{place});
  found->name = ansiName;
  found->isLink = S_ISLNK(status.stx_mode);
  found->creation = (status.stx_mask & STATX_BTIME) ? StampOf(status.stx_btime) : Stamp();
  found->access = StampOf(status.stx_atime);
  found->write = StampOf(status.stx_mtime);
  const bool hasSize = S_ISREG(status.stx_mode);
  found->size = hasSize ? status.stx_size : 0;
  found->identity = IdentityOf(status);
  return true;
}

// The folder searched, open once: every entry is looked at relative to it.
class OpenFolder {
 public:
  explicit OpenFolder(const std::string& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), place_(FolderPlace(path)) {
    readable_ = fd_ >= 0;
    if (!readable_) fd_ = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd_ >= 0 && !FolderKeepsStoredBits(fd_)) {
      use_ = StoredBitsUse::None;
    } else if (fd_ >= 0 && IsLocalFileSystem(fd_)) {
      use_ = StoredBitsUse::ReadOrKeep;
    }
  }
  ~OpenFolder() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  bool IsReadable() const { return readable_; }
  int fd() const { return fd_; }

  bool ReadFactsOf(const std::string& stored, const std::string& ansiName, Found* found) const {
    return ReadFacts(fd_, stored.c_str(), ansiName, use_, PlaceOf(use_, place_, stored), found);
  }

 private:
  int fd_;
  std::uint64_t place_;  // the folder's, for its entries' places
  bool readable_ = false;
  StoredBitsUse use_ = StoredBitsUse::Read;
};

bool HasWildcard(const std::string& pattern) {
  return pattern.find_first_of("*?") != std::string::npos;
}

bool ValidPattern(const std::string& pattern) {
  for (const char c : pattern) {
    if (static_cast<unsigned char>(c) < 0x20 || std::strchr("<>:\"|", c)) return false;
  }
  return !pattern.empty();
}

// What a search reads of each entry.
enum class Detail { Full, NamesAndKinds };

// The entry under its stored name; its kept attribute bits only where the detail asks for them.
bool ReadNamed(const std::string& directory, const std::string& stored, Detail detail,
               Found* found) {
  std::string name;
  Utf8ToAnsi(stored, &name);
  const std::string posixPath = JoinPosix(directory, stored);
  const StoredBitsUse use = detail == Detail::Full ? StoredBitsUse::Read : StoredBitsUse::None;
  return ReadFacts(AT_FDCWD, posixPath.c_str(), name, use, 0, found);
}

// The kind of a listed entry as the folder told it, without asking the entry: false where only
// its own status can tell (a link, which may lead to a directory, or a folder that gives no kinds).
bool KindFromListing(const FolderName& name, Found* found) {
  if (name.type == DT_UNKNOWN || name.type == DT_LNK) return false;
  found->name = name.ansi;
  found->attributes = name.type == DT_DIR ? AttrDirectory : 0;
  return true;
}

void AddMatching(const OpenFolder& folder, const std::string& directory, const std::string& pattern,
                 Detail detail, std::vector<Found>* out) {
  if (!folder.IsReadable()) return;
  const std::shared_ptr<const FolderNames> names = NamesOfFolder(directory, folder.fd());
  if (!names) return;
  const WildcardPattern wildcard(FoldAnsi(pattern));
  for (const FolderName& name : names->names) {
    if (!wildcard.Matches(name.key.c_str())) continue;
    Found found;
    if ((detail == Detail::NamesAndKinds && KindFromListing(name, &found)) ||
        folder.ReadFactsOf(name.stored, name.ansi, &found)) {
      out->push_back(std::move(found));
    }
  }
}

void AddDotEntries(const OpenFolder& folder, const ResolvedPath& where, const std::string& pattern,
                   std::vector<Found>* out) {
  if (where.isDriveRoot || !folder.IsOpen()) return;
  const WildcardPattern wildcard(FoldAnsi(pattern));
  for (const char* dotName : {".", ".."}) {
    Found found;
    if (wildcard.Matches(dotName) &&
        ReadFacts(folder.fd(), dotName, dotName, StoredBitsUse::Read, 0, &found)) {
      out->push_back(std::move(found));
    }
  }
}

// The entry of a name without wildcards, under its stored name: the exact name is read at once,
// and only when it is missing are the folder's names asked for one that differs in case.
bool CollectOne(const std::string& directory, const std::string& ansiName, Detail detail,
                std::vector<Found>* out) {
  std::string stored;
  Found found;
  const bool exactExists =
      AnsiToUtf8(ansiName, &stored) && ReadNamed(directory, stored, detail, &found);
  if (!exactExists && (!FindStoredNameOtherCase(directory, ansiName, &stored) ||
                       !ReadNamed(directory, stored, detail, &found))) {
    return false;
  }
  out->push_back(std::move(found));
  return true;
}

enum class Quick { Found, Missing, NotTaken };

// A plain name (no wildcards, no final dot) in a folder named as given, the common case, at the
// cost of one status call where the name is there as given (which shows that the folder is too)
// and of one more where it is not: the kept names then tell whether the folder holds it in
// other case, and whether there is such a folder at all. NotTaken leaves it to the search below,
// which finds folders named in other case and reports what is missing.
Quick CollectAsGiven(const char* pattern, Detail detail, std::vector<Found>* out) {
  ResolvedPath where;
  if (!DirectoryPartAsGiven(pattern, &where)) return Quick::NotTaken;
  const std::string& last = where.name;
  std::string stored;
  if (last.empty() || !ValidPattern(last) || last == "." || last == ".." || HasWildcard(last) ||
      last.back() == '.' || !AnsiToUtf8(last, &stored)) {
    return Quick::NotTaken;
  }
  Found found;
  if (!ReadNamed(where.directory, stored, detail, &found)) {
    if (errno != ENOENT) return Quick::NotTaken;
    bool folderFound = false;
    const bool otherCase =
        FindStoredWithKey(where.directory, FoldAnsi(last), &stored, &folderFound);
    if (!folderFound) return Quick::NotTaken;
    if (!otherCase || !ReadNamed(where.directory, stored, detail, &found)) return Quick::Missing;
  }
  out->push_back(std::move(found));
  return Quick::Found;
}

// Every entry the pattern names, in the order the search yields them.
bool Collect(const char* pattern, Detail detail, std::vector<Found>* out) {
  const Quick quick = CollectAsGiven(pattern, detail, out);
  if (quick != Quick::NotTaken) return quick == Quick::Found;
  ResolvedPath where;
  if (!ResolveDirectoryPart(pattern, &where)) return false;
  const std::string& last = where.name;
  if (last.empty()) return false;  // a path ending in a separator, or a root, matches nothing
  if (!ValidPattern(last)) {
    SetLastError(ErrorInvalidName);
    return false;
  }
  const bool isPattern = last == "." || last == ".." || HasWildcard(last);
  if (!isPattern && CollectOne(where.directory, last, detail, out)) return true;
  // A final dot asks for the name without an extension, also without wildcards ("abc.").
  if (isPattern || last.back() == '.') {
    const OpenFolder folder(where.directory);
    // A folder that cannot be listed answers no search of its names, as on Windows: its "." and
    // ".." alone would make it look empty.
    if (folder.IsOpen() && !folder.IsReadable() && HasWildcard(last)) {
      SetLastError(ErrorAccessDenied);
      return false;
    }
    AddDotEntries(folder, where, last, out);
    if (last == "." || last == "..") return !out->empty();
    AddMatching(folder, where.directory, last, detail, out);
    return !out->empty();
  }
  return false;
}

bool CollectOrFail(const char* pattern, Detail detail, std::vector<Found>* out) {
  SetLastError(ErrorSuccess);
  if (Collect(pattern, detail, out)) return true;
  if (LastError() == ErrorSuccess) SetLastError(ErrorFileNotFound);
  errno = ENOENT;
  return false;
}

// Times outside the signed 32-bit range read as "no such time" rather than a wrapped value.
TimeValue ToTimeValue(const Stamp& stamp) {
  if (!stamp.known || stamp.seconds < INT32_MIN || stamp.seconds > INT32_MAX) return -1;
  return static_cast<TimeValue>(stamp.seconds);
}

FILETIME ToFileTime(const Stamp& stamp) {
  if (!stamp.known || stamp.seconds < -kSecondsFrom1601To1970) return FILETIME{0, 0};
  return FileTimeOfUnixTime(stamp.seconds, stamp.nanoseconds);
}

void CopyName(const std::string& name, char* field, std::size_t size) {
  const std::size_t length = std::min(name.size(), size - 1);
  std::memcpy(field, name.data(), length);
  field[length] = '\0';
}

// The run-time library's record: 0 for a file without attributes, sizes of 4 GiB and more held
// at the largest 32-bit value instead of wrapping to a small one.
void FillRecord(const Found& found, FindRecord* record) {
  *record = FindRecord();
  record->attrib = found.attributes;
  record->timeCreate = ToTimeValue(found.creation);
  record->timeAccess = ToTimeValue(found.access);
  record->timeWrite = ToTimeValue(found.write);
  record->size = static_cast<std::uint32_t>(std::min<std::uint64_t>(found.size, UINT32_MAX));
  CopyName(found.name, record->name, sizeof(record->name));
}

void FillData(const Found& found, FindData* data) {
  *data = FindData();
  data->dwFileAttributes = found.attributes == 0 ? AttrNormal : found.attributes;
  data->ftCreationTime = ToFileTime(found.creation);
  data->ftLastAccessTime = ToFileTime(found.access);
  data->ftLastWriteTime = ToFileTime(found.write);
  data->nFileSizeHigh = static_cast<std::uint32_t>(found.size >> 32);
  data->nFileSizeLow = static_cast<std::uint32_t>(found.size);
  data->dwReserved0 = found.isLink ? ReparseTagSymlink : 0;
  CopyName(found.name, data->cFileName, sizeof(data->cFileName));
}

// The identity of a listed folder that was read for names and kinds only: one status call, made
// for folders alone, since only they are opened by the identity the read saw.
void AddFolderIdentity(int folderFd, const FolderName& name, Found* found) {
  struct statx status;
  if (::statx(folderFd, name.stored.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO,
              &status) == 0) {
    found->identity = IdentityOf(status);
  }
}

// How the stored bits of a held folder's entries are come by for the detail asked.
StoredBitsUse StoredBitsUseFor(int fd, FolderDetail detail) {
  if (detail != FolderDetail::Full) return StoredBitsUse::Unasked;
  if (!FolderKeepsStoredBits(fd)) return StoredBitsUse::None;
  return IsLocalFileSystem(fd) ? StoredBitsUse::ReadOrKeep : StoredBitsUse::Read;
}

}  // namespace

FolderRead ReadHeldFolder(int fd, const std::string& posixPath, FolderDetail detail,
                          FolderEntrySink& sink) {
  // A held folder is read by a tree walk, which reads each folder once and never asks it for a
  // name again: its names are not kept. Keeping them would cost a watch per folder and the
  // notices of every change the walk makes itself (a removal's, a copy's), and a tree of more
  // folders than are kept would push each out again before the next walk came back to it.
  const std::shared_ptr<const FolderNames> names = NamesOfFolderOnce(posixPath, fd);
  if (!names) return FolderRead::Unreadable;
  const StoredBitsUse use = StoredBitsUseFor(fd, detail);
  const std::uint64_t folderPlace = FolderPlace(posixPath);
  FindRecord record;
  for (const FolderName& name : names->names) {
    Found found;
    if (detail == FolderDetail::NamesAndKinds && KindFromListing(name, &found)) {
      if (name.type == DT_DIR) AddFolderIdentity(fd, name, &found);
    } else if (!ReadFacts(fd, name.stored.c_str(), name.ansi, use,
                          PlaceOf(use, folderPlace, name.stored), &found)) {
      continue;  // gone since the folder was read, as the search leaves it out
    }
    FillRecord(found, &record);
    if (!sink.Add(record, found.identity)) return FolderRead::OutOfMemory;
  }
  return FolderRead::Read;
}

}  // namespace support::platform::posix

namespace support::platform {

namespace {

FindHandle StartSearch(const char* pattern, posix::Detail detail, FindRecord* record) {
  std::vector<posix::Found> found;
  if (!record || !posix::CollectOrFail(pattern, detail, &found)) return InvalidFindHandle;
  static FindHandle nextHandle = 0;
  const FindHandle handle = ++nextHandle;
  posix::FillRecord(found.front(), record);
  posix::Searches()[handle] = posix::Search{std::move(found), 1};
  return handle;
}

}  // namespace

FindHandle FindFirst(const char* pattern, FindRecord* record) {
  return StartSearch(pattern, posix::Detail::Full, record);
}

FindHandle FindFirstNamesAndKinds(const char* pattern, FindRecord* record) {
  return StartSearch(pattern, posix::Detail::NamesAndKinds, record);
}

int FindNext(FindHandle handle, FindRecord* record) {
  const auto search = posix::Searches().find(handle);
  if (!record || search == posix::Searches().end()) {
    errno = EINVAL;
    return -1;
  }
  posix::Search& open = search->second;
  if (open.next >= open.entries.size()) {
    errno = ENOENT;
    return -1;
  }
  posix::FillRecord(open.entries[open.next++], record);
  return 0;
}

void FindClose(FindHandle handle) { posix::Searches().erase(handle); }

bool FindFirstData(const char* path, FindData* data) {
  std::vector<posix::Found> found;
  if (!data || !posix::CollectOrFail(path, posix::Detail::Full, &found)) return false;
  posix::FillData(found.front(), data);
  return true;
}

}  // namespace support::platform
