#pragma once
// What a mount's file system is known to do, read once per mount from its type (statfs):
// - whether it is local: its times come from this machine's clock and the kernel keeps its
//   change times (never a network or FUSE file system), so a change time can vouch for what
//   was read of a file;
// - whether chmod sets exactly the mode it is asked for (ext4, xfs, btrfs, tmpfs, ... do; vfat,
//   exfat, ntfs3, FUSE and network file systems may accept a mode and keep another, so a change
//   of the read-only bit there is read back to be confirmed);
// - whether a file whose change time was asked for gets a later one at its next change, even in
//   the same clock tick (the multigrain times of ext4, xfs, btrfs and tmpfs on Linux 6.13 and
//   later; by the type's registered name, read with statmount, since ext2 and ext3 share ext4's
//   magic number): what is read of a file after its status asked for the change time is then
//   vouched for by that time at once.
#include <cstdint>

namespace support::platform::posix {

struct MountFacts {
  bool local = false;
  bool appliesModes = false;
  bool laterTimeAfterQuery = false;
};

// The facts of the mount by its unique id (statx's STATX_MNT_ID_UNIQUE, which no later mount gets
// again), its type read once from any path on it. All false for the id 0 (not known) and wherever
// the type cannot be read.
MountFacts FactsOfMount(std::uint64_t uniqueMountId, const char* pathOnMount);

}  // namespace support::platform::posix
