#include "support/platform/posix/stored_bits_cache.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "support/platform/posix/change_time.h"

namespace support::platform::posix {
namespace {

// Two slots per line of 64 bytes, the line chosen by the file's place: a file whose line two
// others took since is read again. The table starts small (256 lines, 16 KiB) and grows fourfold,
// to at most 65,536 lines (4 MiB, 131,072 answers), each time the answers kept since it was made
// outnumber its slots; what the smaller table held is dropped then. From 2 MiB on it is asked to
// be made of huge pages, so that a lookup costs one memory access and no page-table walk.
constexpr unsigned FirstLineBits = 8;
constexpr unsigned MostLineBits = 16;
constexpr unsigned HugeLineBits = 15;  // 2 MiB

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

std::size_t TableBytes(unsigned lineBits) { return sizeof(Line) << lineBits; }

// The table's lines and the number of bits that choose a line, in one word (the lines are
// aligned to 64 bytes, the low bits hold the count), so that a prefetch without the lock reads
// the two together.
struct Table {
  Line* lines = nullptr;
  unsigned lineBits = 0;
};

std::uintptr_t Packed(const Table& table) {
  return reinterpret_cast<std::uintptr_t>(table.lines) | table.lineBits;
}

Table Unpacked(std::uintptr_t packed) {
  return Table{reinterpret_cast<Line*>(packed & ~std::uintptr_t{63}),
               static_cast<unsigned>(packed & 63)};
}

struct Cache {
  std::mutex lock;
  std::atomic<std::uintptr_t> table{0};  // Packed; changed under the lock
  std::size_t keptSinceMade = 0;
  std::uint32_t generation = 1;  // a slot of another generation (0: never written) is empty
};

Cache& TheCache() {
  static Cache cache;
  return cache;
}

// A table's lines, their pages the kernel's zero pages until written; from 2 MiB on at a boundary
// of their own size, so that they can be huge pages. Null when no memory is left.
Line* MapTable(unsigned lineBits) {
  const std::size_t bytes = TableBytes(lineBits);
  const bool huge = lineBits >= HugeLineBits;
  const std::size_t mappedBytes = huge ? 2 * bytes : bytes;
  void* mapped =
      ::mmap(nullptr, mappedBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  if (!huge) return static_cast<Line*>(mapped);
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (start + bytes - 1) & ~(bytes - 1);
  if (aligned > start) ::munmap(mapped, aligned - start);
  ::munmap(reinterpret_cast<void*>(aligned + bytes), start + bytes - aligned);
  ::madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
  return reinterpret_cast<Line*>(aligned);
}

// The table to keep the next answer in, made or grown as the count of answers asks; under the
// lock. Its lines are null when no memory is left.
Table TableToKeepIn(Cache& cache) {
  Table table = Unpacked(cache.table.load(std::memory_order_relaxed));
  const std::size_t slots = std::size_t{2} << table.lineBits;
  const bool full = table.lines != nullptr && cache.keptSinceMade >= slots;
  if (table.lines != nullptr && (!full || table.lineBits >= MostLineBits)) return table;
  const unsigned lineBits = table.lines == nullptr ? FirstLineBits : table.lineBits + 2;
  Line* const lines = MapTable(lineBits);
  if (lines == nullptr) return table;
  // A prefetch that read the old table's address may still touch it: a prefetch never faults.
  if (table.lines != nullptr) ::munmap(table.lines, TableBytes(table.lineBits));
  table = Table{lines, lineBits};
  cache.table.store(Packed(table), std::memory_order_relaxed);
  cache.keptSinceMade = 0;
  return table;
}

std::uint64_t DeviceOf(const struct statx& status) {
  return (static_cast<std::uint64_t>(status.stx_dev_major) << 32) | status.stx_dev_minor;
}

Line* LineOf(const Table& table, std::uint64_t place) {
  return table.lines + (place >> (64 - table.lineBits));
}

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
  const Table table = Unpacked(TheCache().table.load(std::memory_order_relaxed));
  if (table.lines != nullptr) __builtin_prefetch(LineOf(table, place));
}

bool KeptStoredBits(std::uint64_t place, const struct statx& status, StoredBitsAnswer* answer) {
  const std::uint64_t device = DeviceOf(status);
  Cache& cache = TheCache();
  const std::lock_guard<std::mutex> hold(cache.lock);
  const Table table = Unpacked(cache.table.load(std::memory_order_relaxed));
  if (table.lines == nullptr) return false;
  for (const Slot& slot : LineOf(table, place)->slots) {
    if (!Holds(slot, cache.generation, device, status.stx_ino)) continue;
    if (slot.changed != Nanoseconds(status.stx_ctime)) return false;
    answer->present = (slot.stamp & 1) != 0;
    answer->bits = slot.bits;
    return true;
  }
  return false;
}

void KeepStoredBits(std::uint64_t place, const struct statx& status, const StoredBitsAnswer& answer,
                    std::int64_t readStart, bool atOnce) {
  const std::int64_t changed = Nanoseconds(status.stx_ctime);
  if (!atOnce && !SettledBefore(changed, status.stx_ctime.tv_nsec == 0, readStart)) return;
  const std::uint64_t device = DeviceOf(status);
  Cache& cache = TheCache();
  const std::lock_guard<std::mutex> hold(cache.lock);
  const Table table = TableToKeepIn(cache);
  if (table.lines == nullptr) return;
  ++cache.keptSinceMade;
  Line& line = *LineOf(table, place);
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
