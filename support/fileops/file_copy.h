#pragma once
// Copying one file byte for byte, with its times and attribute word.
//
// Both functions copy into a new file in the target's folder and give it the target's name only
// once it is complete, so an existing target is always either the old file or the whole copy,
// and a failed copy leaves nothing behind. A target that is the source itself, however it is
// spelled (letter case, "." and ".." detours, another drive letter or the POSIX path of the same
// folder, a hard link, a symbolic link to it), is recognised by the file's identity and refused
// with CopyFailed; the source is never touched. Sizes are 64 bits: files of 4 GiB and more are
// copied whole. A target that is a symbolic link is replaced by the copy; the file it pointed to
// is left as it was. See docs/file-operations.md, "File copy".
#include <cstdint>

namespace support {

enum CopyResult : int {
  CopyDone = 0,           // the copy is complete under the target's name
  CopyFailed = 1,         // nothing was copied; an existing target is as it was
  CopySourceMissing = 2,  // no such source (CopyFileWithOptions: or not of the expected size)
};

// Copies `source` to `target`, paths of up to 599 characters; a path of more than 255
// characters is reached from inside its folder. Times and the attribute word always go with the
// copy, and a read-only target is replaced. The target's folder is created when the target's path
// alone is long. A missing source is not looked for again after reconnecting its drive.
int CopyFileLong(const char* source, const char* target);

// Copies `source` to `target`, paths within the platform's limit. Times and the attribute word
// go with the copy only on request; without keepAttributes a replaced target keeps its own
// word, and a read-only target is refused (CopyFailed). A nonzero `expectedSize` must be the
// source's whole size (a file of 4 GiB or more never is), or nothing is copied and the result is
// CopySourceMissing. A source on a drive letter that is not found is looked for once more after
// reconnecting the drive.
int CopyFileWithOptions(const char* source, const char* target, bool keepTimes, bool keepAttributes,
                        std::uint32_t expectedSize);
int CopyFileWithOptions(const char* source, const char* target);
int CopyFileWithOptions(const char* source, const char* target, bool keepTimes);
int CopyFileWithOptions(const char* source, const char* target, bool keepTimes,
                        bool keepAttributes);

}  // namespace support
