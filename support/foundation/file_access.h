#pragma once
// Questions and actions on single files, directories and drives: existence, size, last-write
// time, find data, times and the read-only attribute, whether another process holds a file open,
// free space, opening a stream, and the working directory.
//
// The reconnection rule: FileExists, DirectoryExists, FileSize, FileWriteTime, GetFileInfo and
// OpenFileReconnecting try their search or open once; when it fails and the path's second
// character is ":", they reconnect the path's (upper-cased) drive letter with
// ReconnectNetworkDrive and try exactly once more (the searches only when that connected the
// drive: on a drive that was already there, or could not be connected, a second search would
// find what the first did). Paths without a drive letter (UNC, relative) are simply tried twice.
// So a file on a remembered network drive that is not connected at the moment is found at the
// first call.
//
// Where a path may hold wildcards, only the first matching entry counts.
#include <cstdint>
#include <cstdio>

#include "support/datetime/stamp.h"
#include "support/platform/types.h"

namespace support {

// Filled by GetFileInfo; the layout is part of the interface.
struct FileInfoRecord {
  char name[300];           // the entry's name, cut to 299 characters
  std::uint32_t size;       // its size in bytes
  FILETIME firstFileTime;   // its last-write time, by FileTimeFromTime
  FILETIME secondFileTime;  // the same value again
};
static_assert(sizeof(FileInfoRecord) == 320);

// Results of SetReadOnly.
enum SetReadOnlyResult : int {
  ReadOnlyChanged = 0,       // changed, and a new reading confirms it
  ReadOnlyUnchanged = 1,     // the file already had the requested state; nothing was done
  ReadOnlyNotConfirmed = 2,  // written, but a new reading does not show it
  ReadOnlyNoFile = 3,        // the path is no existing file
};

// The first match exists and is no directory.
bool FileExists(const char* path);
// The first match is a directory other than "." and "..". A drive root and a path that ends in a
// backslash have no entry of their own and count as not existing.
bool DirectoryExists(const char* path);
// The size of the first match (32 bits), 0 when nothing matches.
std::uint32_t FileSize(const char* path);
// The last-write time value of the first match, 0 when nothing matches.
TimeValue FileWriteTime(const char* path);
// StampFromTime of FileWriteTime: a missing file gives 1 January 1970 at the local offset from
// UTC, not the zero stamp. Always 0.
int FileWriteStamp(const char* path, DateTimeStamp* stamp);
// Clears the record, then fills it from the first match. False (record zero) when none matched.
bool GetFileInfo(const char* path, FileInfoRecord* record);
// The platform's find data of the first match when FileExists is true, else all zeros (also
// when that match has vanished in between). Always 0.
int GetFindData(const char* path, FindData* data);
// Gives an existing file the creation, last-access and last-write times of the find data. A file
// that cannot be opened for writing (read-only, in use) keeps its times silently. Always 0.
int SetFileTimesFromFindData(const char* path, const FindData* data);
// Sets (readOnly true) or clears the read-only attribute; the other bits stay. SetReadOnlyResult.
int SetReadOnly(const char* path, bool readOnly);
// True only while another process holds the existing file open (a sharing violation); false for
// a missing file or any other reason the exclusive open fails. Tells the state of this moment.
bool IsFileLocked(const char* path);
// Free bytes on drive `letter` available to the calling user. Reconnects the letter first.
// 0.0 when the platform cannot answer (no such drive, drive not ready).
double FreeDiskSpace(char letter);
// The standard stream open (mode passed through) under the reconnection rule; null when the
// second attempt fails too.
std::FILE* OpenFileReconnecting(const char* path, const char* mode);
// The working directory into the caller's buffer of at least 259 characters; the empty text when
// it is longer than 258 characters or has no drive form that leads back to it.
void GetWorkingDirectory(char* buffer);
// Changes the working directory; a path that begins with an upper-case drive letter and ":"
// first selects that drive. 0 on success; -1 on failure, with the working directory (and
// drive) as it was.
int ChangeToDirectory(const char* path);

}  // namespace support
