#pragma once
// The Windows attribute word on a POSIX file system, kept the way Wine and Samba keep it:
// read-only is the owner's write bit, hidden, system and archive live in the extended attribute
// user.DOSATTRIB as text ("0x22").
#include <sys/stat.h>
#include <cstdint>
#include <string>

#include "support/platform/posix/path.h"

namespace support::platform::posix {

inline constexpr char DosAttributeName[] = "user.DOSATTRIB";
// The bits kept in user.DOSATTRIB.
inline constexpr std::uint32_t StoredAttributeBits = 0x02 | 0x04 | 0x20;

// The attribute word of the entry itself (a symbolic link reports 0x400, with 0x10 when it leads
// to a directory). 0 when no bit is set; InvalidAttributes when the entry cannot be read.
std::uint32_t AttributesOfEntry(const std::string& posixPath);
// The same for a resolved path, without asking for the mode again where the resolution has it.
std::uint32_t AttributesOfEntry(const ResolvedPath& resolved);

enum class StoredBitsUse {
  None,        // the file system keeps no extended attributes: the defaults hold
  Unasked,     // the caller never looks at them: the defaults stand in, nothing is read
  Read,        // read user.DOSATTRIB
  ReadOrKeep,  // take what was kept for the file under its change time, else read and keep it
               // (only for local file systems: their change times vouch for the attribute)
};

// Where an entry's stored bits are kept, for ReadOrKeep.
struct StoredBitsKeeping {
  std::uint64_t place = 0;  // StoredBitsPlace of the entry; 0: read, nothing is kept
  bool atOnce = false;      // kept however recent its change time (see KeepStoredBits)
};

// The same for the entry `name` of the folder open at folderFd (AT_FDCWD: name is a path),
// from its status read without following a link (type, mode, and for ReadOrKeep its device,
// inode and change time).
std::uint32_t AttributesAt(int folderFd, const char* name, const struct statx& status,
                           StoredBitsUse use, StoredBitsKeeping keeping = {});

// False when the file system of the open folder keeps no extended attributes at all, so none
// of its entries can hold stored bits.
bool FolderKeepsStoredBits(int folderFd);

// Reads stored bits of names relative to a folder through /proc/self/fd, as on kernels before
// getxattrat(2) (chosen by itself there); tests switch it to check both ways agree.
void ReadStoredBitsThroughProc(bool throughProc);

// Read-only as Windows enforces it. The target form follows symbolic links (opening a file);
// the entry form does not (removing an entry: a link is never read-only).
bool IsReadOnlyTarget(const std::string& posixPath);
bool IsReadOnlyEntry(const std::string& posixPath);

// The value of user.DOSATTRIB: "0x" and hexadecimal digits, anything after them ignored (Samba
// appends binary data after a NUL). False when the text is not of that form.
bool ParseDosAttributes(const std::string& value, std::uint32_t* bits);
std::string FormatDosAttributes(std::uint32_t bits);

}  // namespace support::platform::posix
