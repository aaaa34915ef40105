#include "support/platform/posix/name_index.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <list>
#include <mutex>
#include <numeric>
#include <set>
#include <unordered_map>

#include "support/platform/posix/change_time.h"
#include "support/platform/posix/codepage.h"
#include "support/platform/posix/path.h"

namespace support::platform::posix {
namespace {

struct FolderStamps {
  std::uint32_t deviceMajor = 0, deviceMinor = 0;
  std::uint64_t inode = 0;
  std::int64_t changed = 0;   // ctime, nanoseconds since 1970
  std::int64_t modified = 0;  // mtime, nanoseconds since 1970
  bool wholeSeconds = false;  // both times without a fraction

  bool SameFolder(const FolderStamps& other) const {
    return deviceMajor == other.deviceMajor && deviceMinor == other.deviceMinor &&
           inode == other.inode;
  }
  bool operator==(const FolderStamps& other) const {
    return SameFolder(other) && changed == other.changed && modified == other.modified;
  }
};

// One comparison of each text: most names differ in their key already.
bool InListingOrder(const FolderName& a, const FolderName& b) {
  if (const int byKey = a.key.compare(b.key); byKey != 0) return byKey < 0;
  if (const int byAnsi = a.ansi.compare(b.ansi); byAnsi != 0) return byAnsi < 0;
  return a.stored < b.stored;
}

// The listing order, also against a key alone: the names with one key lie side by side.
struct ByListingOrder {
  using is_transparent = void;
  bool operator()(const FolderName& a, const FolderName& b) const { return InListingOrder(a, b); }
  bool operator()(const FolderName& a, const std::string& key) const { return a.key < key; }
  bool operator()(const std::string& key, const FolderName& b) const { return key < b.key; }
};

// A change the library made itself, whose notice from the kernel is still to come.
struct OwnChange {
  std::string stored;
  bool present = false;
  unsigned char type = DT_UNKNOWN;
};

// The heap a string holds beyond its own object (short texts live inside it).
std::size_t HeapOf(const std::string& text) {
  return text.capacity() > 15 ? text.capacity() + 1 : 0;
}

std::size_t BytesOf(const FolderName& name) {
  return sizeof(FolderName) + HeapOf(name.key) + HeapOf(name.ansi) + HeapOf(name.stored);
}

// A list of names with the room its vector holds beyond them (it grew by doubling).
std::size_t BytesOf(const FolderNames& folder) {
  std::size_t bytes = (folder.names.capacity() - folder.names.size()) * sizeof(FolderName);
  for (const FolderName& name : folder.names) bytes += BytesOf(name);
  return bytes;
}

// What a node of a std::set costs beyond its value: three links and the colour, rounded.
constexpr std::size_t SetNodeBytes = 48;

struct KeptFolder {
  std::string path;
  FolderStamps stamps;
  std::shared_ptr<const FolderNames> names;    // as read, or as last brought together
  std::set<FolderName, ByListingOrder> added;  // present since, missing from `names` (or retyped)
  std::set<std::string> removed;               // stored names of `names` gone since
  int watch = -1;                              // inotify watch; -1: trusted by its times alone
  std::deque<OwnChange> expected;              // own changes whose notices are still to come
  std::vector<std::string> unsure;             // names a foreign notice touched: looked at again
  std::size_t count = 0;                       // names held: read, added and removed ones
  std::size_t bytes = 0;
  bool doomed = false;  // to be forgotten once the notices are handled
  // Watched and up to date with every notice taken when the folder had the times `quiet`, which
  // were settled then: while it still has them, nothing changed it since, and its names answer
  // without asking the kernel for notices first.
  bool isQuiet = false;
  FolderStamps quiet;
};

struct Keeper {
  std::mutex lock;
  std::list<KeptFolder> folders;  // most recently used first
  std::size_t nameCount = 0;
  std::size_t byteCount = 0;
  std::size_t folderReads = 0;
  std::size_t answersAtRest = 0;
  int notices = -1;  // the inotify instance; -1 before the first, -2 when refused
  // Folders not kept that the library changed itself lately: kept from their next lookup on.
  std::deque<std::string> changedByUs;
};

void ForgetAll(Keeper& keeper, bool removeWatches);

void PrepareFork();
void AfterForkInParent();
void AfterForkInChild();

Keeper& TheKeeper() {
  static Keeper* keeper = [] {
    // A child process shares the parent's inotify instance: reading from it would take the
    // parent's notices. The child starts afresh instead.
    ::pthread_atfork(PrepareFork, AfterForkInParent, AfterForkInChild);
    return new Keeper;
  }();
  return *keeper;
}

void PrepareFork() { TheKeeper().lock.lock(); }
void AfterForkInParent() { TheKeeper().lock.unlock(); }
void AfterForkInChild() {
  Keeper& keeper = TheKeeper();
  if (keeper.notices >= 0) ::close(keeper.notices);
  keeper.notices = -1;
  ForgetAll(keeper, false);
  keeper.lock.unlock();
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

FolderName MakeName(const std::string& stored, unsigned char type) {
  FolderName item;
  item.stored = stored;
  item.exact = Utf8ToAnsi(item.stored, &item.ansi);
  item.key = FoldAnsi(item.ansi);
  item.type = type;
  return item;
}

// Sorted by their positions, then each moved once into its place, one cycle of the permutation
// after another: a name is three texts, which a sort of the names themselves would move again
// and again, and a second vector would double the memory of a large folder while it is sorted.
void SortInListingOrder(std::vector<FolderName>* names) {
  std::vector<FolderName>& items = *names;
  std::vector<std::uint32_t> order(items.size());  // order[k]: the name that goes to place k
  std::iota(order.begin(), order.end(), std::uint32_t{0});
  std::sort(order.begin(), order.end(), [&items](std::uint32_t a, std::uint32_t b) {
    return InListingOrder(items[a], items[b]);
  });
  for (std::uint32_t start = 0; start < order.size(); ++start) {
    if (order[start] == start) continue;
    FolderName held = std::move(items[start]);
    std::uint32_t at = start;
    for (;;) {
      const std::uint32_t from = order[at];
      order[at] = at;  // in its place
      if (from == start) break;
      items[at] = std::move(items[from]);
      at = from;
    }
    items[at] = std::move(held);
  }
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
    folder->names.push_back(MakeName(name, entry->d_type));
  }
  ::closedir(listing);
  SortInListingOrder(&folder->names);
  return folder;
}

// ---- A kept folder's names, with the changes applied in place ----------------------------

void Account(Keeper& keeper, KeptFolder& kept, std::ptrdiff_t count, std::ptrdiff_t bytes) {
  kept.count += count;
  kept.bytes += bytes;
  keeper.nameCount += count;
  keeper.byteCount += bytes;
}

std::size_t BytesOfRemoved(const std::string& stored) {
  return sizeof(std::string) + SetNodeBytes + HeapOf(stored);
}

// The read name with exactly this stored spelling, unless it was removed since.
const FolderName* ReadEntry(const KeptFolder& kept, const FolderName& item) {
  auto at =
      std::lower_bound(kept.names->names.begin(), kept.names->names.end(), item, InListingOrder);
  if (at == kept.names->names.end() || at->stored != item.stored) return nullptr;
  return &*at;
}

void DropAdded(Keeper& keeper, KeptFolder& kept, const FolderName& item) {
  const auto at = kept.added.find(item);
  if (at == kept.added.end()) return;
  Account(keeper, kept, -1, -static_cast<std::ptrdiff_t>(BytesOf(*at) + SetNodeBytes));
  kept.added.erase(at);
}

void MarkRemoved(Keeper& keeper, KeptFolder& kept, const std::string& stored) {
  if (kept.removed.insert(stored).second) {
    Account(keeper, kept, 1, static_cast<std::ptrdiff_t>(BytesOfRemoved(stored)));
  }
}

void UnmarkRemoved(Keeper& keeper, KeptFolder& kept, const std::string& stored) {
  if (kept.removed.erase(stored) != 0) {
    Account(keeper, kept, -1, -static_cast<std::ptrdiff_t>(BytesOfRemoved(stored)));
  }
}

void SetAbsent(Keeper& keeper, KeptFolder& kept, const std::string& stored) {
  const FolderName item = MakeName(stored, DT_UNKNOWN);
  DropAdded(keeper, kept, item);
  if (ReadEntry(kept, item) != nullptr) MarkRemoved(keeper, kept, stored);
}

void SetPresent(Keeper& keeper, KeptFolder& kept, const std::string& stored, unsigned char type) {
  FolderName item = MakeName(stored, type);
  DropAdded(keeper, kept, item);
  const FolderName* read = ReadEntry(kept, item);
  if (read != nullptr && read->type == type) {
    UnmarkRemoved(keeper, kept, stored);
    return;
  }
  if (read != nullptr) MarkRemoved(keeper, kept, stored);  // the read entry, of another kind
  Account(keeper, kept, 1, static_cast<std::ptrdiff_t>(BytesOf(item) + SetNodeBytes));
  kept.added.insert(std::move(item));
}

// The first exact name with the key in listing order, among the read and the added names.
const FolderName* FirstExactKept(const KeptFolder& kept, const std::string& key) {
  const FolderName* best = nullptr;
  const auto& read = kept.names->names;
  auto at = std::lower_bound(
      read.begin(), read.end(), key,
      [](const FolderName& name, const std::string& wanted) { return name.key < wanted; });
  for (; at != read.end() && at->key == key; ++at) {
    if (at->exact && kept.removed.count(at->stored) == 0) {
      best = &*at;
      break;
    }
  }
  const auto [from, to] = kept.added.equal_range(key);
  for (auto added = from; added != to; ++added) {
    if (!added->exact) continue;
    if (best == nullptr || InListingOrder(*added, *best)) best = &*added;
    break;
  }
  return best;
}

// The kind the kept names give the stored name; DT_UNKNOWN when they do not hold it.
unsigned char TypeOfKept(const KeptFolder& kept, const std::string& stored) {
  const FolderName item = MakeName(stored, DT_UNKNOWN);
  const auto added = kept.added.find(item);
  if (added != kept.added.end()) return added->type;
  const FolderName* read = ReadEntry(kept, item);
  return read != nullptr && kept.removed.count(stored) == 0
             ? read->type
             : static_cast<unsigned char>(DT_UNKNOWN);
}

// The names as they stand now, in listing order: the changes applied in place are merged into
// one list again (once, for the next searches too).
std::shared_ptr<const FolderNames> CurrentNames(Keeper& keeper, KeptFolder& kept) {
  if (kept.added.empty() && kept.removed.empty()) return kept.names;
  auto merged = std::make_shared<FolderNames>();
  merged->names.reserve(kept.names->names.size() + kept.added.size());
  auto added = kept.added.begin();
  for (const FolderName& name : kept.names->names) {
    if (kept.removed.count(name.stored) != 0) continue;
    for (; added != kept.added.end() && InListingOrder(*added, name); ++added) {
      merged->names.push_back(*added);
    }
    merged->names.push_back(name);
  }
  for (; added != kept.added.end(); ++added) merged->names.push_back(*added);
  const std::size_t bytes = BytesOf(*merged);
  Account(
      keeper, kept,
      static_cast<std::ptrdiff_t>(merged->names.size()) - static_cast<std::ptrdiff_t>(kept.count),
      static_cast<std::ptrdiff_t>(bytes) - static_cast<std::ptrdiff_t>(kept.bytes));
  kept.added.clear();
  kept.removed.clear();
  kept.names = std::move(merged);
  return kept.names;
}

// ---- Watching folders ----------------------------------------------------------------------

constexpr std::uint32_t WatchedChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                         IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

int Notices(Keeper& keeper) {
  if (keeper.notices == -1) {
    keeper.notices = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (keeper.notices < 0) keeper.notices = -2;
  }
  return keeper.notices;
}

void Forget(Keeper& keeper, std::list<KeptFolder>::iterator at, bool removeWatch = true) {
  keeper.nameCount -= at->count;
  keeper.byteCount -= at->bytes;
  if (removeWatch && at->watch >= 0 && keeper.notices >= 0) {
    ::inotify_rm_watch(keeper.notices, at->watch);
  }
  keeper.folders.erase(at);
}

void ForgetAll(Keeper& keeper, bool removeWatches) {
  while (!keeper.folders.empty()) Forget(keeper, keeper.folders.begin(), removeWatches);
  keeper.nameCount = 0;
  keeper.byteCount = 0;
}

// A watch on the open folder itself (not on whatever its path names by now), or -1 where the
// file system does not report every change or no watch can be had.
int WatchFolder(Keeper& keeper, int fd) {
  if (!ReportsEveryChange(fd) || Notices(keeper) < 0) return -1;
  char procPath[64];
  std::snprintf(procPath, sizeof(procPath), "/proc/self/fd/%d", fd);
  const int watch = ::inotify_add_watch(keeper.notices, procPath, WatchedChanges);
  if (watch < 0) return -1;
  // The same folder kept under another path shares the watch: only the newer one stays.
  for (auto at = keeper.folders.begin(); at != keeper.folders.end(); ++at) {
    if (at->watch == watch) {
      Forget(keeper, at, false);
      break;
    }
  }
  return watch;
}

KeptFolder* ByWatch(Keeper& keeper, int watch) {
  for (KeptFolder& kept : keeper.folders) {
    if (kept.watch == watch && !kept.doomed) return &kept;
  }
  return nullptr;
}

// One notice: the library's own change applied again, another one marks its name as unsure.
void TakeNotice(Keeper& keeper, const inotify_event& event) {
  if ((event.mask & IN_Q_OVERFLOW) != 0) {
    for (KeptFolder& kept : keeper.folders) kept.doomed = true;
    return;
  }
  KeptFolder* kept = ByWatch(keeper, event.wd);
  if (kept == nullptr) return;
  kept->isQuiet = false;
  if ((event.mask & IN_IGNORED) != 0) {
    kept->watch = -1;  // the kernel dropped the watch already
    kept->doomed = true;
    return;
  }
  if ((event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) != 0 || event.len == 0) {
    kept->doomed = true;
    return;
  }
  const std::string name(event.name);
  const bool present = (event.mask & (IN_CREATE | IN_MOVED_TO)) != 0;
  for (auto own = kept->expected.begin(); own != kept->expected.end(); ++own) {
    if (own->stored == name && own->present == present) {
      if (present) {
        SetPresent(keeper, *kept, name, own->type);
      } else {
        SetAbsent(keeper, *kept, name);
      }
      kept->expected.erase(own);
      return;
    }
  }
  kept->unsure.push_back(name);
}

unsigned char TypeOfMode(mode_t mode) { return static_cast<unsigned char>(IFTODT(mode)); }

// Names whose state a notice left open are looked at now; so are own changes that gave no notice
// (a file that was there already, or a notice another thread took first).
void LookAgain(Keeper& keeper, KeptFolder& kept) {
  for (OwnChange& own : kept.expected) kept.unsure.push_back(std::move(own.stored));
  kept.expected.clear();
  for (const std::string& name : kept.unsure) {
    struct stat status;
    if (::lstat(JoinPosix(kept.path, name).c_str(), &status) == 0) {
      SetPresent(keeper, kept, name, TypeOfMode(status.st_mode));
    } else if (errno == ENOENT) {
      SetAbsent(keeper, kept, name);
    } else {
      kept.doomed = true;
      break;
    }
  }
  kept.unsure.clear();
}

// Takes every notice the kernel holds for the watched folders.
void TakeNotices(Keeper& keeper) {
  if (keeper.notices < 0 || keeper.folders.empty()) return;
  alignas(inotify_event) static char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(keeper.notices, buffer, sizeof(buffer));
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      TakeNotice(keeper, *event);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
    // A read that left room for more took all there were when it was made.
    if (got + static_cast<ssize_t>(sizeof(inotify_event) + NAME_MAX + 1) <
        static_cast<ssize_t>(sizeof(buffer))) {
      break;
    }
  }
  for (auto at = keeper.folders.begin(); at != keeper.folders.end();) {
    if (!at->doomed && (!at->unsure.empty() || !at->expected.empty())) LookAgain(keeper, *at);
    const auto next = std::next(at);
    if (at->doomed) Forget(keeper, at);
    at = next;
  }
}

// ---- Keeping -------------------------------------------------------------------------------

KeptFolder* FindKept(Keeper& keeper, const std::string& path) {
  for (KeptFolder& kept : keeper.folders) {
    if (kept.path == path) return &kept;
  }
  return nullptr;
}

// A watched kept folder that still has the settled times it had when its notices were last all
// taken: no change since, so no notice of it can be waiting. Moved to the front.
KeptFolder* QuietSince(Keeper& keeper, const std::string& path, const FolderStamps& stamps) {
  for (auto at = keeper.folders.begin(); at != keeper.folders.end(); ++at) {
    if (at->path != path) continue;
    if (!at->isQuiet || at->watch < 0 || at->doomed || !(at->quiet == stamps)) return nullptr;
    ++keeper.answersAtRest;
    keeper.folders.splice(keeper.folders.begin(), keeper.folders, at);
    return &keeper.folders.front();
  }
  return nullptr;
}

// The kept folder at the path when it can be trusted now; moved to the front. stamps: the
// folder's as read just now, at stampsRead or later.
KeptFolder* Trusted(Keeper& keeper, const std::string& path, const FolderStamps& stamps,
                    std::int64_t stampsRead) {
  if (KeptFolder* quiet = QuietSince(keeper, path, stamps)) return quiet;
  TakeNotices(keeper);
  for (auto at = keeper.folders.begin(); at != keeper.folders.end(); ++at) {
    if (at->path != path) continue;
    const bool current = at->watch >= 0 ? at->stamps.SameFolder(stamps) : at->stamps == stamps;
    if (!current) {
      Forget(keeper, at);
      return nullptr;
    }
    keeper.folders.splice(keeper.folders.begin(), keeper.folders, at);
    KeptFolder& kept = keeper.folders.front();
    // Every change that gave the folder these times came before stampsRead by more than the
    // times' granularity, so its notice was queued before the notices just taken; any later
    // change gives other times.
    kept.isQuiet = kept.watch >= 0 && kept.expected.empty() && kept.unsure.empty() &&
                   Settled(stamps, stampsRead);
    kept.quiet = stamps;
    return &kept;
  }
  return nullptr;
}

bool WithinBounds(const Keeper& keeper) {
  return keeper.folders.size() <= MaxKeptFolders && keeper.nameCount <= MaxKeptNames &&
         keeper.byteCount <= MaxKeptNameBytes;
}

// Keeps what was read for the path, in place of what was kept; names that cannot be trusted
// (watch -1 and not settled) only drop the old ones.
void Keep(Keeper& keeper, const std::string& path, const FolderStamps& stamps,
          std::shared_ptr<const FolderNames> names, int watch, bool trustworthy) {
  for (auto at = keeper.folders.begin(); at != keeper.folders.end(); ++at) {
    if (at->path == path) {
      Forget(keeper, at, at->watch != watch);
      break;
    }
  }
  const std::size_t bytes = BytesOf(*names);
  if (!trustworthy || names->names.size() > MaxKeptNames || bytes > MaxKeptNameBytes) {
    if (watch >= 0) ::inotify_rm_watch(keeper.notices, watch);
    return;
  }
  keeper.folders.push_front(KeptFolder{});
  KeptFolder& kept = keeper.folders.front();
  kept.path = path;
  kept.stamps = stamps;
  kept.names = std::move(names);
  kept.watch = watch;
  Account(keeper, kept, static_cast<std::ptrdiff_t>(kept.names->names.size()),
          static_cast<std::ptrdiff_t>(bytes));
  while (!WithinBounds(keeper)) Forget(keeper, std::prev(keeper.folders.end()));
}

// Reads the open folder and keeps its names where they can be trusted: watched from before the
// reading, or settled by their times. Null when it cannot be read.
std::shared_ptr<const FolderNames> ReadAndKeep(Keeper& keeper, const std::string& path, int fd) {
  FolderStamps stamps;
  if (!ReadStamps(fd, "", &stamps)) return nullptr;
  const int watch = WatchFolder(keeper, fd);
  // The times are read before the names, so a change while reading shows as other times.
  const bool trustworthy =
      watch >= 0 || (Settled(stamps, NowNanoseconds()) && IsLocalFileSystem(fd));
  std::shared_ptr<const FolderNames> names = ReadNames(fd);
  ++keeper.folderReads;
  if (!names) {
    if (watch >= 0) ::inotify_rm_watch(keeper.notices, watch);
    return nullptr;
  }
  Keep(keeper, path, stamps, names, watch, trustworthy);
  const auto changed = std::find(keeper.changedByUs.begin(), keeper.changedByUs.end(), path);
  if (changed != keeper.changedByUs.end()) keeper.changedByUs.erase(changed);
  return names;
}

bool ChangedByUs(const Keeper& keeper, const std::string& path) {
  return std::find(keeper.changedByUs.begin(), keeper.changedByUs.end(), path) !=
         keeper.changedByUs.end();
}

// True when the open folder's names are worth reading whole and keeping now: its last change is
// old enough, or the library itself works in it (it then keeps them current) on a file system
// that reports every change. A folder another process is busy changing is searched in one pass
// instead: keeping it would cost a notice, and a look at the name, for each of its changes.
bool CanKeepNow(const Keeper& keeper, const std::string& path, int fd) {
  FolderStamps stamps;
  const std::int64_t readStart = NowNanoseconds();
  if (ReadStamps(fd, "", &stamps) && Settled(stamps, readStart) && IsLocalFileSystem(fd)) {
    return true;
  }
  return ChangedByUs(keeper, path) && ReportsEveryChange(fd);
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

// A folder the library is about to put a name in (or just did) is kept from its next lookup on,
// however recently it changed: the library works in it.
void MarkChangedByUs(const std::string& posixDirectory) {
  Keeper& keeper = TheKeeper();
  const std::lock_guard<std::mutex> hold(keeper.lock);
  if (ChangedByUs(keeper, posixDirectory) || FindKept(keeper, posixDirectory) != nullptr) return;
  keeper.changedByUs.push_front(posixDirectory);
  if (keeper.changedByUs.size() > MaxKeptFolders) keeper.changedByUs.pop_back();
}

// The folders this thread made and fills: for each, the stored name of every key noted since.
struct FilledFolders {
  int depth = 0;
  unsigned long number = 0;  // of the filling going on, or of the last one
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

void BeginFillingFolders() {
  if (filled.depth++ == 0) ++filled.number;
}

unsigned long FillingNumber() { return filled.depth > 0 ? filled.number : 0; }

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
  MarkChangedByUs(posixDirectory);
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

namespace {

// The kept folder's answer; false when the folder is not kept or cannot be trusted now.
bool AnswerFromKept(const std::string& posixPath, const FolderStamps& stamps,
                    std::int64_t stampsRead, const std::string& key, std::string* stored,
                    bool* found) {
  Keeper& keeper = TheKeeper();
  const std::lock_guard<std::mutex> hold(keeper.lock);
  KeptFolder* kept = Trusted(keeper, posixPath, stamps, stampsRead);
  if (kept == nullptr) return false;
  const FolderName* name = FirstExactKept(*kept, key);
  if (name) *stored = name->stored;
  *found = name != nullptr;
  return true;
}

// The folder read (and kept where it can be) or searched in one pass.
bool SearchFolder(const std::string& posixPath, const std::string& key, std::string* stored);

}  // namespace

bool FindStoredWithKey(const std::string& posixPath, const std::string& key, std::string* stored,
                       bool* folderFound) {
  *folderFound = true;
  const FilledAnswer answer = AskFilledFolder(posixPath, key, stored);
  if (answer != FilledAnswer::NotFilled) return answer == FilledAnswer::Found;
  FolderStamps stamps;
  const std::int64_t stampsRead = NowNanoseconds();
  if (!ReadStamps(-1, posixPath.c_str(), &stamps)) {
    *folderFound = false;
    return false;
  }
  bool found = false;
  if (AnswerFromKept(posixPath, stamps, stampsRead, key, stored, &found)) return found;
  return SearchFolder(posixPath, key, stored);
}

KeptAnswer AskKeptNames(const std::string& posixPath, const std::string& key) {
  std::string stored;
  const FilledAnswer answer = AskFilledFolder(posixPath, key, &stored);
  if (answer != FilledAnswer::NotFilled) {
    return answer == FilledAnswer::Found ? KeptAnswer::Found : KeptAnswer::Missing;
  }
  FolderStamps stamps;
  const std::int64_t stampsRead = NowNanoseconds();
  bool found = false;
  if (!ReadStamps(-1, posixPath.c_str(), &stamps) ||
      !AnswerFromKept(posixPath, stamps, stampsRead, key, &stored, &found)) {
    return KeptAnswer::Unknown;
  }
  return found ? KeptAnswer::Found : KeptAnswer::Missing;
}

bool FindStoredWithKey(const std::string& posixPath, const std::string& key, std::string* stored) {
  const FilledAnswer answer = AskFilledFolder(posixPath, key, stored);
  if (answer != FilledAnswer::NotFilled) return answer == FilledAnswer::Found;
  FolderStamps stamps;
  const std::int64_t stampsRead = NowNanoseconds();
  bool found = false;
  if (ReadStamps(-1, posixPath.c_str(), &stamps) &&
      AnswerFromKept(posixPath, stamps, stampsRead, key, stored, &found)) {
    return found;
  }
  return SearchFolder(posixPath, key, stored);
}

namespace {

bool SearchFolder(const std::string& posixPath, const std::string& key, std::string* stored) {
  Keeper& keeper = TheKeeper();
  const int fd = ::open(posixPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const OwnedFd opened(fd);
  std::unique_lock<std::mutex> hold(keeper.lock);
  if (!CanKeepNow(keeper, posixPath, fd)) {
    hold.unlock();
    return ScanForKey(fd, key, stored);
  }
  const std::shared_ptr<const FolderNames> names = ReadAndKeep(keeper, posixPath, fd);
  if (!names) return false;
  const FolderName* found = FirstExactWithKey(*names, key);
  if (found) *stored = found->stored;
  return found != nullptr;
}

}  // namespace

namespace {

std::shared_ptr<const FolderNames> TrustedKeptNames(const std::string& posixPath, int folderFd) {
  Keeper& keeper = TheKeeper();
  FolderStamps stamps;
  const std::int64_t stampsRead = NowNanoseconds();
  if (!ReadStamps(folderFd, posixPath.c_str(), &stamps)) return nullptr;
  const std::lock_guard<std::mutex> hold(keeper.lock);
  KeptFolder* kept = Trusted(keeper, posixPath, stamps, stampsRead);
  return kept == nullptr ? nullptr : CurrentNames(keeper, *kept);
}

}  // namespace

std::shared_ptr<const FolderNames> NamesOfFolderOnce(const std::string& posixPath, int folderFd) {
  if (std::shared_ptr<const FolderNames> kept = TrustedKeptNames(posixPath, folderFd)) return kept;
  return ReadNames(folderFd);
}

std::shared_ptr<const FolderNames> NamesOfFolder(const std::string& posixPath, int folderFd) {
  if (std::shared_ptr<const FolderNames> kept = TrustedKeptNames(posixPath, folderFd)) return kept;
  Keeper& keeper = TheKeeper();
  int fd = folderFd;
  if (fd < 0) fd = ::open(posixPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  const OwnedFd opened(fd == folderFd ? -1 : fd);
  const std::lock_guard<std::mutex> hold(keeper.lock);
  return ReadAndKeep(keeper, posixPath, fd);
}

namespace {

// An own change of a watched kept folder, applied in place; the notice it gives is expected.
void NoteOwnChange(const std::string& posixDirectory, const std::string& stored, bool present,
                   unsigned char type) {
  Keeper& keeper = TheKeeper();
  const std::lock_guard<std::mutex> hold(keeper.lock);
  KeptFolder* kept = FindKept(keeper, posixDirectory);
  if (kept == nullptr) {
    if (!ChangedByUs(keeper, posixDirectory)) keeper.changedByUs.push_front(posixDirectory);
    if (keeper.changedByUs.size() > MaxKeptFolders) keeper.changedByUs.pop_back();
    return;
  }
  kept->isQuiet = false;
  // A folder kept by its times alone shows the change by other times: it is read again.
  if (kept->watch < 0) return;
  if (present) {
    SetPresent(keeper, *kept, stored, type);
  } else {
    SetAbsent(keeper, *kept, stored);
  }
  kept->expected.push_back(OwnChange{stored, present, type});
  // Changes without a lookup in between (a folder emptied by its descriptor) are settled in
  // batches, so that what is expected stays small.
  if (kept->expected.size() >= 4096) TakeNotices(keeper);
  while (!WithinBounds(keeper)) Forget(keeper, std::prev(keeper.folders.end()));
}

}  // namespace

void OwnNameAdded(const std::string& posixDirectory, const std::string& stored,
                  unsigned char type) {
  NoteOwnChange(posixDirectory, stored, true, type);
}

void OwnNameRemoved(const std::string& posixDirectory, const std::string& stored) {
  NoteOwnChange(posixDirectory, stored, false, DT_UNKNOWN);
}

void OwnNameMoved(const std::string& fromDirectory, const std::string& fromStored,
                  const std::string& toDirectory, const std::string& toStored) {
  unsigned char type = DT_UNKNOWN;
  {
    Keeper& keeper = TheKeeper();
    const std::lock_guard<std::mutex> hold(keeper.lock);
    if (const KeptFolder* kept = FindKept(keeper, fromDirectory))
      type = TypeOfKept(*kept, fromStored);
  }
  NoteOwnChange(fromDirectory, fromStored, false, DT_UNKNOWN);
  NoteOwnChange(toDirectory, toStored, true, type);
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
  ForgetAll(keeper, true);
  keeper.changedByUs.clear();
}

std::size_t KeptFolderCount() {
  Keeper& keeper = TheKeeper();
  const std::lock_guard<std::mutex> hold(keeper.lock);
  TakeNotices(keeper);
  return keeper.folders.size();
}

KeptNamesFacts KeptNamesNow() {
  Keeper& keeper = TheKeeper();
  const std::lock_guard<std::mutex> hold(keeper.lock);
  TakeNotices(keeper);
  KeptNamesFacts facts;
  facts.folders = keeper.folders.size();
  for (const KeptFolder& kept : keeper.folders) facts.watchedFolders += kept.watch >= 0 ? 1 : 0;
  facts.names = keeper.nameCount;
  facts.bytes = keeper.byteCount;
  facts.folderReads = keeper.folderReads;
  facts.answersAtRest = keeper.answersAtRest;
  return facts;
}

}  // namespace support::platform::posix
