/*
 * Folds a search pattern once and matches many names against it, passing the matcher the same fold
 * table for the names so that both sides compare without regard to case.
 */
#include "support/walk/name_pattern.h"

#include <cstring>

#include "support/platform/platform.h"

namespace support::walk {
bool NamePattern::Set(const char* pattern) {
  // Cleared first, so a failed Set also discards the pattern held before.
  valid_ = false;
  const std::size_t length = pattern ? std::strlen(pattern) : 0;
  if (length == 0 || length >= kNamePatternCapacity) return false;
  const unsigned char* fold = platform::NameCaseFoldTable();
  char folded[kNamePatternCapacity];
  for (std::size_t i = 0; i < length; ++i) {
    folded[i] = static_cast<char>(fold[static_cast<unsigned char>(pattern[i])]);
  }
  wildcard_.Set(std::string_view(folded, length));
  valid_ = true;
  return true;
}

bool NamePattern::Matches(const char* name) const {
  if (!valid_ || !name || std::strlen(name) >= kNamePatternCapacity) return false;
  return wildcard_.Matches(name, platform::NameCaseFoldTable());
}

bool HoldsCharacterSearchRefuses(const char* text, std::size_t length) {
  for (std::size_t i = 0; i < length && text[i] != '\0'; ++i) {
    // The unsigned cast keeps bytes from 0x80 up from passing as control characters where char is
    // signed.
    if (static_cast<unsigned char>(text[i]) < 0x20 || std::strchr("<>:\"|", text[i])) return true;
  }
  return false;
}

bool MatchesNamePattern(const char* pattern, const char* name) {
  NamePattern compiled;
  return compiled.Set(pattern) && compiled.Matches(name);
}

}  // namespace support::walk
