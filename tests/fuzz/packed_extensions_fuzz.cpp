// The packed extension list and the in-memory name matching on arbitrary bytes: a list is read
// whole or refused (never cut), an accepted list has exactly the groups its length gives and none
// that could name another folder or holds a character the platform's search refuses, matching
// any name against any group stays inside its buffers and agrees with the group's own reading
// ('*' and '?' aside, a group selects names that end in "." and the group), and on a real folder
// (fixed odd names, and the input's name) each group selects exactly the files the platform's
// search for "folder\*.group" gives, as the counts and tables must.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/fileops/packed_extensions.h"
#include "support/walk/name_pattern.h"
#include "tests/testing/search_oracle.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool GroupLeavesTheFolder(const std::string& group) {
  return group.find_first_of("\\/") != std::string::npos || group.find("..") != std::string::npos;
}

bool GroupTheSearchRefuses(const std::string& group) {
  for (const char c : group) {
    if (static_cast<unsigned char>(c) < 0x20 || std::strchr("<>:\"|", c)) return true;
  }
  return false;
}

// What an accepted or refused list must look like, from its text alone.
void CheckReading(const std::string& text, bool accepted,
                  const support::PackedExtensionList& list) {
  if (text.size() >= support::kPackedExtensionCapacity) {
    Check(!accepted);
    return;
  }
  if (text.size() < 3) {
    Check(accepted && list.groupCount == 1);
    return;
  }
  bool anyBad = false;
  for (std::size_t g = 0; g + 3 <= text.size(); g += 3)
    anyBad |= GroupLeavesTheFolder(text.substr(g, 3)) || GroupTheSearchRefuses(text.substr(g, 3));
  Check(accepted == !anyBad);
  Check(list.groupCount == (accepted ? static_cast<std::int32_t>(text.size() / 3) : 0));
}

// A group without wildcards and dots selects exactly the names "<anything>.<group>", without
// regard to ASCII case.
void CheckPlainGroup(const std::string& text, const support::PackedExtensionList& list,
                     const std::string& stem) {
  for (std::int32_t g = 0; g < list.groupCount && text.size() >= 3; ++g) {
    const std::string group = text.substr(static_cast<std::size_t>(g) * 3, 3);
    if (group.find_first_of("*?.") != std::string::npos) continue;
    if (group.find('\0') != std::string::npos) continue;
    if (stem.find_first_of("*?") != std::string::npos || stem.find('\0') != std::string::npos)
      continue;
    const std::string name = stem + "." + group;
    if (name.size() >= support::walk::kNamePatternCapacity) continue;
    Check(support::MatchesGroup(list, g, name.c_str()));
    Check(!support::MatchesGroup(list, g, (name + "x").c_str()));
  }
}

// Each group against the platform's search of a real folder.
void CheckAgainstSearch(const std::string& text, const support::PackedExtensionList& list,
                        const std::string& name) {
  static fuzz_oracle::SearchedFolder folder;
  folder.AddExtra(name);
  const std::vector<support::platform::FindRecord> entries = folder.Entries();
  for (std::int32_t g = 0; g < list.groupCount; ++g) {
    const std::string component = text.size() < 3
                                      ? std::string("*.*")
                                      : "*." + text.substr(static_cast<std::size_t>(g) * 3, 3);
    fuzz_oracle::NameSet inMemory;
    for (const support::platform::FindRecord& entry : entries) {
      if ((entry.attrib & support::platform::AttrDirectory) == 0 &&
          support::MatchesGroup(list, g, entry.name)) {
        inMemory.emplace_back(entry.name);
      }
    }
    std::sort(inMemory.begin(), inMemory.end());
    Check(inMemory == folder.Search(component));
  }
  folder.RemoveExtras();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string text = input.ConsumeRandomLengthString(200);
  const std::string name = input.ConsumeRandomLengthString(400);
  const std::string pattern = input.ConsumeRemainingBytesAsString();

  // The text as a C string ends at its first null character.
  const std::string list_text = text.substr(0, std::strlen(text.c_str()));
  static support::PackedExtensionList list;
  const bool accepted = support::ReadPackedExtensions(list_text.c_str(), &list);
  const std::string stem = name.substr(0, std::strlen(name.c_str()));
  if (accepted) CheckAgainstSearch(list_text, list, stem);
  CheckReading(list_text, accepted, list);
  for (std::int32_t g = -1; g <= list.groupCount; ++g) {
    support::MatchesGroup(list, g, name.c_str());
  }
  CheckPlainGroup(list_text, list, stem);

  support::walk::NamePattern compiled;
  if (compiled.Set(pattern.c_str())) compiled.Matches(name.c_str());
  support::walk::MatchesNamePattern(name.c_str(), pattern.c_str());
  return 0;
}
