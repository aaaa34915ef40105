#pragma once
// The one interface through which the library reaches the operating system.
//
// Every call keeps the Windows meaning, values and results (attribute bits, drive types, error
// numbers), so the library reads the same on every backend. The posix backend emulates the
// Windows behaviour (drive letters, names without regard to case, attributes, the 260-character
// path limit, remembered network drives); the win32 backend maps each call onto the real one.
//
// Paths are narrow texts in the ANSI code page (Windows-1252 unless BRELVANT_CODEPAGE names
// another iconv code page). Accepted forms: "X:\a\b", "X:a", "\a", "/a" (absolute POSIX path),
// "a\b", "\\server\share\a" and "//server/share/a"; "\" and "/" both separate components.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "support/platform/errors.h"
#include "support/platform/types.h"

namespace support::platform {

// ---- Values --------------------------------------------------------------------------------

inline constexpr std::uint32_t AttrReadOnly = 0x01;
inline constexpr std::uint32_t AttrHidden = 0x02;
inline constexpr std::uint32_t AttrSystem = 0x04;
inline constexpr std::uint32_t AttrDirectory = 0x10;
inline constexpr std::uint32_t AttrArchive = 0x20;
inline constexpr std::uint32_t AttrNormal = 0x80;
inline constexpr std::uint32_t AttrReparsePoint = 0x400;
inline constexpr std::uint32_t InvalidAttributes = 0xFFFFFFFFu;

enum DriveType : unsigned {
  DriveUnknown = 0,
  DriveNoRootDir = 1,
  DriveRemovable = 2,
  DriveFixed = 3,
  DriveRemote = 4,
  DriveCdrom = 5,
  DriveRamdisk = 6,
};

// MAX_PATH: a path argument of this many characters or more fails.
inline constexpr std::size_t MaxPath = 260;

// ---- Directory search (the run-time library's find-first / find-next / find-close) ----------

struct FindRecord {
  std::uint32_t attrib;
  TimeValue timeCreate;  // -1 where the file system keeps no birth time
  TimeValue timeAccess;
  TimeValue timeWrite;
  std::uint32_t size;
  char name[260];
};

using FindHandle = std::intptr_t;
inline constexpr FindHandle InvalidFindHandle = -1;

// The first entry matching the pattern, or InvalidFindHandle when nothing matches.
FindHandle FindFirst(const char* pattern, FindRecord* record);
// FindFirst for a walk that asks of each entry no more than its name and its kind: the caller
// relies only on the name and the directory and reparse-point bits of attrib (the other bits may
// read 0, the times -1 and the size 0), and each backend answers as fast as that allows. The
// Linux emulation, which keeps the names apart from the facts, reads the folder without asking
// its entries one by one; Windows' own search gives the whole record at no extra cost. FindNext
// and FindClose go on with the search as with any other.
FindHandle FindFirstNamesAndKinds(const char* pattern, FindRecord* record);
// 0 and the next entry, or -1 when there is none.
int FindNext(FindHandle handle, FindRecord* record);
void FindClose(FindHandle handle);

// The capital letter of each byte in the code page (256 entries): the folding by which the
// directory search finds and matches names without regard to case. Valid until the next call.
const unsigned char* NameCaseFoldTable();

// FindFirstFileA for the first match, closed again; times are UTC FILETIMEs. False: no match.
bool FindFirstData(const char* path, FindData* data);

// ---- Attributes ----------------------------------------------------------------------------

// The names carry the A of the Windows calls they stand for: <windows.h> makes the plain names
// macros for the A or W forms, so a plain name here would depend on the host's include order.
std::uint32_t GetFileAttributesA(const char* path);  // InvalidAttributes when unreadable
bool SetFileAttributesA(const char* path, std::uint32_t attributes);

// The read-only bit of a file set or cleared, its other attributes kept, and read back: what
// GetFileAttributesA, SetFileAttributesA with the bit changed and GetFileAttributesA again do,
// where the backend can, with the path found once.
enum class ReadOnlyChange {
  Missing,       // the path names nothing that the attribute calls can read
  NotAFile,      // it names a directory
  Unchanged,     // the bit already was as asked; nothing was written
  Changed,       // written, and read back as asked
  NotConfirmed,  // the write failed, or the bit does not read back as asked
};
ReadOnlyChange ChangeReadOnly(const char* path, bool readOnly);
// The same by the three calls themselves.
ReadOnlyChange ChangeReadOnlyByCalls(const char* path, bool readOnly);

// ---- Files ---------------------------------------------------------------------------------

// CreateFileA(GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING) + SetFileTime + CloseHandle.
// A null time is left as it is. Fails when the file cannot be opened for writing (read-only).
bool SetFileTimes(const char* path, const FILETIME* creation, const FILETIME* lastAccess,
                  const FILETIME* lastWrite);

// _lopen(path, OF_READ | OF_SHARE_EXCLUSIVE), closed at once: ErrorSuccess when it could be
// opened, ErrorSharingViolation while another process holds the file open, another error else.
std::uint32_t ProbeExclusiveOpen(const char* path);

// fopen with the Windows C runtime's modes: text mode turns CR LF into LF on reading and LF into
// CR LF on writing; "b" passes bytes unchanged.
std::FILE* OpenStream(const char* path, const char* mode);
int RemoveFile(const char* path);                  // remove(): 0 or -1
int RenameFile(const char* from, const char* to);  // rename(): 0 or -1, never replaces
// RenameFile for the move met most often: `from` names a file that is not read-only and `to`
// names nothing yet. NotTaken in any other case, with nothing changed, for the caller to take its
// general way; a backend without a shorter way than that always answers NotTaken.
enum class FreeNameRename { Renamed, Failed, NotTaken };
FreeNameRename RenameWritableFileToFreeName(const char* from, const char* to);
// RemoveFile for many files of one folder, named as its directory search returned them: results[i]
// is what RemoveFile("folder\\names[i]") would give, but the folder is found once, not once per
// name, and a name is reached whatever the length of the folder's path. A link is removed itself.
// With ReadOnlyFiles::Remove a read-only file goes too, as after clearing its attributes.
enum class ReadOnlyFiles { Refuse, Remove };
void RemoveFilesOfFolder(const char* folder, const char* const* names, std::size_t count,
                         int* results, ReadOnlyFiles readOnly = ReadOnlyFiles::Refuse);

// ---- Copying a file -------------------------------------------------------------------------

// An open file: a source held open for copying, so that it can be copied from inside another
// working directory. (CreateFileA's HANDLE on Windows, a descriptor here.)
using FileHandle = std::intptr_t;
inline constexpr FileHandle InvalidFileHandle = -1;

// What GetFileInformationByHandle tells of an open file.
struct FileFacts {
  std::uint32_t attributes;  // the attribute word, AttrNormal when no bit is set
  FILETIME creationTime;     // UTC; zero where the file system keeps no birth time
  FILETIME lastAccessTime;   // UTC, to the file system's precision
  FILETIME lastWriteTime;
  std::uint64_t size;
  std::uint64_t volume;  // with fileIndex the file's identity: equal for every name of one file
  std::uint64_t fileIndex;
};

// CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING) + GetFileInformationByHandle.
// A symbolic link is followed. Returns ErrorSuccess with the open handle and the facts, or the
// Windows error (ErrorFileNotFound / ErrorPathNotFound when there is no such file,
// ErrorAccessDenied for a directory or anything else that is no regular file) with *handle =
// InvalidFileHandle. Reading through the handle leaves the file's last-access time as it was where
// the platform allows it. The handle is closed with CloseFileHandle and no other way: what was read
// at the open serves the copy that follows.
std::uint32_t OpenFileToCopy(const char* path, FileHandle* handle, FileFacts* facts);
void CloseFileHandle(FileHandle handle);  // InvalidFileHandle is harmless

// Flags of CopyOpenedFile.
inline constexpr std::uint32_t CopyKeepTimes = 0x1;        // the source's access and write times
inline constexpr std::uint32_t CopyReplaceReadOnly = 0x2;  // a read-only target may be replaced

// Copies the first `size` bytes of the open `source` to `target` and returns ErrorSuccess or the
// Windows error of the first step that failed. The data goes to a new file in the target's
// directory, which gets the times (CopyKeepTimes) and the attribute word `attributes`
// (InvalidAttributes: a replaced target's own word, or a new file's default), and only then takes
// the target's name, replacing an existing target (the name as stored, in its letter case) in one
// step. So the target is always either as it was or the complete copy, and on failure no part of
// the copy is left. Refused before anything is written: a target that is the source itself by
// identity, however named, also through a link (ErrorSharingViolation, as Windows' own CopyFile
// answers); a directory (ErrorAccessDenied); a read-only target without CopyReplaceReadOnly
// (ErrorAccessDenied). A target that is a symbolic link is replaced, not written through. A source
// that ends before `size` bytes fails with ErrorHandleEof; one that has grown gives its first
// `size` bytes. Holes of a sparse source stay holes. Nothing is flushed to the disk (as cp).
std::uint32_t CopyOpenedFile(FileHandle source, std::uint64_t size, const char* target,
                             std::uint32_t attributes, std::uint32_t flags);

// ---- Directories and drives ----------------------------------------------------------------

// _getcwd(buffer, size): the working directory in drive form, or null when it does not fit or
// has no drive form that leads back to it (a level the code page cannot name, or one holding ':'
// or '\'); a caller that must come back exactly uses SaveWorkingDirectory instead.
char* GetWorkingDirectory(char* buffer, int size);
int ChangeDirectory(const char* path);  // _chdir: 0 or -1
int SelectDrive(int drive);             // _chdrive: 1 = A ... 26 = Z; 0 or -1
int CurrentDrive();                     // _getdrive: 1 = A ... 26 = Z
int MakeDirectory(const char* path);    // _mkdir: one level, 0 or -1
// Between Begin and End (nested), the calling thread declares that it fills the folders it makes
// with MakeDirectory, as a tree copy does, and accepts that what other threads or processes add
// to those folders meanwhile may go unseen by its lookups there, as between any lookup and the
// creation that follows it. A backend may save lookups on that word: the Linux emulation, which
// matches names without regard to case by reading the folder, knows a name this thread has not
// put into such a folder to be missing without reading it again; the lookups of Windows itself
// need no such help and take none.
void BeginFillingNewFolders();
void EndFillingNewFolders();
int RemoveEmptyDirectory(const char* path);  // _rmdir: one empty level, 0 or -1 (not
                                             // RemoveDirectory: a <windows.h> macro)

// ---- Saved working directory ---------------------------------------------------------------

// The working directory held by what it is rather than by its name, so that going back never
// depends on a name that may not survive the code page or the drive form. The posix backend keeps
// an open descriptor of the directory and every drive's current directory; a win32 backend keeps
// the wide current directory and the per-drive ones.
struct SavedDirectory;
// Null when the working directory cannot be held (it is gone, or no descriptor is left).
SavedDirectory* SaveWorkingDirectory();
// Back into the saved directory, every drive with its saved current directory; a saved directory
// serves any number of times. False (null, or the descriptor refused) leaves the working
// directory as it was before the call.
bool RestoreWorkingDirectory(const SavedDirectory* saved);
void ReleaseSavedDirectory(SavedDirectory* saved);  // null is harmless

// True when the path names the root directory of a mapped drive or "/" itself, by the file's
// identity, whatever path form names it ("T:\", a folder of Z: that is T:'s root, a POSIX path).
// A symbolic link is never a root, even one that leads to a root. False for null and for paths
// that do not resolve.
bool IsDriveRoot(const char* path);
// True when the existing directory `path` is `directory` or lies anywhere below it, by identity:
// `path` is followed through links and climbed by its real parents up to "/", so no spelling,
// letter, POSIX form or link makes a folder of the tree look like a folder outside it. False when
// either path does not name an existing directory.
bool IsSameOrBelow(const char* path, const char* directory);

unsigned GetDriveTypeA(const char* root);  // "G:" or "G:\"
// GetDiskFreeSpaceExA: bytes available to the calling user. False when the drive cannot answer.
bool GetFreeBytesAvailable(const char* root, std::uint64_t* freeBytesToCaller);

// ---- Network provider (WNetGetConnectionA, WNetAddConnection2A) ----------------------------

inline constexpr std::uint32_t ResourceTypeDisk = 1;
inline constexpr std::uint32_t ConnectUpdateProfile = 1;

struct NetResource {
  std::uint32_t scope;
  std::uint32_t type;
  std::uint32_t displayType;
  std::uint32_t usage;
  const char* localName;
  const char* remoteName;
  const char* comment;
  const char* provider;
};

// 0 (connected) or ErrorConnectionUnavail (remembered, not connected), both with the remote name
// in the buffer; ErrorMoreData when it does not fit *size (then *size is the size needed);
// ErrorNotConnected for every other device.
std::uint32_t GetConnection(const char* localName, char* remoteName, std::uint32_t* size);
// 0 when the device is connected afterwards. Never asks for anything.
std::uint32_t AddConnection(const NetResource* resource, const char* password, const char* userName,
                            std::uint32_t flags);

// What a console wants to tell its user while connects run. Nothing is printed by the platform
// itself: without an observer the events go nowhere.
//   Waiting  - the connect of localName has been running for a second and goes on
//   Finished - it has ended; cause is "" when the device is connected, else why it is not
//              (one line, never a password). Every Waiting is followed by a Finished.
enum class ConnectEvent { Waiting, Finished };
using ConnectObserver = void (*)(ConnectEvent event, const char* localName, const char* target,
                                 const char* cause);
// Installs the observer for every later AddConnection of this process; null removes it. target
// is what the connect makes reachable (the mount point on posix). The win32 provider reports no
// events: WNetAddConnection2A gives nothing to observe while it runs.
void SetConnectObserver(ConnectObserver observer);

// Starts connecting, all at once, every remembered network drive from D: to Z: that is not
// connected now; the following AddConnection for such a letter finishes the connect already
// started instead of beginning another, so drives whose servers hang share one time bound
// instead of adding up. The win32 provider starts nothing (each AddConnection connects).
void BeginConnectingRemembered();

// ---- Local memory (LocalAlloc with LMEM_MOVEABLE | LMEM_ZEROINIT, LocalLock, LocalFree) -----

using LocalHandle = void*;
LocalHandle LocalAllocZeroed(std::size_t bytes);  // null on failure
void* LocalLockBlock(LocalHandle handle);
void LocalFreeBlock(LocalHandle handle);  // allowed while locked; null is harmless
// LocalReAlloc with LMEM_MOVEABLE | LMEM_ZEROINIT: the block grown to newBytes, its first
// oldBytes kept and the rest zero, possibly at another place (lock the returned handle again).
// Null on failure, and the block is then as it was. Counts against the allocation hook
// (FailNthAllocation, support/platform/test_hooks.h).
LocalHandle LocalReAllocZeroed(LocalHandle handle, std::size_t oldBytes, std::size_t newBytes);
// LocalAlloc with LMEM_MOVEABLE alone: the block holds whatever the memory held, for a caller that
// writes every byte before anything reads it. Spares the zero fill of a large block, which on
// Linux may be one freed before. Null on failure; counts against the allocation hook.
LocalHandle LocalAllocUnfilled(std::size_t bytes);

// ---- Time, text, console, process -----------------------------------------------------------

// Plain calendar conversions that shift nothing (FileTimeToSystemTime, SystemTimeToFileTime).
bool FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime);
bool SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* fileTime);
// Local wall-clock FILETIME to UTC with the time-zone rules in force at that instant.
bool LocalFileTimeToFileTime(const FILETIME* localTime, FILETIME* utcTime);
// localtime: the local breakdown of `seconds` since 1970 (UTC) with the zone rules in force at
// that instant, tm_wday, tm_yday and tm_isdst included. False, leaving `breakdown`, when the
// instant lies outside what the platform converts.
bool LocalBreakdown(std::int64_t seconds, std::tm* breakdown);
// mktime: the instant a local breakdown stands for. tm_isdst > 0 reads the fields as daylight
// time, 0 as standard time, < 0 as the rules in force then decide. On success the breakdown is
// normalised to the local reading of the result; on failure both are left as they were.
bool LocalBreakdownToSeconds(std::tm* breakdown, std::int64_t* seconds);

