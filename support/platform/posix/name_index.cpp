#include "support/platform/posix/name_index.h"

#include <algorithm>
#include <cstring>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <list>
#include <unordered_map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "support/platform/posix/change_time.h"
#include "support/platform/posix/codepage.h"

namespace support::platform::posix {
namespace {

// Names kept over all folders; a folder with more is never kept.
constexpr std::size_t MaxKeptNames = 200000;

struct FolderStamps {
  std::uint32_t deviceMajor = 0, deviceMinor = 0;
  std::uint64_t inode = 0;
  std::int64_t changed = 0;   // ctime, nanoseconds since 1970
  std::int64_t modified = 0;  // mtime, nanoseconds since 1970
  bool wholeSeconds = false;  // both times without a fraction

  bool operator==(const FolderStamps& other) const {
    return deviceMajor == other.deviceMajor && deviceMinor == other.deviceMinor &&
           inode == other.inode && changed == other.changed && modified == other.modified;
  }
};

struct KeptFolder {
  std::string path;
  FolderStamps stamps;
  std::shared_ptr<const FolderNames> names;
};

struct Keeper {
  std::mutex lock;
  std::list<KeptFolder> folders;  // most recently used first
  std::size_t nameCount = 0;
};

Keeper& TheKeeper() {
  static Keeper keeper;
  return keeper;
}

bool ReadStamps(int fd, const char* path, FolderStamps* stamps) {
  struct statx status;
  const int flags = fd >= 0 ? AT_EMPTY_PATH : 0;
  if (::statx(fd >= 0 ? fd : AT_FDCWD, fd >= 0 ? "" : path, flags,
              STATX_TYPE | STATX_INO | STATX_CTIME | STATX_MTIME, &status) != 0 ||
      !S_ISDIR(status.stx_mode)) {
    return false;
  }
  stamps->deviceMajor = status.stx_dev_major;
  stamps->deviceMinor = status.stx_dev_minor;
  stamps->inode = status.stx_ino;
  stamps->changed = Nanoseconds(status.stx_ctime);
  stamps->modified = Nanoseconds(status.stx_mtime);
  stamps->wholeSeconds = status.stx_ctime.tv_nsec == 0 && status.stx_mtime.tv_nsec == 0;
  return true;
}

// True when every change after readStart must give the folder other times than these.
bool Settled(const FolderStamps& stamps, std::int64_t readStart) {
  return SettledBefore(std::max(stamps.changed, stamps.modified), stamps.wholeSeconds, readStart);
}

bool InListingOrder(const FolderName& a, const FolderName& b) {
  if (a.key != b.key) return a.key < b.key;
  if (a.ansi != b.ansi) return a.ansi < b.ansi;
  return a.stored < b.stored;
}

// Every name of the open folder, each converted once, sorted. The fd stays open.
std::shared_ptr<FolderNames> ReadNames(int fd) {
  const int readFd = ::dup(fd);
  if (readFd < 0) return nullptr;
  DIR* listing = ::fdopendir(readFd);
  if (!listing) {
    ::close(readFd);
    return nullptr;
  }
  ::rewinddir(listing);  // the duplicate shares its position with fd
  auto folder = std::make_shared<FolderNames>();
  while (const dirent* entry = ::readdir(listing)) {
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    FolderName item;
    item.stored = name;
    item.exact = Utf8ToAnsi(item.stored, &item.ansi);
    item.key = FoldAnsi(item.ansi);
    item.type = entry->d_type;
    folder->names.push_back(std::move(item));
  }
  ::closedir(listing);
  std::sort(folder->names.begin(), folder->names.end(), InListingOrder);
  return folder;
}

// The kept names of the folder when its times still match; moved to the front.
std::shared_ptr<const FolderNames> KeptNames(Keeper& keeper, const std::string& path,
                                             const FolderStamps& stamps) {
  for (auto at = keeper.folders.begin(); at != keeper.folders.end(); ++at) {
    if (at->path != path) continue;
    if (!(at->stamps == stamps)) return nullptr;
    keeper.folders.splice(keeper.folders.begin(), keeper.folders, at);
    return at->names;
  }
  return nullptr;
}

void Forget(Keeper& keeper, std::list<KeptFolder>::iterator at) {
  keeper.nameCount -= at->names->names.size();
  keeper.folders.erase(at);
}

// Replaces what was kept for the path; names that cannot be trusted only drop the old ones.
void Keep(Keeper& keeper, const std::string& path, const FolderStamps& stamps,
          std::shared_ptr<const FolderNames> names, bool trustworthy) {
  for (auto at = keeper.folders.begin(); at != keeper.folders.end(); ++at) {
    if (at->path == path) {
      Forget(keeper, at);
      break;
    }
  }
  if (!trustworthy || names->names.size() > MaxKeptNames) return;
  keeper.nameCount += names->names.size();
  keeper.folders.push_front(KeptFolder{path, stamps, std::move(names)});
  while (keeper.folders.size() > MaxKeptFolders || keeper.nameCount > MaxKeptNames) {
    Forget(keeper, std::prev(keeper.folders.end()));
  }
}

class OwnedFd {
 public:
  explicit OwnedFd(int fd) : fd_(fd) {}
  ~OwnedFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;

