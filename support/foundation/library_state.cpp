#include "support/foundation/library_state.h"

#include <cstdio>
#include <cstring>

#include "support/foundation/paths.h"
#include "support/platform/platform.h"

namespace support {

LibraryState libraryState;

namespace {

constexpr const char* DefaultFolderNames[FolderKindCount] = {"daten", "ini", "msk",
                                                             "drf",   "exp", "tmp"};

// A working directory of more than 198 characters is not recorded at all.
constexpr int StartDirectoryLimit = 199;

// Room for any path the path functions can split.
constexpr std::size_t ProgramPathCapacity = 600;

// Copies at most `length` bytes of `text` and terminates; `text` need not be terminated within
// `length`, so an override the host filled to the last byte is never read past its field.
void CopyBounded(char* target, std::size_t targetSize, const char* text, std::size_t length) {
  if (length >= targetSize) length = targetSize - 1;
  std::memcpy(target, text, length);
  target[length] = '\0';
}

void RecordProgramStem() {
  char programPath[ProgramPathCapacity];
  // A path that does not fit leaves the stem empty rather than naming a cut-off file.
  if (!platform::GetProgramPath(programPath, sizeof programPath)) return;
  const char* stem = PathStem(programPath);
  CopyBounded(libraryState.programStem, sizeof libraryState.programStem, stem, std::strlen(stem));
}

}  // namespace

int InitSupportLibrary() {
  fixedDateMode = false;
  std::memset(&libraryState, 0, sizeof libraryState);
  libraryState.startDrive = platform::CurrentDrive();
  if (platform::GetWorkingDirectory(libraryState.startDirectory, StartDirectoryLimit) == nullptr) {
    libraryState.startDirectory[0] = '\0';
  }
  RecordProgramStem();
  return 0;
}

char* GetFolderName(int kind) {
  static char result[500];
  result[0] = '\0';
  if (kind < FolderData || kind > FolderTmp) return result;
  int index = kind - FolderData;
  const char* entry = libraryState.folderOverride[index];
  std::size_t capacity = sizeof libraryState.folderOverride[index];
  const char* terminator = static_cast<const char*>(std::memchr(entry, '\0', capacity));
  std::size_t entryLength = terminator ? static_cast<std::size_t>(terminator - entry) : capacity;
  if (entryLength == 0) {
    std::snprintf(result, sizeof result, "%s", DefaultFolderNames[index]);
  } else {
    CopyBounded(result, sizeof result, entry, entryLength);
  }
  return result;
}

}  // namespace support
