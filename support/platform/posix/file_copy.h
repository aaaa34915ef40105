#pragma once
// The steps of a file copy that CopyOpenedFile (file_copy.cpp) shares with the copies into held
// folders (folder_copy.cpp): the source opened and the target checked, made and renamed
// relative to a directory descriptor.
#include <cstdint>
#include <string>

#include "support/platform/platform.h"

namespace support::platform::posix {

// A file named relative to a directory descriptor. The single-file calls pass AT_FDCWD and the
// absolute path, and keep their rule that a link in the last component is followed where it is
// read or checked; the tree copies pass a held folder and a name, and never follow a link.
struct PlaceOfFile {
  int folder;
  const char* name;
  bool followLink;
  // The entry's mode as the caller just found it without following a link, 0 when not known: a
  // regular file need not be asked for its type again before it is opened.
  std::uint32_t knownMode = 0;
};

// OpenFileToCopy of the file at `place`: only a regular file is opened.
std::uint32_t OpenSourceAt(const PlaceOfFile& place, FileHandle* handle, FileFacts* facts);

// Where a copy goes: `name` relative to `folder`, the copy in the making beside it (its name
// joined to `directory`, or relative to `folder` when that is empty).
struct CopyTarget {
  PlaceOfFile place;
  std::string directory;
  bool exists = false;  // `name` is the stored name of an existing entry
  // The POSIX folder whose kept names learn of the copy's own changes there (the name in the
  // making comes and goes, `storedName` comes), so that their notices cost no status calls; null
  // where the caller tells the kept names itself.
  const std::string* namesFolder = nullptr;
  const char* storedName = nullptr;
};

// CopyOpenedFile's checks of an existing target, the copy in the making, and the rename that
// puts it in place.
std::uint32_t CopyToTarget(FileHandle source, std::uint64_t size, const CopyTarget& target,
                           std::uint32_t attributes, std::uint32_t flags);

}  // namespace support::platform::posix