 private:
  int fd_;
};

bool IsAscii(const char* name, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    if (static_cast<unsigned char>(name[i]) >= 0x80) return false;
  }
  return true;
}

// One pass over the open folder for the exact names with the key, the first in listing order
// kept. An ASCII name is its own ANSI name, so one of another length is passed over at once.
bool ScanForKey(int fd, const std::string& key, std::string* stored) {
  const int readFd = ::dup(fd);
  if (readFd < 0) return false;
  DIR* listing = ::fdopendir(readFd);
  if (!listing) {
    ::close(readFd);
    return false;
  }
  ::rewinddir(listing);
  bool found = false;
  FolderName best;
  while (const dirent* entry = ::readdir(listing)) {
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    const std::size_t length = std::strlen(name);
    if (length != key.size() && IsAscii(name, length)) continue;
    FolderName item;
    item.stored.assign(name, length);
    item.exact = Utf8ToAnsi(item.stored, &item.ansi);
    if (!item.exact || FoldAnsi(item.ansi) != key) continue;
    item.key = key;
    if (!found || InListingOrder(item, best)) best = std::move(item);
    found = true;
  }
  ::closedir(listing);
  if (found) *stored = best.stored;
  return found;
}

// The folders this thread made and fills: for each, the stored name of every key noted since.
struct FilledFolders {
  int depth = 0;
  std::size_t nameCount = 0;
  std::unordered_map<std::string, std::unordered_map<std::string, std::string>> folders;
};

thread_local FilledFolders filled;

enum class FilledAnswer { NotFilled, Found, Missing };

FilledAnswer AskFilledFolder(const std::string& posixPath, const std::string& key,
                             std::string* stored) {
  if (filled.folders.empty()) return FilledAnswer::NotFilled;
  const auto folder = filled.folders.find(posixPath);
  if (folder == filled.folders.end()) return FilledAnswer::NotFilled;
  const auto noted = folder->second.find(key);
  if (noted == folder->second.end()) return FilledAnswer::Missing;
  struct stat status;
  if (::lstat((posixPath + "/" + noted->second).c_str(), &status) == 0) {
    *stored = noted->second;
    return FilledAnswer::Found;
  }
  folder->second.erase(noted);  // never made, or gone again
  --filled.nameCount;
  return FilledAnswer::Missing;
}

}  // namespace

void BeginFillingFolders() { ++filled.depth; }

void EndFillingFolders() {
  if (filled.depth > 0 && --filled.depth == 0) {
    filled.folders.clear();
    filled.nameCount = 0;
  }
}

void FolderMadeEmpty(const std::string& posixPath) {
  if (filled.depth == 0) return;
  const auto [folder, made] = filled.folders.try_emplace(posixPath);
  if (!made) {
    filled.nameCount -= folder->second.size();
    folder->second.clear();
  }
}

