#pragma once
// How the single-file operations reach a path of any length: a path that is not long is handed
// to the platform as it is; a long one is named by its bare file name from inside its directory,
// with the caller's working directory held by the platform for the way back. Shared by the
// long-path operations and the file copy; not part of the public interface.
#include <cstddef>

#include "support/fileops/long_path.h"
#include "support/platform/platform.h"

namespace support::detail {

// Texts that hold a path: up to kLongPathMaximum characters and the terminator.
inline constexpr std::size_t kPathText = kLongPathMaximum + 1;

bool IsLong(const char* path);
bool IsAcceptable(const char* path);
bool IsSeparator(char c);

// Copies with an explicit limit; false (and `out` unusable) when the text does not fit.
bool Format(char* out, std::size_t size, const char* format, const char* first,
            const char* second = "");

// The directory to switch to for a file (kPathText + 1 characters): a drive root keeps its
// backslash, because "D:" alone would mean drive D's current directory, and "\name" lies in the
// root of the current drive. Empty when the path names no directory.
void DirectoryToEnter(const char* path, char* directory);

// The text after the path's last separator, exactly as given.
const char* BareName(const char* path);

// Where one platform call for a path is made: the path itself, or, for a long path, its bare file
// name while the working directory is switched into the path's directory.
struct Placement {
  Placement() = default;
  Placement(const Placement&) = delete;
  Placement& operator=(const Placement&) = delete;
  ~Placement() { platform::ReleaseSavedDirectory(saved); }

  const char* name = nullptr;
  platform::SavedDirectory* saved = nullptr;
  char fileName[kPathText] = {};
};

// Switches into the path's directory. False when that is impossible, when the bare name is no
// entry name, or when the working directory cannot be held for the way back; the working
// directory is then as it was.
bool EnterDirectoryOf(const char* path, Placement* placement);
// A path that is not long is used as it is; a long one from inside its directory. False for null
// and for paths over kLongPathMaximum characters.
bool Enter(const char* path, Placement* placement);
// Back to the caller's working directory, when it was left.
void Leave(Placement* placement);

}  // namespace support::detail
