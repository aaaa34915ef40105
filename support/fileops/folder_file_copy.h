#pragma once
// The copy of one file of a tree into a held target folder: the source read through the held
// folder that listed it (never a link, only the file the read saw), the copy made, finished and
// named inside the held target folder. Times and the attribute word go with the copy and a
// read-only target is replaced, as CopyFileLong does. Internal to the library: the tree copies
// use it.
#include <cstdint>

#include "support/platform/folder_handle.h"
#include "support/platform/platform.h"

namespace support::detail {

struct FileIntoFolder {
  platform::FolderHandle sourceFolder = platform::InvalidFolderHandle;
  const char* name = nullptr;                        // in the source folder and the target folder
  const platform::FileIdentity* identity = nullptr;  // what the source folder's read saw, if any
  platform::FolderHandle targetFolder = platform::InvalidFolderHandle;
  // Nonzero: the source's whole size must be this, or nothing is copied (CopySourceMissing).
  std::uint32_t expectedSize = 0;
};

// CopyDone, CopyFailed (also for a source that is no longer the file that was listed: a link, a
// folder or another file in its place), or CopySourceMissing.
int CopyFileIntoFolder(const FileIntoFolder& file);

}  // namespace support::detail
