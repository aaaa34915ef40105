#include "support/trees/tree_specification.h"

#include <cstring>
#include <string>

#include "support/foundation/file_access.h"

namespace support::trees {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::uint32_t AttributesOf(const char* path) {
  if (std::strlen(path) >= platform::MaxPath) return platform::InvalidAttributes;
  return platform::GetFileAttributes(path);
}

// A final "." or ".*" asks for every file, however many points come before it ("*.", "x.*",
// "*.txt.", "a.b.", "*.txt.*"): a mask is never read so that it selects nothing by its ending.
bool EndsInPointOrPointStar(const char* mask, std::size_t length) {
  while (length > 0 && mask[length - 1] == '*') --length;
  return length > 0 && mask[length - 1] == '.';
}

}  // namespace

bool MaskSelection::Set(const char* mask) {
  everyFile_ = false;
  const std::size_t length = std::strlen(mask);
  const char* point = std::strchr(mask, '.');
  const char* extension = point ? point + 1 : nullptr;
  // The part after the first point must fit "*.part" as a name pattern, whatever it ends with.
  if (extension && 2 + std::strlen(extension) >= walk::kNamePatternCapacity) return false;
  everyFile_ = length == 0 || std::strcmp(mask, "*") == 0 || EndsInPointOrPointStar(mask, length);
  if (everyFile_) return true;
  const std::string pattern = extension ? std::string("*.") + extension : std::string(mask);
  // A pattern the search refuses could only be searched for in vain: refused, as the extension
  // lists holding such a character are.
  if (walk::HoldsCharacterSearchRefuses(pattern.data(), pattern.size())) return false;
  return pattern_.Set(pattern.c_str());
}

bool MaskSelection::Selects(const platform::FindRecord& record) const {
  return everyFile_ || pattern_.Matches(record.name);
}

bool IsExistingFolder(const char* path) {
  if (DirectoryExists(path)) return true;
  const std::uint32_t attributes = AttributesOf(path);
  return attributes != platform::InvalidAttributes && (attributes & platform::AttrDirectory) != 0;
}

bool IsLinkPath(const char* path) {
  const std::uint32_t attributes = AttributesOf(path);
  return attributes != platform::InvalidAttributes &&
         (attributes & platform::AttrReparsePoint) != 0;
}

bool ReadTreeSpecification(const char* text, TreeSpecification* out) {
  if (text == nullptr || std::strlen(text) > kTreeDirectoryLimit) return false;
  if (text[0] != '\0' && IsExistingFolder(text)) {
    return FolderToWalk(text, out->directory) && out->selection.Set("*");
  }
  const char* separator = nullptr;
  for (const char* at = text; *at != '\0'; ++at) {
    if (IsSeparator(*at)) separator = at;
  }
  const char* mask = separator ? separator + 1 : text;
  // A last component without a point or wildcard names a directory, present or not.
  if (std::strpbrk(mask, ".*?") == nullptr) {
    return FolderToWalk(text, out->directory) && out->selection.Set("*");
  }
  const std::string directory = separator ? std::string(text, separator) : std::string();
  // "X:\*.*" and "\*.*" cut at their separator would leave "X:" and "": both stand for the root
  // they were written with.
  const bool inRoot = separator == text || (separator == text + 2 && text[1] == ':');
  const std::string walked = inRoot ? std::string(text, separator + 1) : directory;
  return FolderToWalk(walked.c_str(), out->directory) && out->selection.Set(mask);
}

}  // namespace support::trees
