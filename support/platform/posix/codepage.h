#pragma once
// Conversion between the library's ANSI texts and the UTF-8 names of the POSIX file system.
//
// The ANSI code page is Windows-1252 unless BRELVANT_CODEPAGE names another single-byte code page
// that iconv knows. The tables are built once with iconv; afterwards conversion is table work.
#include <string>
#include <string_view>

namespace support::platform::posix {

// The character put where the code page cannot show a character (WideCharToMultiByte's default).
inline constexpr char DefaultAnsiChar = '?';

// The ANSI text as UTF-8. False when it holds a byte the code page leaves undefined.
bool AnsiToUtf8(std::string_view ansi, std::string* utf8);

// The same appended to *utf8, which is left with part of it appended where it returns false.
bool AppendAnsiAsUtf8(std::string_view ansi, std::string* utf8);

// The UTF-8 text in the code page; every character it cannot show, and every byte that is no
// valid UTF-8, becomes DefaultAnsiChar. True when nothing had to be replaced.
bool Utf8ToAnsi(const std::string& utf8, std::string* ansi);

// The ANSI text with every letter upper-cased where the code page holds the capital letter
// (so "ä" becomes "Ä" in Windows-1252, while "ß" stays).
std::string FoldAnsi(const std::string& ansi);

// The iconv name of the code page in use.
std::string CodePageName();

// Reads BRELVANT_CODEPAGE again on next use.
void ForgetCodePage();

}  // namespace support::platform::posix
