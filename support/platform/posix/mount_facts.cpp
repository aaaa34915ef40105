#include "support/platform/posix/mount_facts.h"

#include <sys/vfs.h>

#include <mutex>
#include <unordered_map>

#include "support/platform/posix/change_time.h"

namespace support::platform::posix {
namespace {

// At most this many mounts are remembered; the table starts afresh beyond.
constexpr std::size_t MaxMounts = 256;

struct MountFacts {
  bool local = false;
  bool appliesModes = false;
};

struct Mounts {
  std::mutex lock;
  std::unordered_map<std::uint64_t, MountFacts> facts;
};

Mounts& TheMounts() {
  static Mounts mounts;
  return mounts;
}

MountFacts FactsOfType(const char* path) {
  struct statfs facts;
  if (::statfs(path, &facts) != 0) return MountFacts{};
  const auto type = static_cast<std::uint32_t>(facts.f_type);
  return MountFacts{IsLocalType(type), AppliesModes(type)};
}

MountFacts SharedFactsOf(std::uint64_t uniqueMountId, const char* pathOnMount) {
  Mounts& mounts = TheMounts();
  {
    const std::lock_guard<std::mutex> hold(mounts.lock);
    const auto known = mounts.facts.find(uniqueMountId);
    if (known != mounts.facts.end()) return known->second;
  }
  const MountFacts facts = FactsOfType(pathOnMount);
  const std::lock_guard<std::mutex> hold(mounts.lock);
  if (mounts.facts.size() >= MaxMounts) mounts.facts.clear();
  mounts.facts[uniqueMountId] = facts;
  return facts;
}

MountFacts FactsOf(std::uint64_t uniqueMountId, const char* pathOnMount) {
  if (uniqueMountId == 0) return MountFacts{};
  // A mount's facts never change and its id is never given again: the thread's last answer
  // stands without the lock.
  thread_local std::uint64_t lastId = 0;
  thread_local MountFacts lastFacts;
  if (uniqueMountId == lastId) return lastFacts;
  lastFacts = SharedFactsOf(uniqueMountId, pathOnMount);
  lastId = uniqueMountId;
  return lastFacts;
}

}  // namespace

bool MountAppliesModes(std::uint64_t uniqueMountId, const char* pathOnMount) {
  return FactsOf(uniqueMountId, pathOnMount).appliesModes;
}

bool MountIsLocal(std::uint64_t uniqueMountId, const char* pathOnMount) {
  return FactsOf(uniqueMountId, pathOnMount).local;
}

}  // namespace support::platform::posix
