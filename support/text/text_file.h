#pragma once
// Line-oriented text files and delimited fields.
//
// A line is everything up to the next line feed, which is removed (a carriage return before it
// stays; a stream opened in text mode has turned CR LF into LF already). Its text ends at the
// first NUL byte: what follows up to the line feed is skipped, never read as another line. Each
// call of a line reader consumes exactly one line, however long: a line that does not fit the
// destination comes back once, cut to capacity - 1 characters, and the rest of it is skipped.
//
// Fields are the parts of a text between separator characters. A field can carry a character
// that would end it by the escape "(CHR n)": GetField expands escapes in the field it returns.
#include <cstdint>
#include <cstdio>

namespace support {

// The most characters a line reader or ReadTextFile's reading hands over per line, terminator
// included; a larger capacity counts as this one.
inline constexpr std::uint32_t kLineCapacity = 3000;
// GetField's static result buffer, terminator included.
inline constexpr std::uint32_t kFieldCapacity = 3000;

// The next line of `stream` into `destination` (`capacity` characters, terminator included):
// 0 when a line was read; 1 at the end of the stream or on a read error, with the destination
// empty. A capacity of 0 writes nothing (the line is still consumed). A null stream gives 1.
int ReadLine(std::FILE* stream, char* destination, std::uint32_t capacity);
// ReadLine, keeping only the part of the line before its first ';' (the whole line without one).
int ReadLineBeforeSemicolon(std::FILE* stream, char* destination, std::uint32_t capacity);
// ReadLine, keeping only the part of the line after its first ';' (empty without one). The line
// is split before it is cut, so the part after a ';' far into a long line is still found.
int ReadLineAfterSemicolon(std::FILE* stream, char* destination, std::uint32_t capacity);

// Reads the file at `path` (opened in text mode under the reconnection rule) into `destination`:
// its lines, each cut to 2999 characters (before its first ';' when beforeSemicolon is set),
// joined by line feeds. A line that does not fit what is left is left out; a later, shorter one
// may still be taken. Empty lines before the first line with text leave no trace. True when the
// whole file was read; false when it could not be opened or a read failed, with the destination
// empty. A capacity of 0 (or a null destination) writes nothing.
bool ReadTextFile(const char* path, char* destination, std::uint32_t capacity,
                  bool beforeSemicolon);

// Field `index` (0 for the first) of `text`, cut at kFieldCapacity - 1 characters, with its
// escapes expanded, in a static buffer that the next call overwrites. Empty for a negative index,
// an index beyond the last field, and a null text.
char* GetField(const char* text, std::int32_t index, char separator);
// 0 for the empty (or null) text, else 1 plus the number of separators in it.
std::int32_t CountFields(const char* text, char separator);

// Ends the text at its first ';' and returns it; null stays null.
char* CutAtSemicolon(char* text);

// Replaces every "(CHR n)" in the text by the single character whose code is the low 8 bits of
// n, in place, and returns the text (null stays null). n is read by the standard decimal
// conversion, saturating at the 32-bit range. Any other parenthesised group, and a group still
// open at the end, stays as it is. A code of 0 ends the text there. Texts of any length.
char* ExpandChrEscapes(char* text);

}  // namespace support
