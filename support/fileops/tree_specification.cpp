/*
 * Turns a text such as X:\a\*.txt into a directory to walk and a selection of the files in it.
 * ReadTreeSpecification first asks whether the whole text is an existing directory, and only
 * otherwise considers its last component as a mask. MaskSelection reduces the mask to a name
 * pattern or an every-file flag, which Selects applies to a found record.
 */
#include "support/fileops/tree_specification.h"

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

}  // namespace

bool MaskSelection::Set(const char* mask) {
  // Only what follows the first point counts: report.txt becomes *.txt, a.b.c becomes *.b.c, and
  // data.* takes every file. A mask without a point, such as ab*, is used as it stands.
  const char* point = std::strchr(mask, '.');
  const char* extension = point ? point + 1 : nullptr;
  everyFile_ = mask[0] == '\0' || std::strcmp(mask, "*") == 0 ||
               (extension && (extension[0] == '\0' || std::strcmp(extension, "*") == 0));
  if (everyFile_) return true;
  if (!extension) return pattern_.Set(mask);
  const std::string byExtension = std::string("*.") + extension;
  return pattern_.Set(byExtension.c_str());
}

bool MaskSelection::Selects(const platform::FindRecord& record) const {
  return everyFile_ || pattern_.Matches(record.name);
}

bool IsExistingDirectory(const char* path) {
  if (DirectoryExists(path)) return true;
  // The search above finds no entry for a drive root or a path ending in a backslash; the
  // attributes can still show these to be directories.
  const std::uint32_t attributes = AttributesOf(path);
  return attributes != platform::InvalidAttributes &&
         (attributes & platform::AttrDirectory) != 0;
}

bool IsLinkPath(const char* path) {
  const std::uint32_t attributes = AttributesOf(path);
  return attributes != platform::InvalidAttributes &&
         (attributes & platform::AttrReparsePoint) != 0;
}

bool ReadTreeSpecification(const char* text, TreeSpecification* out) {
  if (text == nullptr || std::strlen(text) > kTreeDirectoryLimit) return false;
  // Asked before splitting, so an existing folder named data.old is walked whole instead of being
  // read as the mask *.old.
  if (text[0] != '\0' && IsExistingDirectory(text)) {
    return WalkableDirectory(text, out->directory) && out->selection.Set("*");
  }
  const char* separator = nullptr;
  for (const char* at = text; *at != '\0'; ++at) {
    if (IsSeparator(*at)) separator = at;
  }
  const char* mask = separator ? separator + 1 : text;
  // A last component without a point or wildcard names a directory, present or not.
  if (std::strpbrk(mask, ".*?") == nullptr) {
    return WalkableDirectory(text, out->directory) && out->selection.Set("*");
  }
  const std::string directory = separator ? std::string(text, separator) : std::string();
  // "X:\*.*" and "\*.*" cut at their separator would leave "X:" and "": both stand for the root
  // they were written with.
  const bool inRoot = separator == text || (separator == text + 2 && text[1] == ':');
  const std::string walked = inRoot ? std::string(text, separator + 1) : directory;
  return WalkableDirectory(walked.c_str(), out->directory) && out->selection.Set(mask);
}

}  // namespace support::trees
