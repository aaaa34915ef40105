#pragma once
// Whether chmod on a mount sets exactly the mode it is asked for (AppliesModes of its file system:
// ext4, xfs, btrfs, tmpfs, ... do; vfat, exfat, ntfs3, FUSE and network file systems may accept a
// mode and keep another, so a change of the read-only bit there is read back to be confirmed).
#include <cstdint>

namespace support::platform::posix {

// The mount by its unique id (statx's STATX_MNT_ID_UNIQUE, which no later mount gets again), its
// type read once from any path on it. False for the id 0 (not known) and wherever the type
// cannot be read.
bool MountAppliesModes(std::uint64_t uniqueMountId, const char* pathOnMount);

}  // namespace support::platform::posix
