#include "support/fileops/packed_extensions.h"

#include <cstring>

namespace support {
namespace {

constexpr std::size_t kGroupWidth = 3;

// A group that could make the pattern "folder\*.group" name something outside the folder.
bool LeavesTheFolder(const char* group) {
  return std::memchr(group, '\\', kGroupWidth) || std::memchr(group, '/', kGroupWidth) ||
         (group[0] == '.' && group[1] == '.') || (group[1] == '.' && group[2] == '.');
}

// A group no search could use: the search for "folder\*.group" would find nothing, while the
// selection in memory would still take names holding the character.
bool UnusableGroup(const char* group) {
  return LeavesTheFolder(group) || walk::HoldsCharacterSearchRefuses(group, kGroupWidth);
}

}  // namespace

bool ReadPackedExtensions(const char* text, PackedExtensionList* list) {
  list->groupCount = 0;
  if (!text) text = "";
  const std::size_t length = strnlen(text, kPackedExtensionCapacity);
  if (length >= kPackedExtensionCapacity) return false;
  if (length < kGroupWidth) {
    list->patterns[0].Set("*.*");
    list->groupCount = 1;
    return true;
  }
  const std::int32_t groups = static_cast<std::int32_t>(length / kGroupWidth);
  for (std::int32_t g = 0; g < groups; ++g) {
    const char* group = text + g * kGroupWidth;
    if (UnusableGroup(group)) {
      list->groupCount = 0;
      return false;
    }
    char pattern[2 + kGroupWidth + 1] = {'*', '.', group[0], group[1], group[2], '\0'};
    list->patterns[g].Set(pattern);
  }
  list->groupCount = groups;
  return true;
}

bool MatchesGroup(const PackedExtensionList& list, std::int32_t group, const char* name) {
  return group >= 0 && group < list.groupCount && list.patterns[group].Matches(name);
}

}  // namespace support
