#include "support/platform/posix/mount_modes.h"

#include <sys/vfs.h>

#include <mutex>
#include <unordered_map>

namespace support::platform::posix {
namespace {

constexpr std::uint32_t FileSystemsApplyingModes[] = {
    0xEF53,      // ext2, ext3, ext4
    0x01021994,  // tmpfs
    0x858458F6,  // ramfs
    0x58465342,  // xfs
    0x9123683E,  // btrfs
    0xF2F52010,  // f2fs
    0xCA451A4E,  // bcachefs
    0x2FC12FC1,  // zfs
    0x3153464A,  // jfs
    0x52654973,  // reiserfs
};

// At most this many mounts are remembered; the table starts afresh beyond.
constexpr std::size_t MaxMounts = 256;

struct Mounts {
  std::mutex lock;
  std::unordered_map<std::uint64_t, bool> applyModes;
};

Mounts& TheMounts() {
  static Mounts mounts;
  return mounts;
}

bool TypeAppliesModes(const char* path) {
  struct statfs facts;
  if (::statfs(path, &facts) != 0) return false;
  for (const std::uint32_t type : FileSystemsApplyingModes) {
    if (static_cast<std::uint32_t>(facts.f_type) == type) return true;
  }
  return false;
}

}  // namespace

bool MountAppliesModes(std::uint64_t uniqueMountId, const char* pathOnMount) {
  if (uniqueMountId == 0) return false;
  Mounts& mounts = TheMounts();
  {
    const std::lock_guard<std::mutex> hold(mounts.lock);
    const auto known = mounts.applyModes.find(uniqueMountId);
    if (known != mounts.applyModes.end()) return known->second;
  }
  const bool applies = TypeAppliesModes(pathOnMount);
  const std::lock_guard<std::mutex> hold(mounts.lock);
  if (mounts.applyModes.size() >= MaxMounts) mounts.applyModes.clear();
  mounts.applyModes[uniqueMountId] = applies;
  return applies;
}

}  // namespace support::platform::posix
