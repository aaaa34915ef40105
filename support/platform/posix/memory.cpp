// Local memory of the posix backend. Windows hands out movable blocks that are locked to get an
// address; here a block never moves, so the handle is the heap block itself and locking is the
// identity. calloc gives the zero fill that LMEM_ZEROINIT promises.
#include <cstdlib>
#include <cstring>

#include "support/platform/failure_counts.h"
#include "support/platform/platform.h"

#include <sys/mman.h>
#include <cstring>

namespace support::platform {

namespace {

// Blocks of this size and more are laid out on transparent huge pages where the kernel offers
// them on request: a listing of 50,000 entries holds 53 MB, and faulting that in 4 KiB pages
// costs more than reading the tree. free() releases them like any other block.
constexpr std::size_t HugePageBytes = std::size_t{2} << 20;

void* AllocateOnHugePages(std::size_t bytes) {
  const std::size_t rounded = (bytes + HugePageBytes - 1) / HugePageBytes * HugePageBytes;
  void* block = std::aligned_alloc(HugePageBytes, rounded);
  if (block == nullptr) return nullptr;
  ::madvise(block, rounded, MADV_HUGEPAGE);  // only advice: without it the block still works
  std::memset(block, 0, bytes);
  return block;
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
  if (bytes >= HugePageBytes) return AllocateOnHugePages(bytes);
  return std::calloc(bytes, 1);
}

void* LocalLockBlock(LocalHandle handle) { return handle; }

void LocalFreeBlock(LocalHandle handle) { std::free(handle); }

// realloc moves a large block by remapping its pages rather than copying them, so a table that
// doubles touches each page once.
LocalHandle LocalReAllocZeroed(LocalHandle handle, std::size_t oldBytes, std::size_t newBytes) {
  if (TakeAllocationFailure()) {
    return nullptr;
  }
  if (!handle || newBytes < oldBytes || newBytes == 0) {
    return nullptr;
  }
  void* grown = std::realloc(handle, newBytes);
  if (grown) {
    std::memset(static_cast<char*>(grown) + oldBytes, 0, newBytes - oldBytes);
  }
  return grown;
}

}  // namespace support::platform
