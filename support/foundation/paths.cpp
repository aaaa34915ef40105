/*
 * Takes path texts apart and puts chosen parts together again. SplitPath finds the last separator
 * and the last dot of the name; each composing function reaches it through Split, which fills
 * three stack buffers, and then copies or joins parts into a static buffer of its own. A null path
 * acts as an empty one there, because SplitPath replaces it before measuring. The drive letter,
 * designator and upper-casing functions work on the characters directly, without a split.
 */
#include "support/foundation/paths.h"

#include <cstdio>
#include <cstring>

namespace support {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Copies `count` characters of `from` into a PathCapacity buffer, cut to fit.
void CopyPart(char* to, const char* from, std::size_t count) {
  if (to == nullptr) return;  // the caller wants no such part
  // One place stays free for the terminator, so a longer part ends at index 599.
  if (count > PathCapacity - 1) count = PathCapacity - 1;
  std::memcpy(to, from, count);
  to[count] = '\0';
}

struct PathParts {
  char directory[PathCapacity];
  char stem[PathCapacity];
  char extension[PathCapacity];
};

// The one split every composing function starts from.
void Split(const char* path, PathParts* parts) {
  SplitPath(path, parts->directory, parts->stem, parts->extension);
}

// A part of a split (already within PathCapacity) into a result buffer.
char* Copy(char* result, const char* part) {
  std::memcpy(result, part, std::strlen(part) + 1);
  return result;
}

}  // namespace

bool NamesOneEntry(const char* path) {
  if (path == nullptr) return false;
  const std::size_t length = std::strlen(path);
  if (length == 0 || std::strpbrk(path, "*?<>\"|") != nullptr) return false;
  // The length test above has ruled out an empty text, so this index cannot wrap. The final-dot
  // rule also refuses "." and "..".
  const char last = path[length - 1];
  return last != '.' && last != ' ' && !IsSeparator(last);
}

int SplitPath(const char* path, char* directory, char* stem, char* extension) {
  if (path == nullptr) path = "";
  const std::size_t length = std::strlen(path);
  const char* name = path;
  std::size_t directoryLength = 0;
  // Counting i one above the index lets the unsigned loop end at 0. For "C:\data\a.b.txt" it stops
  // at index 7: the directory is "C:\data", the name "a.b.txt", later split into "a.b" and "txt".
  // "C:x.txt" has no separator, so "C:" stays in the stem.
  for (std::size_t i = length; i > 0; --i) {
    if (IsSeparator(path[i - 1])) {
      directoryLength = i - 1;
      name = path + i;
      break;
    }
  }
  const std::size_t nameLength = length - static_cast<std::size_t>(name - path);
  std::size_t stemLength = nameLength;
  const char* extensionStart = name + nameLength;
  // Searching the name alone keeps a folder's dot out of it: "v1.2\readme" has no extension.
  // ".txt" gives an empty stem and the extension "txt".
  for (std::size_t i = nameLength; i > 0; --i) {
    if (name[i - 1] == '.') {
      stemLength = i - 1;
      extensionStart = name + i;
      break;
    }
  }
  CopyPart(directory, path, directoryLength);
  CopyPart(stem, name, stemLength);
  CopyPart(extension, extensionStart, std::strlen(extensionStart));
  return 0;
}

namespace {

// first, separator and second joined into a PathCapacity buffer, cut to fit.
char* Join(char* result, const char* first, char separator, const char* second) {
  std::size_t length = 0;
  auto put = [&](char c) {
    if (length + 1 < PathCapacity) result[length++] = c;
  };
  for (const char* c = first; *c != '\0'; ++c) put(*c);
  put(separator);
  for (const char* c = second; *c != '\0'; ++c) put(*c);
  result[length] = '\0';
  return result;
}

char* ComposeFileName(const char* path, char* result) {
  PathParts parts;
  Split(path, &parts);
  if (parts.extension[0] == '\0') return Copy(result, parts.stem);
  return Join(result, parts.stem, '.', parts.extension);
}

}  // namespace

char* PathFileName(const char* path) {
  static char result[PathCapacity];
  return ComposeFileName(path, result);
}

char* PathFileName2(const char* path) {
  static char result[PathCapacity];
  return ComposeFileName(path, result);
}

char* PathDirectory(const char* path) {
  static char result[PathCapacity];
  PathParts parts;
  Split(path, &parts);
  return Copy(result, parts.directory);
}

char* PathWithoutExtension(const char* path) {
  static char result[PathCapacity];
  PathParts parts;
  Split(path, &parts);
  // Joining with an empty directory would put "\" in front and turn the relative "a.txt" into
  // "\a", a path from the drive root.
  if (parts.directory[0] == '\0') return Copy(result, parts.stem);
  return Join(result, parts.directory, '\\', parts.stem);
}

char* PathStem(const char* path) {
  static char result[PathCapacity];
  PathParts parts;
  Split(path, &parts);
  return Copy(result, parts.stem);
}

char* PathExtension(const char* path) {
  static char result[PathCapacity];
  PathParts parts;
  Split(path, &parts);
  return Copy(result, parts.extension);
}

char PathDriveLetter(const char* path) {
  if (path == nullptr || path[0] == '\0' || path[1] != ':') return '\0';
  return UpperCaseLetter(path[0]);
}

char* UpperCaseGerman(char* text) {
  static char result[UpperCaseGermanCapacity];
  result[0] = '\0';
  if (text == nullptr) return result;
  for (char* c = text; *c != '\0'; ++c) *c = UpperCaseLetter(*c);
  std::snprintf(result, sizeof result, "%s", text);
  for (char* c = result; *c != '\0'; ++c) {
    // Where char is signed, 0xE4 is a negative value and would match no case without this cast.
    switch (static_cast<unsigned char>(*c)) {
      case 0xE4: *c = static_cast<char>(0xC4); break;
      case 0xF6: *c = static_cast<char>(0xD6); break;
      case 0xFC: *c = static_cast<char>(0xDC); break;
      default: break;
    }
  }
  return result;
}

namespace {

bool IsBareDesignator(const char* path) {
  // The tests run left to right and stop at the terminator, so a one-character text is not read
  // beyond its end. "D:\" fails the last test, so completing a path twice changes nothing.
  return path != nullptr && path[0] != '\0' && path[1] == ':' && path[2] == '\0';
}

}  // namespace

void AppendRootBackslash(char* path) {
  if (!IsBareDesignator(path)) return;
  path[2] = '\\';
  path[3] = '\0';
}

void AppendRootBackslash(char* path, std::size_t capacity) {
  // "D:\" needs three characters and the terminator.
  if (capacity < 4) return;
  AppendRootBackslash(path);
}

}  // namespace support
