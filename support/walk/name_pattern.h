#pragma once
// Matching a name against a search pattern in memory with the matcher of the platform's directory
// search (support/platform/wildcard.h), as it matches the last component of a pattern that holds
// a wildcard: without regard to case (the code page's
// capital letters), '*' any run of characters, '?' exactly one, a final "." asking for names
// without an extension ("*." every such name), and a final ".*" also taking names without any
// extension (so "*.*" is every name). A folder read once with "folder\*" and split in memory by
// such patterns gives the same entries, in the same order, as one search per pattern. For a
// pattern without '*' and '?' the two differ where names differ only in case (possible on Linux):
// the search answers with one stored spelling only, the exact one first, while the matcher takes
// every spelling; every pattern the library forms holds a wildcard.
//
// Internal to the library.
#include <cstddef>

#include "support/platform/wildcard.h"

namespace support::walk {

// Patterns (and names) longer than this never match.
inline constexpr std::size_t kNamePatternCapacity = 300;

// A pattern folded once, to be matched against many names.
class NamePattern {
 public:
  // False (and a pattern that matches nothing) when the pattern is empty or too long.
  bool Set(const char* pattern);
  bool Matches(const char* name) const;

 private:
  platform::WildcardPattern wildcard_;  // the platform search's own matcher
  bool valid_ = false;
};

// One-off form of NamePattern.
bool MatchesNamePattern(const char* pattern, const char* name);

// The text holds a character that the platform's search refuses in a pattern (a control
// character or one of < > : " |): such a search finds nothing. Lists and masks holding one are
// refused by every operation alike, so that what selects files in memory never takes a name the
// search would not give.
bool HoldsCharacterSearchRefuses(const char* text, std::size_t length);

}  // namespace support::walk
