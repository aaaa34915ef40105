#pragma once
// When a change time can vouch for what was read: the file system sets a folder's or file's
// change time on every change, but from a coarse clock and to its own granularity, so a change
// made in the same tick as an earlier one may leave the time as it was. What was read is
// trusted only when the time it was read under was already further back than that.
#include <sys/stat.h>
#include <cstdint>

namespace support::platform::posix {

inline constexpr std::int64_t NanosecondsPerSecond = 1000000000;

std::int64_t Nanoseconds(const statx_timestamp& time);

// The real time, in nanoseconds since 1970, from the coarse clock the file times are taken from:
// up to one of its ticks behind, so a change time is taken as settled later, never earlier (and
// it is read without the time stamp counter, which costs more in a virtual machine).
std::int64_t NowNanoseconds();

// True when every change after readStart must give a time other than newestChange (and later
// than it). wholeSeconds: the times read had no fraction, so the file system may count seconds.
bool SettledBefore(std::int64_t newestChange, bool wholeSeconds, std::int64_t readStart);

// True for the open file's file system when its times come from this machine's clock and it
// is a local one whose change times the kernel keeps (never a network or FUSE file system).
bool IsLocalFileSystem(int fd);
bool IsLocalType(std::uint32_t fileSystemType);  // the same by statfs's magic number

// True for a local file system whose every change of a folder's names the kernel itself makes,
// and so reports to a watch (inotify): all of IsLocalFileSystem but overlayfs, whose layers can
// be changed beneath it.
bool ReportsEveryChange(int fd);

// True for a local POSIX file system (by statfs's magic number), whose chmod sets exactly the
// mode it accepts; false for vfat, exfat, ntfs3, overlayfs and every file system not known local.
bool AppliesModes(std::uint32_t fileSystemType);

}  // namespace support::platform::posix
