#pragma once
// Reading one folder once and splitting it in memory: the listing's scans, searches and walks ask
// the platform for "folder\*.*" a single time and pick files per extension and subfolders
// from that one result, with the same wildcard rules the platform's search applies.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/platform/folder_handle.h"
#include "support/platform/platform.h"
#include "support/walk/name_pattern.h"

namespace support::walk {

using FolderRecords = std::vector<platform::FindRecord>;
// Records picked out of a folder, by address.
using SelectedRecords = std::vector<const platform::FindRecord*>;

// "directory\*.extension", or "*.extension" for the empty directory. False when it does not fit
// `capacity` characters with the terminator.
bool FormPattern(const char* directory, const char* extension, char* out, std::size_t capacity);

// True when the platform's search accepts the pattern of `extension` in `directory`: its length
// stays below the platform's path limit.
bool PatternWithinLimit(const char* directory, const char* extension);

// Every entry of the folder in the search's order ("." and ".." included where the platform
// reports them). A folder whose path has a drive letter and that yields nothing is read once more
// after the drive was reconnected. False when nothing could be read.
bool ReadFolder(const char* directory, FolderRecords* records);

// The file test of the scans: no folder, and not left out by the filters.
bool PassesFileTest(const platform::FindRecord& record, std::uint32_t filterFlags);
// The subfolder test: a folder other than "." and "..", not left out by the filters.
bool PassesFolderTest(const platform::FindRecord& record, std::uint32_t filterFlags);
// How much of each entry a folder read needs for these tests and for what a listing records of an
// entry (its name, size and time): the stored attribute bits only where hidden or system
// entries are left out.
platform::FolderDetail DetailForFilters(std::uint32_t filterFlags);
// A link: walks list it but never descend through it.
inline bool IsLink(const platform::FindRecord& record) {
  return (record.attrib & platform::AttrReparsePoint) != 0;
}

// The pattern "*.extension" as the search reads it: false (a pattern that selects nothing) where
// the search would refuse it for a character no name can hold, or it is too long to match. Every
// selection by extension, in a scan, a purge, a copy or a walk, is made with it.
bool SetExtensionPattern(const char* extension, walk::NamePattern* pattern);

// The files of the folder whose names match "*.extension", passing the file test, in the
// search's order: the same files a search over "directory\*.extension" yields, or none where that
// search would be refused (a pattern reaching the platform's path limit or holding a character
// no name can hold). A name that cannot be joined into a path ("..\x.txt") is never selected; it
// is counted (TreeWalkSkippedNames) each time it would have been.
void SelectFiles(const platform::FindRecord* folder, std::size_t folderCount, const char* directory,
                 const char* extension, std::uint32_t filterFlags, SelectedRecords* selected);

}  // namespace support::walk
