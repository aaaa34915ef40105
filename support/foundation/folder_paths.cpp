#include "support/foundation/folder_paths.h"

#include <cstdio>
#include <cstring>

#include "support/datetime/stamp.h"
#include "support/datetime/stamp_text.h"
#include "support/fileops/directories.h"
#include "support/foundation/file_access.h"
#include "support/foundation/library_state.h"

namespace support {
namespace {

char folderPathResult[kFolderPathCapacity];

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool CountsAsAbsolute(const char* folder, std::size_t length) {
  return IsSeparator(folder[0]) || (length >= 3 && folder[1] == ':');
}

// Appends `part` to the text in `out` (of `capacity`), with one "\" between them unless the text
// is empty or already ends in a separator. False when it would not fit; `out` is then undefined.
bool AppendPart(char* out, std::size_t capacity, const char* part, std::size_t partLength) {
  std::size_t length = std::strlen(out);
  const bool needsSeparator = length > 0 && !IsSeparator(out[length - 1]);
  if (length + (needsSeparator ? 1 : 0) + partLength >= capacity) return false;
  if (needsSeparator) out[length++] = '\\';
  std::memcpy(out + length, part, partLength);
  out[length + partLength] = '\0';
  return true;
}

// Drops trailing separators, keeping a root ("\", "X:\") whole.
std::size_t WithoutTrailingSeparators(const char* text, std::size_t length) {
  while (length > 1 && IsSeparator(text[length - 1]) && !(length == 3 && text[1] == ':')) {
    --length;
  }
  return length;
}

// The folder of a configured name: as given when absolute, else under the start directory
// ("\" + name when the start directory is unknown). False when it would not fit.
bool ComposeFolder(const char* name, char* folder, std::size_t capacity) {
  const std::size_t nameLength = WithoutTrailingSeparators(name, std::strlen(name));
  folder[0] = '\0';
  if (!CountsAsAbsolute(name, nameLength)) {
    const char* start = libraryState.startDirectory;
    const std::size_t startLength = ::strnlen(start, sizeof libraryState.startDirectory);
    if (startLength == sizeof libraryState.startDirectory) return false;
    if (startLength == 0) {
      folder[0] = '\\';
      folder[1] = '\0';
    } else if (!AppendPart(folder, capacity, start, startLength)) {
      return false;
    }
  }
  return AppendPart(folder, capacity, name, nameLength);
}

}  // namespace

char* BuildFolderPath(const char* fileName, int kind) {
  folderPathResult[0] = '\0';
  const char* file = fileName != nullptr ? fileName : "";
  const std::size_t fileLength = std::strlen(file);
  char name[kFolderPathCapacity];
  const char* configured = GetFolderName(kind);
  const std::size_t nameLength = std::strlen(configured);
  if (nameLength == 0) {
    if (fileLength < kFolderPathCapacity) std::memcpy(folderPathResult, file, fileLength + 1);
    return folderPathResult;
  }
  if (nameLength >= sizeof name) return folderPathResult;
  std::memcpy(name, configured, nameLength + 1);

  char folder[kFolderPathCapacity];
  char result[kFolderPathCapacity];
  if (!ComposeFolder(name, folder, sizeof folder)) return folderPathResult;
  std::memcpy(result, folder, std::strlen(folder) + 1);
  if (!AppendPart(result, sizeof result, file, fileLength)) return folderPathResult;
  EnsureDirectoryPath(folder);  // a failure shows when the caller uses the path
  std::memcpy(folderPathResult, result, std::strlen(result) + 1);
  return folderPathResult;
}

int WriteTestOutput(const char* text) {
  std::FILE* file = OpenFileReconnecting("testoutput.txt", "a");
  if (file == nullptr) return 0;
  DateTimeStamp now{};
  Now(&now);
  std::fprintf(file, "%s : %s\n", DateTimeText(&now), text != nullptr ? text : "");
  std::fclose(file);
  return 0;
}

}  // namespace support
