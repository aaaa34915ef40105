#pragma once
// The one wildcard matcher of the library: how the directory search matches the last component
// of a pattern against a name, written once for both backends and for the listing's in-memory
// matcher (support/walk/name_pattern.h), so that what selects names in memory is exactly what
// the search selects. '*' stands for any run of characters and '?' for exactly one; a final "."
// asks for names without an extension ("*." takes every such name, and "." and ".."), a final
// ".*" also takes names that have no extension at all, so "*.*" is every name. Letter case counts
// as the caller folds: the pattern comes folded to capitals (NameCaseFoldTable), and the name is
// folded through the same table while it is matched.
#include <string>
#include <string_view>

namespace support::platform {

class WildcardPattern {
 public:
  WildcardPattern() = default;
  explicit WildcardPattern(std::string_view foldedPattern) { Set(foldedPattern); }

  void Set(std::string_view foldedPattern);
  // `fold` maps each byte of the name to its capital; null when the name is folded already.
  bool Matches(const char* name, const unsigned char* fold = nullptr) const;

 private:
  std::string folded_;
  std::string stem_;               // the pattern before its final dots, or before ".*"
  bool wantsNoExtension_ = false;  // ends with "." (and is not "..")
  bool alsoNoExtension_ = false;   // ends with "." followed by '*' only
};

}  // namespace support::platform
