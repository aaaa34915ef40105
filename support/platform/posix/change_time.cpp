#include "support/platform/posix/change_time.h"

#include <sys/vfs.h>
#include <time.h>
#include <algorithm>
#include <iterator>

namespace support::platform::posix {
namespace {

// Where the times show whole seconds the file system may count in seconds (or two, as FAT).
constexpr std::int64_t WholeSecondGranularity = 2 * NanosecondsPerSecond;
// Finer file systems: the coarsest of them (exFAT) counts in 10 ms.
constexpr std::int64_t FineGranularity = 20 * 1000000;

constexpr std::uint32_t OverlayFileSystem = 0x794C7630;

// The local file systems by magic number, and whether chmod sets exactly the mode it accepts
// (the POSIX ones; vfat, exfat and ntfs3 map modes onto what they keep, and overlayfs onto
// whatever its upper layer is).
struct LocalFileSystem {
  std::uint32_t type;
  bool appliesModes;
};

constexpr LocalFileSystem LocalFileSystems[] = {
    {0xEF53, true},              // ext2, ext3, ext4
    {0x01021994, true},          // tmpfs
    {0x858458F6, true},          // ramfs
    {0x58465342, true},          // xfs
    {0x9123683E, true},          // btrfs
    {0xF2F52010, true},          // f2fs
    {0xCA451A4E, true},          // bcachefs
    {0x2FC12FC1, true},          // zfs
    {0x3153464A, true},          // jfs
    {0x52654973, true},          // reiserfs
    {OverlayFileSystem, false},  // overlayfs
    {0x4D44, false},             // vfat
    {0x2011BAB0, false},         // exfat
    {0x7366746E, false},         // ntfs3
};

// File times are taken from the coarse clock, up to one of its ticks behind the real time.
std::int64_t CoarseTick() {
  static const std::int64_t tick = [] {
    timespec resolution{};
    if (::clock_getres(CLOCK_REALTIME_COARSE, &resolution) != 0) {
      return NanosecondsPerSecond / 100;
    }
    return resolution.tv_sec * NanosecondsPerSecond + resolution.tv_nsec;
  }();
  return tick;
}

}  // namespace

std::int64_t Nanoseconds(const statx_timestamp& time) {
  return time.tv_sec * NanosecondsPerSecond + time.tv_nsec;
}

std::int64_t NowNanoseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return now.tv_sec * NanosecondsPerSecond + now.tv_nsec;
}

bool SettledBefore(std::int64_t newestChange, bool wholeSeconds, std::int64_t readStart) {
  const std::int64_t granularity = wholeSeconds ? WholeSecondGranularity : FineGranularity;
  return newestChange + granularity + 2 * CoarseTick() < readStart;
}

namespace {

// The file system's magic number, or 0.
std::uint32_t FileSystemType(int fd) {
  struct statfs facts;
  if (::fstatfs(fd, &facts) != 0) return 0;
  return static_cast<std::uint32_t>(facts.f_type);
}

const LocalFileSystem* LocalOfType(std::uint32_t type) {
  const auto found =
      std::find_if(std::begin(LocalFileSystems), std::end(LocalFileSystems),
                   [type](const LocalFileSystem& known) { return known.type == type; });
  return found == std::end(LocalFileSystems) ? nullptr : found;
}

}  // namespace

bool IsLocalType(std::uint32_t fileSystemType) { return LocalOfType(fileSystemType) != nullptr; }

bool AppliesModes(std::uint32_t fileSystemType) {
  const LocalFileSystem* local = LocalOfType(fileSystemType);
  return local != nullptr && local->appliesModes;
}

bool IsLocalFileSystem(int fd) { return IsLocalType(FileSystemType(fd)); }

bool ReportsEveryChange(int fd) {
  const std::uint32_t type = FileSystemType(fd);
  return type != OverlayFileSystem && IsLocalType(type);
}

}  // namespace support::platform::posix
