// Directory search: the run-time library's find-first / find-next / find-close records, filled
// from FindFirstFileA and FindNextFileA, and the full find record of FindFirstData.
#include <windows.h>

#include <cstdint>
#include <cstring>

#include "support/platform/file_time.h"
#include "support/platform/platform.h"

namespace support::platform {
namespace {

// 100-nanosecond ticks from 1 January 1601 to 1 January 1970.
constexpr std::uint64_t kTicksTo1970 = kSecondsFrom1601To1970 * kFileTimeTicksPerSecond;

// A time outside the signed 32-bit seconds, or the zero FILETIME of a time the file system does
// not keep, reads as "no such time" (-1), as the run-time library reports it.
TimeValue ToTimeValue(const ::FILETIME& time) {
  const std::uint64_t ticks = TicksOf(time);
  if (ticks < kTicksTo1970) return -1;
  const std::uint64_t seconds = (ticks - kTicksTo1970) / kFileTimeTicksPerSecond;
  return seconds > 0x7FFFFFFFu ? -1 : static_cast<TimeValue>(seconds);
}

// The run-time library's record: 0 for a file without attributes (FILE_ATTRIBUTE_NORMAL is not
// reported), sizes of 4 GiB and more held at the largest 32-bit value instead of wrapping.
void FillRecord(const WIN32_FIND_DATAA& found, FindRecord* record) {
  record->attrib = found.dwFileAttributes == FILE_ATTRIBUTE_NORMAL ? 0 : found.dwFileAttributes;
  record->timeCreate = ToTimeValue(found.ftCreationTime);
  record->timeAccess = ToTimeValue(found.ftLastAccessTime);
  record->timeWrite = ToTimeValue(found.ftLastWriteTime);
  record->size = found.nFileSizeHigh != 0 ? 0xFFFFFFFFu : found.nFileSizeLow;
  std::memcpy(record->name, found.cFileName, sizeof(record->name));
  record->name[sizeof(record->name) - 1] = '\0';
}

bool IsUsablePattern(const char* pattern) { return pattern != nullptr && pattern[0] != '\0'; }

}  // namespace

FindHandle FindFirst(const char* pattern, FindRecord* record) {
  if (!record || !IsUsablePattern(pattern)) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return InvalidFindHandle;
  }
  WIN32_FIND_DATAA found;
  const HANDLE search = ::FindFirstFileA(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) return InvalidFindHandle;
  FillRecord(found, record);
  return reinterpret_cast<FindHandle>(search);
}

// Windows hands every fact of an entry over with its name: there is nothing to leave out.
FindHandle FindFirstNamesAndKinds(const char* pattern, FindRecord* record) {
  return FindFirst(pattern, record);
}

int FindNext(FindHandle handle, FindRecord* record) {
  if (!record || handle == InvalidFindHandle) return -1;
  WIN32_FIND_DATAA found;
  if (!::FindNextFileA(reinterpret_cast<HANDLE>(handle), &found)) return -1;
  FillRecord(found, record);
  return 0;
}

void FindClose(FindHandle handle) {
  if (handle != InvalidFindHandle) ::FindClose(reinterpret_cast<HANDLE>(handle));
}

bool FindFirstData(const char* path, FindData* data) {
  if (!data || !IsUsablePattern(path)) return false;
  static_assert(sizeof(FindData) == sizeof(WIN32_FIND_DATAA));
  WIN32_FIND_DATAA found;
  const HANDLE search = ::FindFirstFileA(path, &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  ::FindClose(search);
  data->dwFileAttributes = found.dwFileAttributes;
  data->ftCreationTime = found.ftCreationTime;
  data->ftLastAccessTime = found.ftLastAccessTime;
  data->ftLastWriteTime = found.ftLastWriteTime;
  data->nFileSizeHigh = found.nFileSizeHigh;
  data->nFileSizeLow = found.nFileSizeLow;
  data->dwReserved0 = found.dwReserved0;
  data->dwReserved1 = found.dwReserved1;
  std::memcpy(data->cFileName, found.cFileName, sizeof(data->cFileName));
  std::memcpy(data->cAlternateFileName, found.cAlternateFileName, sizeof(data->cAlternateFileName));
  return true;
}

}  // namespace support::platform
