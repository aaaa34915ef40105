#pragma once
// The drive table: which POSIX folder or network share each drive letter stands for on Linux,
// how each drive is now, and the names of the drive kinds as the drive table file and the
// listings write them. Setting it is the posix backend's business (the win32 backend has the
// system's real drives: it refuses a mapping and lists the system's drives); a Linux host maps
// its letters here before it calls the library.
#include <cstddef>
#include <string_view>

namespace support::platform {

enum class DriveKind { Fixed, Removable, Cdrom, Ramdisk, Network };

// Maps a letter to a POSIX directory. remoteName is required for Network and ignored otherwise.
bool SetDriveMapping(char letter, DriveKind kind, const char* posixRoot,
                     const char* remoteName = nullptr);
void ClearDriveMapping(char letter);
// Forgets every mapping and the per-drive directories, and reads the drive table file again
// (BRELVANT_DRIVES, else $XDG_CONFIG_HOME/brelvant/drives, else ~/.config/brelvant/drives).
void ReloadDriveTable();

// Read-only view of the table for listings and checks; nothing here mounts or connects.

// A drive's state now. Ready: a local root that exists, or a network letter that is mounted and
// answers. NotConnected: a network letter whose mount point exists but is not mounted.
// Unavailable: the root or mount point is missing. A mounted mount point is asked only in a
// child process that is given up after a short bound, so a hung server never blocks.
// NotAnswering: a file system is mounted on a network letter's mount point but does not answer
// within a short bound (its server hangs, or its helper is gone), so the letter is not connected.
enum class DriveState { Ready, NotConnected, Unavailable, NotAnswering };

// What the fstab that mount(8) reads (BRELVANT_FSTAB, else /etc/fstab) has for a network
// letter's mount point. Usable: an entry mount(8) mounts for the calling user (any entry for
// root or in a BRELVANT_FSTAB file; for an ordinary user in /etc/fstab one with the option user
// or users, or of a FUSE type). Incomplete: an /etc/fstab entry that mount(8) would mount for
// root only. Missing: no entry, or the file cannot be read.
enum class MountEntry { Missing, Incomplete, Usable };

inline constexpr std::size_t DriveTableTextSize = 4096;

struct DriveTableEntry {
  char letter;  // 'A' to 'Z'
  DriveKind kind;
  DriveState state;
  MountEntry mountEntry;                // network letters only; Missing for the others
  char root[DriveTableTextSize];        // POSIX directory or mount point, cut to fit
  char remoteName[DriveTableTextSize];  // network letters only; "" for the others
};

// The index-th drive of the table (0 = the first in letter order). False past the last one.
bool GetDriveTableEntry(int index, DriveTableEntry* entry);

struct DriveTableSource {
  char fileName[DriveTableTextSize];   // where the table is looked for; "" when nothing names it
  bool present;                        // that file exists
  bool readable;                       // and is a file this process may read
  int ignoredLines;                    // malformed lines skipped (each reported on stderr)
  char fstabName[DriveTableTextSize];  // the fstab mount(8) is given
};

// Where the table comes from and how well it was read. Reads the table on first use.
void GetDriveTableSource(DriveTableSource* source);

// The word the drive table file and the listings use for a kind: "fixed", "removable", "cdrom",
// "ramdisk", "network".
const char* DriveKindName(DriveKind kind);
// The kind a word names, as DriveKindName writes it; false for any other word.
bool DriveKindFromName(std::string_view name, DriveKind* kind);

// The drive type (GetDriveTypeA's answer) of a kind, and the kind of a drive type; every type
// without a kind of its own (unknown, no root directory) counts as fixed.
unsigned DriveTypeOfKind(DriveKind kind);
DriveKind DriveKindOfType(unsigned driveType);

}  // namespace support::platform
