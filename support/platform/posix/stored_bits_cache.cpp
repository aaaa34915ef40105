#include "support/platform/posix/stored_bits_cache.h"

#include <sys/mman.h>

#include <atomic>
#include <functional>
#include <cstdint>
#include <mutex>

#include "support/platform/posix/change_time.h"

namespace support::platform::posix {
namespace {

// Two slots per line of 64 bytes, the line chosen by the file's place: a file whose line two
// others took since is read again. The table is one block of 2 MiB, mapped at the first answer
// kept and asked to be one huge page, so a lookup costs one memory access and no page-table
// walk of its own.
constexpr unsigned LineBits = 15;
constexpr std::size_t LineCount = std::size_t{1} << LineBits;

struct Slot {
  std::uint64_t device;
  std::uint64_t inode;
  std::int64_t changed;  // the change time the answer was read under
  std::uint32_t bits;
  std::uint32_t stamp;  // the generation it was kept in, shifted left, and whether it was present
};

struct alignas(64) Line {
  Slot slots[2];  // the newer first
};

constexpr std::size_t TableBytes = LineCount * sizeof(Line);

struct Cache {
  std::mutex lock;
  std::atomic<Line*> lines{nullptr};  // set once, under the lock
  std::uint32_t generation = 1;  // a slot of another generation (0: never written) is empty
};

Cache& TheCache() {
  static Cache cache;
  return cache;
}

// The table at a boundary of its own size, so that it can be one huge page; its pages are the
// kernel's zero pages until written. Null when no memory is left.
Line* MapTable() {
  void* mapped = ::mmap(nullptr, 2 * TableBytes, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (start + TableBytes - 1) & ~(TableBytes - 1);
  if (aligned > start) ::munmap(mapped, aligned - start);
  ::munmap(reinterpret_cast<void*>(aligned + TableBytes), start + TableBytes - aligned);
  ::madvise(reinterpret_cast<void*>(aligned), TableBytes, MADV_HUGEPAGE);
  return reinterpret_cast<Line*>(aligned);
}

std::uint64_t DeviceOf(const struct statx& status) {
  return (static_cast<std::uint64_t>(status.stx_dev_major) << 32) | status.stx_dev_minor;
}

Line* LineOf(Line* lines, std::uint64_t place) { return lines + (place >> (64 - LineBits)); }

bool Holds(const Slot& slot, std::uint32_t generation, std::uint64_t device, std::uint64_t inode) {
  return (slot.stamp >> 1) == generation && slot.device == device && slot.inode == inode;
}

}  // namespace

std::uint64_t FolderPlace(std::string_view folder) { return std::hash<std::string_view>()(folder); }

std::uint64_t StoredBitsPlace(std::uint64_t folderPlace, std::string_view name) {
  const std::uint64_t mixed =
      (folderPlace ^ std::hash<std::string_view>()(name) * 0xFF51AFD7ED558CCDULL) *
      0x9E3779B97F4A7C15ULL;
  return mixed | 1;
}

void PrefetchStoredBits(std::uint64_t place) {
  Line* const lines = TheCache().lines.load(std::memory_order_relaxed);
  if (lines != nullptr) __builtin_prefetch(LineOf(lines, place));
}

bool KeptStoredBits(std::uint64_t place, const struct statx& status, StoredBitsAnswer* answer) {
  const std::uint64_t device = DeviceOf(status);
  Cache& cache = TheCache();
  const std::lock_guard<std::mutex> hold(cache.lock);
  Line* const lines = cache.lines.load(std::memory_order_relaxed);
  if (lines == nullptr) return false;
  for (const Slot& slot : LineOf(lines, place)->slots) {
    if (!Holds(slot, cache.generation, device, status.stx_ino)) continue;
    if (slot.changed != Nanoseconds(status.stx_ctime)) return false;
    answer->present = (slot.stamp & 1) != 0;
    answer->bits = slot.bits;
    return true;
  }
  return false;
}

void KeepStoredBits(std::uint64_t place, const struct statx& status,
                    const StoredBitsAnswer& answer, std::int64_t readStart, bool atOnce) {
  const std::int64_t changed = Nanoseconds(status.stx_ctime);
  if (!atOnce && !SettledBefore(changed, status.stx_ctime.tv_nsec == 0, readStart)) return;
  const std::uint64_t device = DeviceOf(status);
  Cache& cache = TheCache();
  const std::lock_guard<std::mutex> hold(cache.lock);
  if (cache.lines.load(std::memory_order_relaxed) == nullptr) cache.lines = MapTable();
  Line* const lines = cache.lines.load(std::memory_order_relaxed);
  if (lines == nullptr) return;
  Line& line = *LineOf(lines, place);
  // The file's own older answer is replaced where it stands; anything else moves the newer slot
  // down, and the older one is forgotten.
  if (!Holds(line.slots[0], cache.generation, device, status.stx_ino)) {
    line.slots[1] = line.slots[0];
  }
  line.slots[0] = Slot{device, status.stx_ino, changed, answer.bits,
                       (cache.generation << 1) | (answer.present ? 1u : 0u)};
  if (Holds(line.slots[1], cache.generation, device, status.stx_ino)) line.slots[1] = Slot{};
}

void ForgetStoredBits() {
  Cache& cache = TheCache();
  const std::lock_guard<std::mutex> hold(cache.lock);
  ++cache.generation;
}

}  // namespace support::platform::posix
