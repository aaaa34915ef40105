// Local memory of the posix backend. Windows hands out movable blocks that are locked to get an
// address; here a block never moves, so the handle is the block itself and locking is the
// identity. calloc gives the zero fill that LMEM_ZEROINIT promises to small blocks; large ones
// are mapped from the kernel, whose fresh pages are zero already.
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "support/platform/failure_counts.h"
#include "support/platform/platform.h"

namespace support::platform {

namespace {

// Blocks of this size and more are mapped on their own, as transparent huge pages where the
// kernel offers them on request: a listing of 50,000 entries holds 53 MB, and faulting that in
// 4 KiB pages costs more than reading the tree. Their fresh pages need no zeroing of ours, and
// one that grows keeps its pages (mremap) and gains zero pages.
constexpr std::size_t HugePageBytes = std::size_t{2} << 20;

std::size_t RoundedToHugePages(std::size_t bytes) {
  return (bytes + HugePageBytes - 1) / HugePageBytes * HugePageBytes;
}

// The largest block kept for reuse once freed: a listing of 100,000 entries.
constexpr std::size_t MaxSpareBytes = std::size_t{128} << 20;

// The mapped blocks and their mapped lengths: free and re-allocation must tell them from the
// heap's. The spare is the largest mapped block freed (at most MaxSpareBytes), kept for the next
// request that need not be zero and fits it, so that a host listing again writes pages it has
// already: fresh huge pages cost the kernel's zeroing, and on a machine whose memory is full of
// cached files, reclaiming room for them first.
struct MappedBlocks {
  std::mutex lock;
  std::map<void*, std::size_t> lengths;
  void* spare = nullptr;
  std::size_t spareLength = 0;
};

MappedBlocks& Mapped() {
  static MappedBlocks blocks;
  return blocks;
}

void RememberMapped(void* block, std::size_t length) {
  const std::lock_guard<std::mutex> hold(Mapped().lock);
  Mapped().lengths[block] = length;
}

// The mapped length of `block`, taken out of the table; 0 for a heap block. A mapping is
// page-aligned, which no heap block of ours is asked to be, so most heap blocks never reach
// the table.
std::size_t ForgetMapped(void* block) {
  if (reinterpret_cast<std::uintptr_t>(block) % 4096 != 0) return 0;
  const std::lock_guard<std::mutex> hold(Mapped().lock);
  const auto found = Mapped().lengths.find(block);
  if (found == Mapped().lengths.end()) return 0;
  const std::size_t length = found->second;
  Mapped().lengths.erase(found);
  return length;
}

// Keeps a freed mapped block as the spare when it is larger than the one kept, and gives the
// other back.
void KeepOrUnmap(void* block, std::size_t length) {
  void* released = block;
  std::size_t releasedLength = length;
  if (length <= MaxSpareBytes) {
    const std::lock_guard<std::mutex> hold(Mapped().lock);
    if (length > Mapped().spareLength) {
      std::swap(released, Mapped().spare);
      std::swap(releasedLength, Mapped().spareLength);
    }
  }
  if (released != nullptr) ::munmap(released, releasedLength);
}

// The spare when it holds `bytes`; null otherwise.
void* TakeSpare(std::size_t bytes) {
  const std::size_t length = RoundedToHugePages(bytes);
  const std::lock_guard<std::mutex> hold(Mapped().lock);
  MappedBlocks& blocks = Mapped();
  if (blocks.spare == nullptr || blocks.spareLength < length) return nullptr;
  void* block = blocks.spare;
  blocks.lengths[block] = blocks.spareLength;
  blocks.spare = nullptr;
  blocks.spareLength = 0;
  return block;
}

void* MapZeroed(std::size_t bytes) {
  const std::size_t length = RoundedToHugePages(bytes);
  void* block = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) return nullptr;
  ::madvise(block, length, MADV_HUGEPAGE);  // only advice: without it the block still works
  RememberMapped(block, length);
  return block;
}

// A mapped block grown to `newBytes`: the pages it has stay where they are or move with it, and
// the ones added are the kernel's zero pages. The bytes between the old size and the old length
// are zeroed here: a block taken from the spare may hold old data there.
void* GrowMapped(void* block, std::size_t length, std::size_t oldBytes, std::size_t newBytes) {
  const std::size_t newLength = RoundedToHugePages(newBytes);
  void* grown = block;
  if (newLength > length) {
    grown = ::mremap(block, length, newLength, MREMAP_MAYMOVE);
    if (grown == MAP_FAILED) {
      RememberMapped(block, length);
      return nullptr;
    }
    ::madvise(grown, newLength, MADV_HUGEPAGE);
  }
  RememberMapped(grown, std::max(length, newLength));
  std::memset(static_cast<char*>(grown) + oldBytes, 0, std::min(newBytes, length) - oldBytes);
  return grown;
}

// A heap block grown into a mapped one: copied once, the rest left to the zero pages.
void* MoveIntoMapping(void* block, std::size_t oldBytes, std::size_t newBytes) {
  void* mapped = MapZeroed(newBytes);
  if (mapped == nullptr) return nullptr;
  std::memcpy(mapped, block, oldBytes);
  std::free(block);
  return mapped;
}

}  // namespace

LocalHandle LocalAllocZeroed(std::size_t bytes) {
  // Every request counts against the hook, also one that is refused below, so that a test can
  // count the calls a function makes without knowing the sizes.
  if (TakeAllocationFailure()) {
    return nullptr;
  }
  // Windows would hand out an already discarded block that cannot be locked; nobody here has a
  // use for that, so an empty request simply fails.
  if (bytes == 0) {
    return nullptr;
  }
  if (bytes >= HugePageBytes) return MapZeroed(bytes);
  return std::calloc(bytes, 1);
}

void* LocalLockBlock(LocalHandle handle) { return handle; }

void LocalFreeBlock(LocalHandle handle) {
  if (handle == nullptr) return;
  const std::size_t length = ForgetMapped(handle);
  if (length != 0) {
    KeepOrUnmap(handle, length);
  } else {
    std::free(handle);
  }
}

LocalHandle LocalAllocUnfilled(std::size_t bytes) {
  if (TakeAllocationFailure()) {
    return nullptr;
  }
  if (bytes == 0) {
    return nullptr;
  }
  void* block = bytes < HugePageBytes ? std::malloc(bytes) : TakeSpare(bytes);
  if (block == nullptr && bytes >= HugePageBytes) block = MapZeroed(bytes);
#ifndef NDEBUG
  // Debug builds fill it, so that a caller reading a byte it never wrote shows in its tests.
  if (block != nullptr) std::memset(block, 0xA5, bytes);
#endif
  return block;
}

// realloc moves a large heap block by remapping its pages rather than copying them, so a table
// that doubles touches each page once; a mapped block does the same through mremap.
LocalHandle LocalReAllocZeroed(LocalHandle handle, std::size_t oldBytes, std::size_t newBytes) {
  if (TakeAllocationFailure()) {
    return nullptr;
  }
  if (!handle || newBytes < oldBytes || newBytes == 0) {
    return nullptr;
  }
  const std::size_t length = ForgetMapped(handle);
  if (length != 0) return GrowMapped(handle, length, oldBytes, newBytes);
  if (newBytes >= HugePageBytes) return MoveIntoMapping(handle, oldBytes, newBytes);
  void* grown = std::realloc(handle, newBytes);
  if (grown) {
    std::memset(static_cast<char*>(grown) + oldBytes, 0, newBytes - oldBytes);
  }
  return grown;
}

}  // namespace support::platform
