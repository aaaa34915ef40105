#pragma once
// The names of a folder in the fixed listing order, read once and kept for the next lookups
// while the folder stays unchanged. A name missing from a large folder then costs one status
// call and a binary search instead of a full read of the folder, so a "does it exist yet" loop
// stays linear.
//
// A kept folder is trusted only while its device, inode, change time and modification time
// (with nanoseconds) are exactly those seen when it was read, and only when they were already
// older than the file system's timestamp granularity at that moment: a change made in the same
// clock tick as the read would otherwise leave the times as they were. Network and unknown file
// systems are never kept (their times come from another clock). A few folders are kept at most.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace support::platform::posix {

// At most this many folders are kept, the most recently used.
inline constexpr std::size_t MaxKeptFolders = 8;

struct FolderName {
  std::string key;     // the ANSI name upper-cased in the code page: the listing order
  std::string ansi;    // the name in the code page, "?" where it cannot show a character
  std::string stored;  // the name as the file system keeps it (UTF-8)
  bool exact = false;  // the ANSI name stands for the stored one (no "?" put in)
  unsigned char type = 0;  // the d_type the folder reported (DT_UNKNOWN where it tells none)
};

struct FolderNames {
  std::vector<FolderName> names;  // by key, then ANSI name, then stored name; no "." or ".."
};

// The names of the folder at posixPath (symbolic links followed). folderFd, when not -1, is that
// folder already open for reading; it is read through it. Null when the folder cannot be read.
std::shared_ptr<const FolderNames> NamesOfFolder(const std::string& posixPath, int folderFd = -1);

// The first name in listing order whose key is `key` and whose ANSI name is exact; null when
// there is none.
const FolderName* FirstExactWithKey(const FolderNames& folder, const std::string& key);

// The stored name of the first name in listing order whose key is `key` and whose ANSI name is
// exact: what FirstExactWithKey finds in NamesOfFolder. A kept folder answers from memory; a
// folder that cannot be kept (changed a moment ago, as while files are copied into it one after
// another) is searched in one pass without converting, keeping or sorting its other names, so a
// name missing from such a folder costs one read of the folder. False when there is none.
bool FindStoredWithKey(const std::string& posixPath, const std::string& key, std::string* stored);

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
// The folder at posixPath was just made by this thread (it is empty).
void FolderMadeEmpty(const std::string& posixPath);
// True for a folder this thread made and is filling: it is known to be there without asking.
bool IsFolderBeingFilled(const std::string& posixPath);
// The name `stored`, with the key `key`, was resolved as missing in the folder and may be created.
void NameMayBeAdded(const std::string& posixDirectory, const std::string& key,
                    const std::string& stored);

// Drops every kept folder (the code page changed, or a test starts afresh).
void ForgetFolderNames();

// How many folders are kept now.
std::size_t KeptFolderCount();

}  // namespace support::platform::posix
