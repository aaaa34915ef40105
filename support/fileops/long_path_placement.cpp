#include "support/fileops/long_path_placement.h"

#include <cstdio>
#include <cstring>

#include "support/foundation/file_access.h"
#include "support/foundation/paths.h"

namespace support::detail {
namespace {

// A bare name that would be read as anything but an entry of the folder switched into, or that
// no file may carry: "Z:name" is a file of drive Z's current directory, and the characters no
// name may hold are refused by the short form of the same path too. Wildcards are left to the
// platform, which gives them the same meaning in both forms.
bool IsEntryName(const char* name) {
  for (const char* c = name; *c != '\0'; ++c) {
    if (static_cast<unsigned char>(*c) < 0x20 || std::strchr(":<>\"|", *c) != nullptr) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool IsLong(const char* path) { return std::strlen(path) > kLongPathThreshold; }
bool IsAcceptable(const char* path) { return std::strlen(path) <= kLongPathMaximum; }
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Copies with an explicit limit; false (and `out` unusable) when the text does not fit.
bool Format(char* out, std::size_t size, const char* format, const char* first,
            const char* second) {
  int written = std::snprintf(out, size, format, first, second);
  return written >= 0 && static_cast<std::size_t>(written) < size;
}

// The directory to switch to for a file: a drive root keeps its backslash, because "D:" alone
// would mean drive D's current directory, and "\name" lies in the root of the current drive.
// Empty when the path names no directory.
void DirectoryToEnter(const char* path, char* directory) {
  Format(directory, kPathText + 1, "%s", PathDirectory(path));
  if (directory[0] == '\0' && IsSeparator(path[0])) {
    directory[0] = '\\';
    directory[1] = '\0';
  }
  AppendRootBackslash(directory);
}

// The text after the path's last separator, exactly as given. (PathFileName would drop a final
// dot, and here "abc." and "abc" are two files.)
const char* BareName(const char* path) {
  const char* name = path;
  for (const char* c = path; *c != '\0'; ++c) {
    if (IsSeparator(*c)) name = c + 1;
  }
  return name;
}

// Switches into the path's directory. False when that is impossible, when the bare name is no
// entry name, or when the working directory cannot be held for the way back; the working
// directory is then as it was.
bool EnterDirectoryOf(const char* path, Placement* placement) {
  char directory[kPathText + 1];
  DirectoryToEnter(path, directory);
  if (directory[0] == '\0' || !IsEntryName(BareName(path))) return false;
  Format(placement->fileName, sizeof(placement->fileName), "%s", BareName(path));
  placement->saved = platform::SaveWorkingDirectory();
  if (placement->saved == nullptr) return false;
  if (ChangeToDirectory(directory) != 0) {
    platform::RestoreWorkingDirectory(placement->saved);
    return false;
  }
  placement->name = placement->fileName;
  return true;
}

// A path that is not long is used as it is; a long one from inside its directory.
bool Enter(const char* path, Placement* placement) {
  if (path == nullptr || !IsAcceptable(path)) return false;
  if (!IsLong(path)) {
    placement->name = path;
    return true;
  }
  return EnterDirectoryOf(path, placement);
}

void Leave(Placement* placement) {
  if (placement->saved == nullptr) return;
  platform::RestoreWorkingDirectory(placement->saved);
  platform::ReleaseSavedDirectory(placement->saved);
  placement->saved = nullptr;
}

}  // namespace support::detail