void Sleep(std::uint32_t milliseconds);

// WideCharToMultiByte(CP_ACP, 0, wide, -1, out, outSize, NULL, NULL): the bytes written including
// the terminator, the code page's default character ("?") for what it cannot show; 0 on failure.
// Never writes more than outSize bytes.
int WideToAnsi(const char16_t* wide, char* out, int outSize);

// One key from the console without echo; -1 at end of input. Without a terminal: one byte.
int ReadKeyNoEcho();

// The running program's full path (GetModuleFileNameA); false when it does not fit.
bool GetProgramPath(char* buffer, std::size_t size);

// The earlier spellings, for callers written before the Windows build. Where <windows.h> was
// included first they are its macros, which turn a call into the A form above; where it comes
// later, a call after it is turned the same way. RemoveDirectory would become RemoveDirectoryA,
// which is no name here: on Windows, call RemoveEmptyDirectory.
#ifndef GetFileAttributes
inline std::uint32_t GetFileAttributes(const char* path) { return GetFileAttributesA(path); }
#endif
#ifndef SetFileAttributes
inline bool SetFileAttributes(const char* path, std::uint32_t attributes) {
  return SetFileAttributesA(path, attributes);
}
#endif
#ifndef GetDriveType
inline unsigned GetDriveType(const char* root) { return GetDriveTypeA(root); }
#endif
#ifndef RemoveDirectory
inline int RemoveDirectory(const char* path) { return RemoveEmptyDirectory(path); }
#endif

}  // namespace support::platform
