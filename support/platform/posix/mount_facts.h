#pragma once
// What a mount's file system is known to do, read once per mount from its type (statfs):
// - whether it is local: its times come from this machine's clock and the kernel keeps its
//   change times (never a network or FUSE file system), so a change time can vouch for what
//   was read of a file;
// - whether chmod sets exactly the mode it is asked for (ext4, xfs, btrfs, tmpfs, ... do; vfat,
//   exfat, ntfs3, FUSE and network file systems may accept a mode and keep another, so a change
//   of the read-only bit there is read back to be confirmed).
#include <cstdint>

namespace support::platform::posix {

// The mount by its unique id (statx's STATX_MNT_ID_UNIQUE, which no later mount gets again), its
// type read once from any path on it. False for the id 0 (not known) and wherever the type
// cannot be read.
bool MountAppliesModes(std::uint64_t uniqueMountId, const char* pathOnMount);
bool MountIsLocal(std::uint64_t uniqueMountId, const char* pathOnMount);

}  // namespace support::platform::posix
