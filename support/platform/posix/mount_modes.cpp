/*
 * Answers from a table keyed by unique mount id whether a mount's file system applies modes,
 * asking statfs only for an id the table does not hold.
 */
#include "support/platform/posix/mount_modes.h"

#include <sys/vfs.h>

#include <mutex>
#include <unordered_map>

#include "support/platform/posix/change_time.h"

namespace support::platform::posix {
namespace {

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
  // A failed statfs gives false, which the caller remembers like any other answer.
  return ::statfs(path, &facts) == 0 && AppliesModes(static_cast<std::uint32_t>(facts.f_type));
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
  // Asked with the lock released, so a slow statfs holds up no other thread; two threads may both
  // ask about one new id, and the later store replaces the earlier.
  const bool applies = TypeAppliesModes(pathOnMount);
  const std::lock_guard<std::mutex> hold(mounts.lock);
  if (mounts.applyModes.size() >= MaxMounts) mounts.applyModes.clear();
  mounts.applyModes[uniqueMountId] = applies;
  return applies;
}

}  // namespace support::platform::posix
