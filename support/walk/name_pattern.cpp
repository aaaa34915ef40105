#include "support/walk/name_pattern.h"

#include <cstring>

#include "support/platform/platform.h"

namespace support::walk {
namespace {

bool IsDotName(const char* name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// '*' any run, '?' exactly one character; the name is folded on the fly, the pattern already is.
bool Glob(const char* pattern, const char* name, const unsigned char* fold) {
  const char* starPattern = nullptr;
  const char* starName = nullptr;
  while (*name) {
    const char folded = static_cast<char>(fold[static_cast<unsigned char>(*name)]);
    if (*pattern == '*') {
      starPattern = ++pattern;
      starName = name;
    } else if (*pattern == '?' || *pattern == folded) {
      ++pattern;
      ++name;
    } else if (starPattern) {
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

bool NamePattern::Set(const char* pattern) {
  valid_ = false;
  length_ = pattern ? std::strlen(pattern) : 0;
  if (length_ == 0 || length_ >= kNamePatternCapacity) return false;
  const unsigned char* fold = platform::NameCaseFoldTable();
  for (std::size_t i = 0; i <= length_; ++i) {
    folded_[i] = static_cast<char>(fold[static_cast<unsigned char>(pattern[i])]);
  }
  wantsNoExtension_ = length_ > 1 && folded_[length_ - 1] == '.' && std::strcmp(folded_, "..") != 0;
  alsoNoExtension_ = false;
  std::size_t stemLength = length_;
  if (wantsNoExtension_) {
    while (stemLength > 0 && folded_[stemLength - 1] == '.') --stemLength;
  } else {
    const char* lastDot = std::strrchr(folded_, '.');
    if (lastDot && std::strspn(lastDot + 1, "*") == std::strlen(lastDot + 1)) {
      alsoNoExtension_ = true;
      stemLength = static_cast<std::size_t>(lastDot - folded_);
    }
  }
  std::memcpy(stem_, folded_, stemLength);
  stem_[stemLength] = '\0';
  valid_ = true;
  return true;
}

bool NamePattern::Matches(const char* name) const {
  if (!valid_ || !name || std::strlen(name) >= kNamePatternCapacity) return false;
  const unsigned char* fold = platform::NameCaseFoldTable();
  const bool isDotName = IsDotName(name);
  const bool hasDot = std::strchr(name, '.') != nullptr;
  if (wantsNoExtension_) {
    if (isDotName) return std::strcmp(folded_, "*.") == 0;
    return !hasDot && Glob(stem_, name, fold);
  }
  if (Glob(folded_, name, fold)) return true;
  return alsoNoExtension_ && !isDotName && !hasDot && Glob(stem_, name, fold);
}

bool HoldsCharacterSearchRefuses(const char* text, std::size_t length) {
  for (std::size_t i = 0; i < length && text[i] != '\0'; ++i) {
    if (static_cast<unsigned char>(text[i]) < 0x20 || std::strchr("<>:\"|", text[i])) return true;
  }
  return false;
}

bool MatchesNamePattern(const char* pattern, const char* name) {
  NamePattern compiled;
  return compiled.Set(pattern) && compiled.Matches(name);
}

}  // namespace support::walk
