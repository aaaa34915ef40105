// Local memory: the real movable, zero-filled blocks of LocalAlloc, behind the allocation hook.
#include <windows.h>

#include "support/platform/platform.h"

namespace support::platform {
namespace {

// Allocations left until the one that fails; 0 while the hook is off.
int allocationsUntilFailure = 0;

// Counts one allocation request against the hook; true when this request is the one to fail.
bool ConsumeAllocationHook() {
  if (allocationsUntilFailure <= 0) return false;
  --allocationsUntilFailure;
  return allocationsUntilFailure == 0;
}

}  // namespace

LocalHandle LocalAllocZeroed(std::size_t bytes) {
  // Every request counts, also one refused below, as on the posix backend.
  if (ConsumeAllocationHook()) {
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

LocalHandle LocalReAllocZeroed(LocalHandle handle, std::size_t oldBytes, std::size_t newBytes) {
  if (ConsumeAllocationHook()) {
    ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (!handle || newBytes < oldBytes || newBytes == 0) return nullptr;
  return ::LocalReAlloc(handle, newBytes, LMEM_MOVEABLE | LMEM_ZEROINIT);
}

void FailNthAllocation(int n) { allocationsUntilFailure = n > 0 ? n : 0; }

}  // namespace support::platform
