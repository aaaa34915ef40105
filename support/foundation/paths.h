#pragma once
// Text functions on file paths: the split into directory, stem and extension and the functions
// built on it, the drive letter of a path, completing a bare drive designator to its root, and
// upper-casing with the German umlauts. They never touch the file system.
//
// Both "\" and "/" separate; a split never keeps the separator at which it split. Every part and
// every result holds at most PathCapacity - 1 (599) characters: longer ones are cut there. Each
// function that returns text returns a buffer of its own, which only its next call overwrites.
#include <cstddef>

namespace support {

// Capacity of every path buffer, terminator included.
inline constexpr std::size_t PathCapacity = 600;
// Capacity of UpperCaseGerman's buffer, terminator included.
inline constexpr std::size_t UpperCaseGermanCapacity = 3000;

// Splits path at its rightmost separator into directory and name, and the name at its rightmost
// dot into stem and extension; the separator and the dot are dropped. directory, stem and
// extension are caller buffers of PathCapacity (600) characters each; each part is cut to 599
// characters. Always 0.
int SplitPath(const char* path, char* directory, char* stem, char* extension);

// "stem.extension", or the stem alone when the extension is empty (so "name." loses its dot).
char* PathFileName(const char* path);
// The same in a second buffer, so that two file names can be held at once.
char* PathFileName2(const char* path);
// The directory part; for a file in a drive root the bare designator ("C:").
char* PathDirectory(const char* path);
// "directory\stem" (always with "\"), or the stem alone when the directory is empty.
char* PathWithoutExtension(const char* path);
char* PathStem(const char* path);
// The extension without its dot.
char* PathExtension(const char* path);

// The library's upper-casing: a-z become A-Z, every other byte stays (umlauts too).
constexpr char UpperCaseLetter(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The upper-cased first character when the second is ':', else '\0'. The first character is not
// checked to be a letter.
char PathDriveLetter(const char* path);

// Upper-cases a-z of the caller's text IN PLACE (callers rely on that), then returns a copy
// in the function's 3000-character buffer in which also ä ö ü (0xE4 0xF6 0xFC) become
// Ä Ö Ü (0xC4 0xD6 0xDC). The copy is cut to 2999 characters; the caller's text is upper-cased
// whole.
char* UpperCaseGerman(char* text);

// True when the path names its entry without anything a directory search reads in its own way:
// not empty, no wildcard or other character no name holds (*?<>"|), no final dot (read as "no
// extension"), space or separator. The calls that act on one entry then find what the search
// would find. False for null.
bool NamesOneEntry(const char* path);

// Turns a bare drive designator ("D:") into its root ("D:\") in place; any other path stays.
// The buffer must have room for 4 characters when the path is a designator.
void AppendRootBackslash(char* path);
// The same for a buffer of `capacity` characters: a buffer without room for "D:\" stays as it is.
void AppendRootBackslash(char* path, std::size_t capacity);

}  // namespace support
