#pragma once
// What the sorted and the growing tables share: reading a folder once and splitting its files
// by the groups of a packed extension list, and the 32-bit byte counter.
//
// Internal to the library.
#include <cstdint>

#include "support/fileops/packed_extensions.h"
#include "support/platform/platform.h"
#include "support/walk/tree_walk.h"

namespace support::tables {

// Calls visit(entry) for every file (no directory) of the folder that a group of the list
// selects: group by group, each in the folder's order, so a file selected by two groups comes
// twice. visit returns false to end the whole pass.
template <typename Visit>
void ForEachMatchingFile(const walk::WalkFolder& folder, const PackedExtensionList& list,
                         Visit&& visit) {
  for (std::int32_t group = 0; group < list.groupCount; ++group) {
    for (std::int32_t i = 0; i < folder.count; ++i) {
      const platform::FindRecord& entry = folder.entries[i];
      if ((entry.attrib & platform::AttrDirectory) != 0) continue;
      if (list.patterns[group].Matches(entry.name) && !visit(entry)) return;
    }
  }
}

// Whether the folder holds a file the list selects.
bool HoldsMatchingFile(const walk::WalkFolder& folder, const PackedExtensionList& list);

// How a walk over the tables' directory argument ended.
enum class RootOutcome { Read, Missing, Refused };

// Walks `directory` with the visitor; with `wholeTree` false only the directory itself is read.
// Missing: the directory could not be read (after one reconnection of its drive); Refused: its
// path does not fit. Folders below the root that are not entered reach visitor.FolderSkipped.
RootOutcome WalkDirectory(const char* directory, walk::TreeVisitor& visitor, bool wholeTree);

// CollectedBytes grows by size, wrapping as the 32-bit value it is.
void AddToCollectedBytes(std::uint32_t size);

// The text into out (capacity bytes) whole; false (and nothing written) when it does not fit.
bool CopyText(char* out, std::size_t capacity, const char* text);

// "directory\name" into out (capacity bytes), without doubling a separator the directory ends
// with; false (and nothing written) when it does not fit.
bool JoinPath(const char* directory, const char* name, char* out, std::size_t capacity);

}  // namespace support::tables
