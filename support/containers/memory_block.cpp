#include "support/containers/memory_block.h"

#include <cstring>

namespace support {

MemoryBlock::MemoryBlock() : size(0), handle(nullptr), data(nullptr) {}

MemoryBlock::MemoryBlock(std::int32_t bytes) : size(0), handle(nullptr), data(nullptr) {
  Allocate(bytes);
}

MemoryBlock::~MemoryBlock() { Free(); }

bool MemoryBlock::Allocate(std::int32_t bytes) {
  if (handle != nullptr || bytes <= 0) {
    return false;
  }
  platform::LocalHandle block = platform::LocalAllocZeroed(static_cast<std::size_t>(bytes));
  if (block == nullptr) {
    return false;
  }
  void* address = platform::LocalLockBlock(block);
  if (address == nullptr) {
    // A block that cannot be locked is of no use; give it back rather than hold it half-made.
    platform::LocalFreeBlock(block);
    return false;
  }
  handle = block;
  data = static_cast<std::uint8_t*>(address);
  size = bytes;
  Clear();
  return true;
}

void MemoryBlock::Clear() {
  if (handle != nullptr) {
    std::memset(data, 0, static_cast<std::size_t>(size));
  }
}

void MemoryBlock::Free() {
  if (handle != nullptr) {
    // Released while still locked: the platform allows it, and the lock is never dropped early.
    platform::LocalFreeBlock(handle);
  }
  handle = nullptr;
  data = nullptr;
  size = 0;
}

}  // namespace support
