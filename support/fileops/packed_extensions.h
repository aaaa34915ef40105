#pragma once
// The packed extension list of the collecting operations: a text of three-character groups, each
// an extension to select ("TXTDOCBAK" selects .TXT, .DOC and .BAK files). A trailing group of one
// or two characters is ignored; a text of fewer than three characters (the empty text and a null
// pointer included) selects every file. A group may hold the search wildcards '*' and '?'.
//
// A list is read whole or refused, never cut: a text of 100 characters or more (more than 33
// groups), a group holding '\', '/' or "..", or a group holding a character the platform's
// search refuses (a control character or < > : " |) is refused, so that a list can neither
// select fewer files than it names, nor point a search at another folder, nor select in memory
// a name that the search for its group would never give.
#include <cstddef>
#include <cstdint>

#include "support/walk/name_pattern.h"

namespace support {

// The working text a list must fit, terminator included.
inline constexpr std::size_t kPackedExtensionCapacity = 100;
inline constexpr std::int32_t kPackedExtensionGroupsMax = (kPackedExtensionCapacity - 1) / 3;

struct PackedExtensionList {
  std::int32_t groupCount = 0;
  // Group g as the pattern "*.g" (every name for the list that selects all files), matched as the
  // directory search matches it.
  walk::NamePattern patterns[kPackedExtensionGroupsMax];
};

// False when the list is refused; `list` then selects nothing.
bool ReadPackedExtensions(const char* text, PackedExtensionList* list);

// Whether `name` belongs to group `group` of the list.
bool MatchesGroup(const PackedExtensionList& list, std::int32_t group, const char* name);

}  // namespace support
