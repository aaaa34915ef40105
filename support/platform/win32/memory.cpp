// Local memory: the real movable, zero-filled blocks of LocalAlloc, behind the allocation hook.
#include <windows.h>

#include "support/platform/failure_counts.h"
#include "support/platform/platform.h"

namespace support::platform {

LocalHandle LocalAllocZeroed(std::size_t bytes) {
  // Every request counts, also one refused below, as on the posix backend.
  if (TakeAllocationFailure()) {
    ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // A zero-byte movable block comes back already discarded and cannot be locked: refused here
  // as on the posix backend, so that no caller holds a handle it cannot use.
  if (bytes == 0) return nullptr;
  return ::LocalAlloc(LMEM_MOVEABLE | LMEM_ZEROINIT, bytes);
}

void* LocalLockBlock(LocalHandle handle) { return handle ? ::LocalLock(handle) : nullptr; }

void LocalFreeBlock(LocalHandle handle) {
  if (handle) ::LocalFree(handle);
}

LocalHandle LocalAllocUnfilled(std::size_t bytes) {
  if (TakeAllocationFailure()) {
    ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (bytes == 0) return nullptr;
  return ::LocalAlloc(LMEM_MOVEABLE, bytes);
}

LocalHandle LocalReAllocZeroed(LocalHandle handle, std::size_t oldBytes, std::size_t newBytes) {
  if (TakeAllocationFailure()) {
    ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (!handle || newBytes < oldBytes || newBytes == 0) return nullptr;
  return ::LocalReAlloc(handle, newBytes, LMEM_MOVEABLE | LMEM_ZEROINIT);
}

}  // namespace support::platform
