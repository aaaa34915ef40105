/*
 * Reads a folder from the platform once, then picks files out of the records in memory. ReadFolder
 * fills a record vector, and SelectFiles narrows such an array by attributes, extension pattern
 * and usable name. The selection holds addresses into that array, so the records must stay in
 * place while it is used. Both steps apply the same length limit, so an extension pattern too long
 * to search selects nothing in memory either.
 */
#include "support/walk/folder_read.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "support/drives/reconnect.h"
#include "support/foundation/paths.h"
#include "support/walk/entry_filters.h"
#include "support/walk/name_pattern.h"
#include "support/walk/skip_counts.h"
#include "support/walk/tree_walk.h"

namespace support::walk {
namespace {

using platform::FindRecord;

// Appends without clearing, so the caller decides what the vector holds beforehand. A FindNext
// result of 0 means another entry was filled in.
void SearchPlatform(const char* pattern, FolderRecords* records) {
  FindRecord record;
  const platform::FindHandle handle = platform::FindFirst(pattern, &record);
  if (handle == platform::InvalidFindHandle) return;
  do {
    records->push_back(record);
  } while (platform::FindNext(handle, &record) == 0);
  platform::FindClose(handle);
}

}  // namespace

bool FormPattern(const char* directory, const char* extension, char* out, std::size_t capacity) {
  const int written = directory[0] ? std::snprintf(out, capacity, "%s\\*.%s", directory, extension)
                                   : std::snprintf(out, capacity, "*.%s", extension);
  // snprintf returns the length the whole text needs, so a result equal to capacity already means
  // the text was cut short to fit the terminator.
  return written >= 0 && static_cast<std::size_t>(written) < capacity;
}

bool PatternWithinLimit(const char* directory, const char* extension) {
  const std::size_t separator = directory[0] ? 1 : 0;
  // The 2 counts the "*." characters: "C:\a" with extension "*" gives 4 + 1 + 2 + 1 = 8, the
  // length of "C:\a\*.*".
  return std::strlen(directory) + separator + 2 + std::strlen(extension) < platform::MaxPath;
}

bool ReadFolder(const char* directory, FolderRecords* records) {
  records->clear();
  if (!PatternWithinLimit(directory, "*")) return false;
  char pattern[platform::MaxPath];  // the pattern stays below MaxPath (PatternWithinLimit)
  if (!FormPattern(directory, "*", pattern, sizeof(pattern))) return false;
  SearchPlatform(pattern, records);
  if (!records->empty()) return true;
  const char letter = PathDriveLetter(pattern);
  if (letter == '\0') return false;
  ReconnectNetworkDrive(letter);
  // The vector is still empty here, so the second search cannot duplicate entries.
  SearchPlatform(pattern, records);
  return !records->empty();
}

bool PassesFileTest(const FindRecord& record, std::uint32_t filterFlags) {
  if (record.attrib & platform::AttrDirectory) return false;
  if ((filterFlags & SkipHidden) && (record.attrib & platform::AttrHidden)) return false;
  if ((filterFlags & SkipSystem) && (record.attrib & platform::AttrSystem)) return false;
  if ((filterFlags & SkipEmpty) && record.size == 0) return false;
  if ((filterFlags & SkipDotNames) && record.name[0] == '.') return false;
  return true;
}

bool PassesFolderTest(const FindRecord& record, std::uint32_t filterFlags) {
  if (!(record.attrib & platform::AttrDirectory) || IsDotName(record.name)) return false;
  if ((filterFlags & SkipHidden) && (record.attrib & platform::AttrHidden)) return false;
  if ((filterFlags & SkipSystem) && (record.attrib & platform::AttrSystem)) return false;
  return true;
}

platform::FolderDetail DetailForFilters(std::uint32_t filterFlags) {
  return (filterFlags & (SkipHidden | SkipSystem)) != 0 ? platform::FolderDetail::Full
                                                        : platform::FolderDetail::WithoutStoredBits;
}

bool SetExtensionPattern(const char* extension, walk::NamePattern* pattern) {
  const std::string component = std::string("*.") + extension;
  if (walk::HoldsCharacterSearchRefuses(component.data(), component.size())) {
    // Drops a pattern set earlier, so a reused object matches nothing after a refusal.
    pattern->Set(nullptr);
    return false;
  }
  return pattern->Set(component.c_str());
}

void SelectFiles(const FindRecord* folder, std::size_t folderCount, const char* directory,
                 const char* extension, std::uint32_t filterFlags, SelectedRecords* selected) {
  selected->clear();
  if (!PatternWithinLimit(directory, extension)) return;
  walk::NamePattern pattern;
  if (!SetExtensionPattern(extension, &pattern)) return;
  for (std::size_t i = 0; i < folderCount; ++i) {
    const FindRecord& record = folder[i];
    // TakesName comes last because it counts each name it rejects; placed earlier, it would also
    // count entries the other tests leave out.
    if (PassesFileTest(record, filterFlags) && pattern.Matches(record.name) && TakesName(record)) {
      selected->push_back(&record);
    }
  }
}

}  // namespace support::walk
