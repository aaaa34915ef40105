#include "support/platform/posix/mount_facts.h"

#include <sys/syscall.h>
#include <sys/utsname.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "support/platform/posix/change_time.h"

namespace support::platform::posix {
namespace {

// At most this many mounts are remembered; the table starts afresh beyond.
constexpr std::size_t MaxMounts = 256;

// statmount(2), Linux 6.8, which older headers do not have: the part of its answer read here.
constexpr long StatmountCall = 457;
constexpr std::uint64_t StatmountSuperBlock = 0x01;  // device, magic number, flags
constexpr std::uint64_t StatmountFileSystemType = 0x20;

struct MountIdRequest {
  std::uint32_t size;
  std::uint32_t spare;
  std::uint64_t mountId;
  std::uint64_t param;
};

struct StatmountHead {
  std::uint32_t size;
  std::uint32_t mountOptions;
  std::uint64_t mask;
  std::uint32_t deviceMajor;
  std::uint32_t deviceMinor;
  std::uint64_t magic;
  std::uint32_t superFlags;
  std::uint32_t fileSystemType;  // offset of its name in the strings behind the fixed part
};
constexpr std::size_t StatmountFixedSize = 512;  // the fixed part, spare fields included

// The name of the mount's file system type as the kernel registered it ("ext4", "ext3", ...),
// which tells apart what statfs's magic number does not (ext2, ext3 and ext4 share one); "" where
// it cannot be read or the answer does not agree with the magic number.
std::string TypeNameOf(std::uint64_t uniqueMountId, std::uint32_t magic) {
  alignas(8) char answer[StatmountFixedSize + 256] = {};
  constexpr std::uint64_t wanted = StatmountSuperBlock | StatmountFileSystemType;
  MountIdRequest request{24, 0, uniqueMountId, wanted};
  if (::syscall(StatmountCall, &request, answer, sizeof(answer), 0) != 0) return "";
  StatmountHead head;
  std::memcpy(&head, answer, sizeof(head));
  if ((head.mask & wanted) != wanted || head.magic != magic ||
      StatmountFixedSize + head.fileSystemType >= sizeof(answer)) {
    return "";
  }
  const char* name = answer + StatmountFixedSize + head.fileSystemType;
  const std::size_t room = sizeof(answer) - StatmountFixedSize - head.fileSystemType;
  return std::string(name, ::strnlen(name, room));
}

// Linux 6.13 and later give ext4, xfs, btrfs and tmpfs multigrain times: a file whose change
// time was asked for gets a later one at its next change, even within the same clock tick.
bool GivesLaterTimeAfterQuery(const std::string& typeName) {
  static const bool multigrainKernel = [] {
    struct utsname names {};
    int major = 0, minor = 0;
    return ::uname(&names) == 0 && std::sscanf(names.release, "%d.%d", &major, &minor) == 2 &&
           (major > 6 || (major == 6 && minor >= 13));
  }();
  return multigrainKernel &&
         (typeName == "ext4" || typeName == "xfs" || typeName == "btrfs" || typeName == "tmpfs");
}

struct Mounts {
  std::mutex lock;
  std::unordered_map<std::uint64_t, MountFacts> facts;
};

Mounts& TheMounts() {
  static Mounts mounts;
  return mounts;
}

MountFacts FactsOfType(std::uint64_t uniqueMountId, const char* path) {
  struct statfs facts;
  if (::statfs(path, &facts) != 0) return MountFacts{};
  const auto type = static_cast<std::uint32_t>(facts.f_type);
  return MountFacts{IsLocalType(type), AppliesModes(type),
                    GivesLaterTimeAfterQuery(TypeNameOf(uniqueMountId, type))};
}

MountFacts SharedFactsOf(std::uint64_t uniqueMountId, const char* pathOnMount) {
  Mounts& mounts = TheMounts();
  {
    const std::lock_guard<std::mutex> hold(mounts.lock);
    const auto known = mounts.facts.find(uniqueMountId);
    if (known != mounts.facts.end()) return known->second;
  }
  const MountFacts facts = FactsOfType(uniqueMountId, pathOnMount);
  const std::lock_guard<std::mutex> hold(mounts.lock);
  if (mounts.facts.size() >= MaxMounts) mounts.facts.clear();
  mounts.facts[uniqueMountId] = facts;
  return facts;
}

}  // namespace

MountFacts FactsOfMount(std::uint64_t uniqueMountId, const char* pathOnMount) {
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

}  // namespace support::platform::posix