bool IsFolderBeingFilled(const std::string& posixPath) {
  return !filled.folders.empty() && filled.folders.count(posixPath) != 0;
}

void NameMayBeAdded(const std::string& posixDirectory, const std::string& key,
                    const std::string& stored) {
  if (filled.folders.empty()) return;
  const auto folder = filled.folders.find(posixDirectory);
  if (folder == filled.folders.end()) return;
  if (filled.nameCount >= MaxKeptNames) {
    // Too many to hold: the folder is read again for each name, as any other.
    filled.nameCount -= folder->second.size();
    filled.folders.erase(folder);
    return;
  }
  if (folder->second.try_emplace(key, stored).second) ++filled.nameCount;
}

bool FindStoredWithKey(const std::string& posixPath, const std::string& key, std::string* stored) {
  const FilledAnswer answer = AskFilledFolder(posixPath, key, stored);
  if (answer != FilledAnswer::NotFilled) return answer == FilledAnswer::Found;
  Keeper& keeper = TheKeeper();
  FolderStamps stamps;
  if (ReadStamps(-1, posixPath.c_str(), &stamps)) {
    const std::lock_guard<std::mutex> hold(keeper.lock);
    if (auto kept = KeptNames(keeper, posixPath, stamps)) {
      const FolderName* found = FirstExactWithKey(*kept, key);
      if (found) *stored = found->stored;
      return found != nullptr;
    }
  }
  const int fd = ::open(posixPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const OwnedFd opened(fd);
  const std::int64_t readStart = NowNanoseconds();
  const bool trustworthy =
      ReadStamps(fd, "", &stamps) && Settled(stamps, readStart) && IsLocalFileSystem(fd);
  if (!trustworthy) return ScanForKey(fd, key, stored);
  std::shared_ptr<const FolderNames> names = ReadNames(fd);
  if (!names) return false;
  {
    const std::lock_guard<std::mutex> hold(keeper.lock);
    Keep(keeper, posixPath, stamps, names, trustworthy);
  }
  const FolderName* found = FirstExactWithKey(*names, key);
  if (found) *stored = found->stored;
  return found != nullptr;
}

std::shared_ptr<const FolderNames> NamesOfFolder(const std::string& posixPath, int folderFd) {
  Keeper& keeper = TheKeeper();
  FolderStamps stamps;
  if (ReadStamps(folderFd, posixPath.c_str(), &stamps)) {
    const std::lock_guard<std::mutex> hold(keeper.lock);
    if (auto kept = KeptNames(keeper, posixPath, stamps)) return kept;
  }
  int fd = folderFd;
  if (fd < 0) fd = ::open(posixPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  const OwnedFd opened(fd == folderFd ? -1 : fd);
  // The times are read before the names, so a change while reading shows as other times.
  const std::int64_t readStart = NowNanoseconds();
  const bool trustworthy =
      ReadStamps(fd, "", &stamps) && Settled(stamps, readStart) && IsLocalFileSystem(fd);
  std::shared_ptr<const FolderNames> names = ReadNames(fd);
  if (names) {
    const std::lock_guard<std::mutex> hold(keeper.lock);
    Keep(keeper, posixPath, stamps, names, trustworthy);
  }
  return names;
}

const FolderName* FirstExactWithKey(const FolderNames& folder, const std::string& key) {
  auto at = std::lower_bound(
      folder.names.begin(), folder.names.end(), key,
      [](const FolderName& name, const std::string& wanted) { return name.key < wanted; });
  for (; at != folder.names.end() && at->key == key; ++at) {
    if (at->exact) return &*at;
  }
  return nullptr;
}

void ForgetFolderNames() {
  Keeper& keeper = TheKeeper();
  const std::lock_guard<std::mutex> hold(keeper.lock);
  keeper.folders.clear();
  keeper.nameCount = 0;
}

std::size_t KeptFolderCount() {
  Keeper& keeper = TheKeeper();
  const std::lock_guard<std::mutex> hold(keeper.lock);
  return keeper.folders.size();
}

}  // namespace support::platform::posix
