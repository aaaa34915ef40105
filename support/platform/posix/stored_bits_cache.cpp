#include "support/platform/posix/stored_bits_cache.h"

#include <mutex>
#include <unordered_map>

#include "support/platform/posix/change_time.h"

namespace support::platform::posix {
namespace {

constexpr std::size_t MaxKeptAnswers = 100000;

struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode;
  }
};

struct IdentityHash {
  std::size_t operator()(const FileIdentity& identity) const {
    return std::hash<std::uint64_t>()(identity.inode * 0x9E3779B97F4A7C15ULL ^ identity.device);
  }
};

struct KeptAnswer {
  std::int64_t changed = 0;  // the change time it was read under
  StoredBitsAnswer answer;
};

struct Cache {
  std::mutex lock;
  std::unordered_map<FileIdentity, KeptAnswer, IdentityHash> answers;
};

Cache& TheCache() {
  static Cache cache;
  return cache;
}

FileIdentity IdentityOf(const struct statx& status) {
  const std::uint64_t device =
      (static_cast<std::uint64_t>(status.stx_dev_major) << 32) | status.stx_dev_minor;
  return FileIdentity{device, status.stx_ino};
}

}  // namespace

bool KeptStoredBits(const struct statx& status, StoredBitsAnswer* answer) {
  Cache& cache = TheCache();
  const std::lock_guard<std::mutex> hold(cache.lock);
  const auto kept = cache.answers.find(IdentityOf(status));
  if (kept == cache.answers.end() || kept->second.changed != Nanoseconds(status.stx_ctime)) {
    return false;
  }
  *answer = kept->second.answer;
  return true;
}

void KeepStoredBits(const struct statx& status, const StoredBitsAnswer& answer,
                    std::int64_t readStart) {
  const std::int64_t changed = Nanoseconds(status.stx_ctime);
  if (!SettledBefore(changed, status.stx_ctime.tv_nsec == 0, readStart)) return;
  Cache& cache = TheCache();
  const std::lock_guard<std::mutex> hold(cache.lock);
  if (cache.answers.size() >= MaxKeptAnswers) cache.answers.clear();
  cache.answers[IdentityOf(status)] = KeptAnswer{changed, answer};
}

void ForgetStoredBits() {
  Cache& cache = TheCache();
  const std::lock_guard<std::mutex> hold(cache.lock);
  cache.answers.clear();
}

}  // namespace support::platform::posix
