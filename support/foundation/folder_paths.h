#pragma once
// Paths inside the data folders a host program configures, and a diagnostic line writer.
#include <cstddef>

namespace support {

// Capacity of BuildFolderPath's result, terminator included.
inline constexpr std::size_t kFolderPathCapacity = 500;

// The full path of `fileName` inside the folder of `kind` (a FolderKind), that folder created
// with its missing parents first. A folder name that begins with "\" or "/", or of three or more
// characters with ":" second, is taken as it is; any other lies under the start directory. A
// kind without a folder gives the file name unchanged and creates nothing. A result that would
// not fit is the empty text, and nothing is created for it. The result is the function's own
// buffer, which the next call overwrites (as it does GetFolderName's).
char* BuildFolderPath(const char* fileName, int kind);

// Appends "<date and time> : <text>" as one line to "testoutput.txt" in the working directory.
// A file that cannot be opened is passed over silently. Always 0.
int WriteTestOutput(const char* text);

}  // namespace support
