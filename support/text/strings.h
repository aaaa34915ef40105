#pragma once
// String helpers for narrow texts in the system's single-byte code page (German texts in
// Windows-1252, where Ä Ö Ü ä ö ü ß are single bytes).
//
// Three kinds of functions:
//  - in-place functions change the caller's text and return it;
//  - copy functions build their result in a static buffer that belongs to the function alone
//    (capacities below, terminator included) and return it; the next call of the same function
//    overwrites it. A result longer than capacity - 1 characters is cut there: the buffer then
//    holds the first capacity - 1 characters of the full result;
//  - bounded copies (CopyTruncated, AppendTruncated) report whether they had to cut.
#include <cstddef>
#include <cstdint>

namespace support {

// Capacities of the static result buffers, terminator included.
inline constexpr std::size_t UpperCaseCopyCapacity = 2000;
inline constexpr std::size_t LowerCaseCopyCapacity = 2000;
inline constexpr std::size_t FlattenLineBreaksCapacity = 2000;
inline constexpr std::size_t TransliterateUmlautsCapacity = 3000;
inline constexpr std::size_t ReplaceAllCapacity = 3000;
inline constexpr std::size_t WrapWordsCapacity = 2000;
inline constexpr std::size_t WideToNarrowCapacity = 1000;

// Removes leading and trailing blanks and tabs in place; inner ones stay.
char* TrimBlanks(char* text);

// TrimBlanks, then every run of blanks inside the text becomes one blank. Tabs are not touched.
char* CollapseBlanks(char* text);

// A text that starts with ' keeps only what stands between that quote and the next one (all
// of the rest when there is no second quote); afterwards one trailing ' is removed.
char* StripQuotes(char* text);

// Replaces the UTF-8 pairs of Ä Ö Ü ä ö ü ß by their single-byte codes in place; any other
// byte and any other pair stays.
char* Utf8UmlautsToLatin1(char* text);

// Replaces the single-byte codes of Ä Ö Ü ä ö ü ß by their UTF-8 pairs in place; the text grows
// by one byte per letter. `capacity` is the size of the caller's buffer, terminator included.
// When a letter's pair no longer fits, the conversion stops there: that letter and the rest of
// the text stay single-byte. A text that does not end within `capacity` is left unchanged.
char* Latin1UmlautsToUtf8(char* text, std::size_t capacity);

// Sets `count` bytes of `buffer` to 0; a count of 0 or below writes nothing.
char* ZeroFill(char* buffer, std::int32_t count);

// Copies `source` into `destination` of `capacity` characters (terminator included): 0 when the
// whole source fitted, 1 when it was cut to capacity - 1 characters. With capacity 0 nothing is
// written and the result is 1.
int CopyTruncated(char* destination, std::uint32_t capacity, const char* source);

// Appends `source` to the text in `destination` of `capacity` characters (terminator included):
// 0 when all of it was appended, 1 when the joined text was cut to capacity - 1 characters (also
// when the destination has no terminator within capacity: it is cut there). With capacity 0
// nothing is written and the result is 1. `source` may lie inside `destination`.
int AppendTruncated(char* destination, std::uint32_t capacity, const char* source);

// Copy with a-z changed to A-Z (UpperCaseCopy) or A-Z to a-z (LowerCaseCopy); every other byte,
// the German letters among them, stays.
char* UpperCaseCopy(const char* text);
char* LowerCaseCopy(const char* text);

// Copy with "<br>", CR LF, CR, TAB LF and LF each replaced by one blank; a single trailing blank
// of the result is then dropped.
char* FlattenLineBreaks(const char* text);

// Copy with Ä Ö Ü ä ö ü written as Ae Oe Ue ae oe ue; ß and all else stay.
char* TransliterateUmlauts(const char* text);

// Copy with every occurrence of `search` replaced by `replacement`, scanning from the left;
// occurrences never overlap and a replacement is never searched again. An empty search gives an
// unchanged copy.
char* ReplaceAll(const char* text, const char* search, const char* replacement);

// Word wrap at blanks: after a blank a break is inserted when the line so far plus the next word
// (up to and including its following blank) would exceed `width`. The break is "<br>" when
// htmlBreak is set, else a line feed (WrapWords), or `breakCharacter` (WrapWordsWith). A text of
// at most `width` characters is copied unchanged; longer words are never cut.
char* WrapWords(const char* text, bool htmlBreak, std::uint32_t width);
char* WrapWordsWith(const char* text, char breakCharacter, std::uint32_t width);

// Converts a wide (UTF-16) text into the ANSI code page (characters it cannot show become its
// default character), trims it with TrimBlanks and empties it when it is exactly "null". Only
// as many leading characters are converted as fit 999 bytes; a null pointer gives "".
char* WideToNarrow(const char16_t* wide);

}  // namespace support
