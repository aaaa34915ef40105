#include "support/foundation/file_access.h"

#include <cstdio>
#include <cstring>

#include "support/drives/reconnect.h"
#include "support/foundation/paths.h"
#include "support/platform/platform.h"

namespace support {
namespace {

constexpr std::size_t kWorkingDirectoryLimit = 259;

// Between the two attempts of the reconnection rule: a path on a drive letter gets its drive
// reconnected, and is worth a second attempt only when that connected it; the drive of any
// other letter (a local one, a connected share, one that cannot be connected) is as it was at the
// first attempt, which a second would only repeat. Other paths get no reconnection and are
// simply tried again.
bool ReconnectBeforeRetry(const char* path) {
  if (path[0] == '\0') return true;
  char head[2] = {UpperCaseLetter(path[0]), UpperCaseLetter(path[1])};
  if (head[1] != ':') return true;
  return ReconnectNetworkDrive(head[0]) == ReconnectOpened;
}

using FindFirstCall = platform::FindHandle (*)(const char*, platform::FindRecord*);

// The first entry matching the path, searched by the reconnection rule; the search is closed.
// A question about the entry's kind alone needs no more than FindFirstNamesAndKinds reads.
bool FindFirstEntry(const char* path, platform::FindRecord* record,
                    FindFirstCall findFirst = platform::FindFirst) {
  if (path == nullptr) return false;
  platform::FindHandle handle = findFirst(path, record);
  if (handle == platform::InvalidFindHandle && ReconnectBeforeRetry(path)) {
    handle = findFirst(path, record);
  }
  if (handle == platform::InvalidFindHandle) return false;
  platform::FindClose(handle);
  return true;
}

bool IsDotName(const char* name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

bool BeginsWithUpperDrive(const char* path) {
  return path[0] >= 'A' && path[0] <= 'Z' && path[1] == ':';
}

int ReadOnlyResult(platform::ReadOnlyChange change) {
  switch (change) {
    case platform::ReadOnlyChange::Changed: return ReadOnlyChanged;
    case platform::ReadOnlyChange::Unchanged: return ReadOnlyUnchanged;
    case platform::ReadOnlyChange::NotConfirmed: return ReadOnlyNotConfirmed;
    case platform::ReadOnlyChange::Missing:
    case platform::ReadOnlyChange::NotAFile: break;
  }
  return ReadOnlyNoFile;
}

// The search also finds what the attribute calls cannot name (a wildcard, a final dot read as
// "no extension"), and a path may name a directory that the search did not come to first. For
// the calls that act, there is then no such file; an unreadable word is no state to report.
int SetReadOnlyOfFirstMatch(const char* path, bool readOnly) {
  if (!FileExists(path)) return ReadOnlyNoFile;
  return ReadOnlyResult(platform::ChangeReadOnlyByCalls(path, readOnly));
}

}  // namespace

bool FileExists(const char* path) {
  platform::FindRecord record;
  if (!FindFirstEntry(path, &record, platform::FindFirstNamesAndKinds)) return false;
  return (record.attrib & platform::AttrDirectory) == 0;
}

bool DirectoryExists(const char* path) {
  platform::FindRecord record;
  if (!FindFirstEntry(path, &record, platform::FindFirstNamesAndKinds)) return false;
  return (record.attrib & platform::AttrDirectory) != 0 && !IsDotName(record.name);
}

std::uint32_t FileSize(const char* path) {
  platform::FindRecord record;
  return FindFirstEntry(path, &record) ? record.size : 0;
}

TimeValue FileWriteTime(const char* path) {
  platform::FindRecord record;
  return FindFirstEntry(path, &record) ? record.timeWrite : 0;
}

int FileWriteStamp(const char* path, DateTimeStamp* stamp) {
  StampFromTime(stamp, FileWriteTime(path));
  return 0;
}

bool GetFileInfo(const char* path, FileInfoRecord* record) {
  std::memset(record, 0, sizeof(*record));
  platform::FindRecord found;
  if (!FindFirstEntry(path, &found)) return false;
  std::snprintf(record->name, sizeof(record->name), "%s", found.name);
  record->size = found.size;
  FileTimeFromTime(&record->firstFileTime, found.timeWrite);
  record->secondFileTime = record->firstFileTime;
  return true;
}

int GetFindData(const char* path, FindData* data) {
  // The entry can vanish between the two searches; the caller then gets zeros, as for a file
  // that never existed, rather than whatever the failed search left behind.
  if (!FileExists(path) || !platform::FindFirstData(path, data))
    std::memset(data, 0, sizeof(*data));
  return 0;
}

int SetFileTimesFromFindData(const char* path, const FindData* data) {
  if (FileExists(path)) {
    platform::SetFileTimes(path, &data->ftCreationTime, &data->ftLastAccessTime,
                           &data->ftLastWriteTime);
  }
  return 0;
}

int SetReadOnly(const char* path, bool readOnly) {
  if (path == nullptr) return ReadOnlyNoFile;
  if (!NamesOneEntry(path)) return SetReadOnlyOfFirstMatch(path, readOnly);
  // The search would find the very entry the attribute calls name, so they alone decide, under
  // the reconnection rule.
  platform::ReadOnlyChange change = platform::ChangeReadOnly(path, readOnly);
  if (change == platform::ReadOnlyChange::Missing && ReconnectBeforeRetry(path)) {
    change = platform::ChangeReadOnly(path, readOnly);
  }
  return ReadOnlyResult(change);
}

bool IsFileLocked(const char* path) {
  if (!FileExists(path)) return false;
  return platform::ProbeExclusiveOpen(path) == platform::ErrorSharingViolation;
}

double FreeDiskSpace(char letter) {
  ReconnectNetworkDrive(letter);
  char device[3];
  std::snprintf(device, sizeof(device), "%c:", letter);
  std::uint64_t available = 0;
  if (!platform::GetFreeBytesAvailable(device, &available)) return 0.0;
  auto high = static_cast<std::uint32_t>(available >> 32);
  auto low = static_cast<std::uint32_t>(available & 0xFFFFFFFFu);
  return static_cast<double>(high) * 4294967296.0 + static_cast<double>(low);
}

std::FILE* OpenFileReconnecting(const char* path, const char* mode) {
  if (path == nullptr || mode == nullptr) return nullptr;
  std::FILE* stream = platform::OpenStream(path, mode);
  if (stream != nullptr) return stream;
  ReconnectBeforeRetry(path);
  return platform::OpenStream(path, mode);
}

void GetWorkingDirectory(char* buffer) {
  if (buffer == nullptr) return;
  char current[kWorkingDirectoryLimit] = {};
  if (platform::GetWorkingDirectory(current, static_cast<int>(sizeof(current))) == nullptr) {
    current[0] = '\0';
  }
  current[sizeof(current) - 1] = '\0';
  std::memcpy(buffer, current, std::strlen(current) + 1);
}

int ChangeToDirectory(const char* path) {
  if (path == nullptr) return -1;
  // Only a drive designator selects a drive: "Daten\x" is relative and stays on this drive.
  // A working directory that lies in no drive (0) could not be got back by selecting a drive
  // after a failure; the directory change below reaches the designator's drive by itself.
  int previousDrive = platform::CurrentDrive();
  bool driveSwitched = false;
  if (BeginsWithUpperDrive(path) && previousDrive != 0) {
    int drive = path[0] - 'A' + 1;
    if (drive != previousDrive) driveSwitched = platform::SelectDrive(drive) == 0;
  }
  if (platform::ChangeDirectory(path) == 0) return 0;
  // Selecting a drive returns to that drive's last directory, so going back to the previous
  // drive restores the working directory the caller had.
  if (driveSwitched) platform::SelectDrive(previousDrive);
  return -1;
}

}  // namespace support
