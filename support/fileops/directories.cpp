#include "support/fileops/directories.h"

#include <cstring>

#include "support/foundation/file_access.h"
#include "support/foundation/paths.h"
#include "support/platform/platform.h"

namespace support {
namespace {

constexpr std::size_t kPathCapacity = kLongestDirectoryPath + 1;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// "X:\" and nothing more: the end of the boolean form's climb.
bool IsRootSpelling(const char* path) {
  return path[0] != '\0' && path[1] == ':' && IsSeparator(path[2]) && path[3] == '\0';
}

constexpr std::size_t kNoSeparator = static_cast<std::size_t>(-1);

std::size_t LastSeparator(const char* path, std::size_t length) {
  for (std::size_t at = length; at > 0; --at) {
    if (IsSeparator(path[at - 1])) return at - 1;
  }
  return kNoSeparator;
}

bool MakeAndCheck(const char* path) {
  platform::MakeDirectory(path);
  return DirectoryExists(path);
}

// Makes every missing level of `path` (held in its own buffer), nearest to the root first.
// The climb goes up from the leaf only as far as the first level that exists or can be made, so
// a path whose parent exists costs one attempt, and the way back down makes each level once.
bool CreateLevels(char* path, bool stopAtRoot) {
  if (DirectoryExists(path) || MakeAndCheck(path)) return true;
  // The separators cut on the way up, with the character each one was, to be put back.
  std::size_t cuts[kPathCapacity];
  char cutSeparators[kPathCapacity];
  std::size_t cutCount = 0;
  std::size_t length = std::strlen(path);
  for (;;) {
    if (stopAtRoot && IsRootSpelling(path)) return false;
    const std::size_t separator = LastSeparator(path, length);
    if (separator == kNoSeparator || separator == 0) return false;
    cuts[cutCount] = separator;
    cutSeparators[cutCount++] = path[separator];
    path[separator] = '\0';
    length = separator;
    if (DirectoryExists(path) || MakeAndCheck(path)) break;
  }
  while (cutCount > 0) {
    --cutCount;
    path[cuts[cutCount]] = cutSeparators[cutCount];
    if (!MakeAndCheck(path)) return false;
  }
  return true;
}

bool CopyFits(const char* path, char* buffer) {
  if (path == nullptr) return false;
  const std::size_t length = std::strlen(path);
  if (length > kLongestDirectoryPath) return false;
  std::memcpy(buffer, path, length + 1);
  return true;
}

}  // namespace

bool CreateDirectoryPath(char* path) {
  if (path == nullptr || std::strlen(path) > kLongestDirectoryPath) return false;
  AppendRootBackslash(path);
  char levels[kPathCapacity];
  if (!CopyFits(path, levels)) return false;
  return CreateLevels(levels, true);
}

int EnsureDirectoryPath(const char* path) {
  char levels[kPathCapacity];
  if (!CopyFits(path, levels)) return 1;
  return CreateLevels(levels, false) ? 0 : 1;
}

}  // namespace support
