#pragma once
// The names of a folder in the fixed listing order, read once and kept for the next lookups
// while the folder stays unchanged. A name missing from a large folder then costs one status
// call and a binary search instead of a full read of the folder, so a "does it exist yet" loop
// stays linear.
//
// A kept folder is trusted only while the path still leads to the same folder (device and inode)
// and nothing changed it unseen. On the local file systems whose changes the kernel reports
// (ext4, tmpfs, ramfs, xfs, btrfs, ...) the folder is watched (inotify) from before it is read:
// the process's own changes are applied to the kept names at once, and every notice of a change
// that is not one of them makes the names it touches be looked at again, so nothing another
// process does is missed, in whatever clock tick it happens. Where no watch can be held, the
// kept names are trusted only while the folder's change and modification times (with
// nanoseconds) are exactly those seen when it was read, and only when they were already older
// than the file system's timestamp granularity then; the process's own changes then make the
// folder be read again. Network and unknown file systems are never kept (their times come from
// another clock). A few folders are kept at most, with a bounded number of names.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace support::platform::posix {

// At most this many folders are kept, the most recently used.
inline constexpr std::size_t MaxKeptFolders = 8;
// At most this many names are kept over all folders; a folder with more is never kept.
inline constexpr std::size_t MaxKeptNames = 200000;
// At most this many bytes of names (their three spellings) are kept over all folders.
inline constexpr std::size_t MaxKeptNameBytes = 16u << 20;

struct FolderName {
  std::string key;         // the ANSI name upper-cased in the code page: the listing order
  std::string ansi;        // the name in the code page, "?" where it cannot show a character
  std::string stored;      // the name as the file system keeps it (UTF-8)
  bool exact = false;      // the ANSI name stands for the stored one (no "?" put in)
  unsigned char type = 0;  // the d_type the folder reported (DT_UNKNOWN where it tells none)
};

struct FolderNames {
  std::vector<FolderName> names;  // by key, then ANSI name, then stored name; no "." or ".."
};

// The names of the folder at posixPath (symbolic links followed). folderFd, when not -1, is that
// folder already open for reading; it is read through it. Null when the folder cannot be read.
std::shared_ptr<const FolderNames> NamesOfFolder(const std::string& posixPath, int folderFd = -1);

// The names of the folder open at folderFd (posixPath its path): the kept ones where they are
// trusted, else read for this once and not kept. For the tree walks, which never look a name up
// in the folder again, and which would otherwise pay for keeping the names current (a notice
// and its handling) with every name a removal or a copy changes.
std::shared_ptr<const FolderNames> NamesOfFolderOnce(const std::string& posixPath, int folderFd);

// The first name in listing order whose key is `key` and whose ANSI name is exact; null when
// there is none.
const FolderName* FirstExactWithKey(const FolderNames& folder, const std::string& key);

// The stored name of the first name in listing order whose key is `key` and whose ANSI name is
// exact: what FirstExactWithKey finds in NamesOfFolder. A kept folder answers from memory; a
// folder that cannot be kept (changed a moment ago, as while files are copied into it one after
// another) is searched in one pass without converting, keeping or sorting its other names, so a
// name missing from such a folder costs one read of the folder. False when there is none.
bool FindStoredWithKey(const std::string& posixPath, const std::string& key, std::string* stored);
// The same, telling too whether the path leads to a folder at all (it is followed where it is a
// symbolic link): *folderFound false, and no name, when it does not. A folder that cannot be
// asked for its status counts as none.
bool FindStoredWithKey(const std::string& posixPath, const std::string& key, std::string* stored,
                       bool* folderFound);

// What the kept names alone tell of `key` in the folder at posixPath, as FindStoredWithKey would
// answer from them (a folder being filled, or kept names it trusts); Unknown where only a read
// of the folder, or none at all, could tell. For a lookup that expects to miss: a name missing
// from a kept folder then costs the folder's status alone.
enum class KeptAnswer { Found, Missing, Unknown };
KeptAnswer AskKeptNames(const std::string& posixPath, const std::string& key);

// ---- Folders this thread is filling -------------------------------------------------------
// A tree copy makes its target folders and then puts one file after another into them; each
// new name must first be looked for in other case, which in a folder that changes with every
// file would mean a read of the whole folder per file. While a thread fills folders, a folder
// it has just made is known to have held nothing then, and every name the thread may have put
// in since was resolved as missing first and noted at that moment (checked again with one status
// call when asked for). So a name missing from such a folder is known missing at once. What
// another thread or process adds to the folder at the same time is not seen, as a name added
// between a lookup and the creation that follows it never is.

// Nested: filling goes on until every Begin has had its End; the last End forgets the folders.
void BeginFillingFolders();
void EndFillingFolders();
// Which filling this thread is in: 0 when none, else a number that changes with every outermost
// Begin, so that what a caller noted for one filling is known to be stale in the next.
unsigned long FillingNumber();
// The folder at posixPath was just made by this thread (it is empty).
void FolderMadeEmpty(const std::string& posixPath);
// True for a folder this thread made and is filling: it is known to be there without asking.
bool IsFolderBeingFilled(const std::string& posixPath);
// The name `stored`, with the key `key`, was resolved as missing in the folder and may be created.
// The folder's names are then kept from its next lookup on, as the library works in it.
void NameMayBeAdded(const std::string& posixDirectory, const std::string& key,
                    const std::string& stored);

// ---- The process's own changes --------------------------------------------------------------
// The library itself has just made (type: the d_type of what it made) or removed the name
// `stored` in the folder at posixDirectory. Kept names of that folder are brought up to date in
// place, and the kernel's notice of the change is recognised as the library's own when it comes.
// A change the library does not announce is still seen: its notice is taken as a foreign one.
void OwnNameAdded(const std::string& posixDirectory, const std::string& stored, unsigned char type);
void OwnNameRemoved(const std::string& posixDirectory, const std::string& stored);
// The name moved (renamed) from one folder to another, or within one; its kind goes with it.
void OwnNameMoved(const std::string& fromDirectory, const std::string& fromStored,
                  const std::string& toDirectory, const std::string& toStored);

// Drops every kept folder (the code page changed, or a test starts afresh).
void ForgetFolderNames();

// How many folders are kept now.
std::size_t KeptFolderCount();

// What the kept folders hold and cost, for tests and measurements.
struct KeptNamesFacts {
  std::size_t folders = 0;
  std::size_t watchedFolders = 0;  // kept through the kernel's change notices
  std::size_t names = 0;           // names held, changes applied in place included
  std::size_t bytes = 0;           // memory held by them, estimated from the strings' sizes
  std::size_t folderReads = 0;     // whole folders read since the process started
  std::size_t answersAtRest = 0;   // lookups answered without taking notices (folder at rest)
};
KeptNamesFacts KeptNamesNow();

}  // namespace support::platform::posix
