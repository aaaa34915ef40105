/*
 * Matches names against a folded pattern whose final dot, or final dot and stars, has a meaning of
 * its own. Set sorts the pattern once and keeps its stem; Matches then tries the whole pattern or
 * the stem on each name. Glob compares the characters and remembers just the latest star, so it
 * needs no recursion.
 */
#include "support/platform/wildcard.h"

#include <cstring>

namespace support::platform {
namespace {

bool IsDotName(const char* name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

char Folded(char c, const unsigned char* fold) {
  return fold ? static_cast<char>(fold[static_cast<unsigned char>(c)]) : c;
}

// '*' any run, '?' exactly one character; the name is folded on the fly, the pattern already is.
bool Glob(const char* pattern, const char* name, const unsigned char* fold) {
  const char* starPattern = nullptr;
  const char* starName = nullptr;
  while (*name) {
    if (*pattern == '*') {
      starPattern = ++pattern;
      starName = name;
    } else if (*pattern == '?' || *pattern == Folded(*name, fold)) {
      ++pattern;
      ++name;
    } else if (starPattern) {
      // The latest star takes one more character and the rest starts over: "*AB" on "AAB" fails at
      // the second A, then matches from there.
      pattern = starPattern;
      name = ++starName;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == 0;
}

}  // namespace

void WildcardPattern::Set(std::string_view foldedPattern) {
  folded_.assign(foldedPattern);
  wantsNoExtension_ = folded_.size() > 1 && folded_.back() == '.' && folded_ != "..";
  alsoNoExtension_ = false;
  std::size_t stemLength = folded_.size();
  if (wantsNoExtension_) {
    while (stemLength > 0 && folded_[stemLength - 1] == '.') --stemLength;
  } else {
    const std::size_t lastDot = folded_.find_last_of('.');
    if (lastDot != std::string::npos &&
        folded_.find_first_not_of('*', lastDot + 1) == std::string::npos) {
      alsoNoExtension_ = true;
      stemLength = lastDot;
    }
  }
  stem_.assign(folded_, 0, stemLength);
}

bool WildcardPattern::Matches(const char* name, const unsigned char* fold) const {
  const bool isDotName = IsDotName(name);
  const bool hasDot = std::strchr(name, '.') != nullptr;
  if (wantsNoExtension_) {
    // These names contain dots, so the test below would refuse them.
    if (isDotName) return folded_ == "*.";
    return !hasDot && Glob(stem_.c_str(), name, fold);
  }
  if (Glob(folded_.c_str(), name, fold)) return true;
  // "*.*" fails on "README" for want of a dot, but its stem "*" takes it.
  return alsoNoExtension_ && !isDotName && !hasDot && Glob(stem_.c_str(), name, fold);
}

}  // namespace support::platform
