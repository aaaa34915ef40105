#pragma once
// One owned block of zero-filled local memory, locked for as long as it is held so that its
// address can be used like ordinary memory.
#include <cstdint>

#include "support/platform/platform.h"

namespace support {

class MemoryBlock {
 public:
  // Either all three are zero/null, or the block of `size` bytes is held at `data`.
  std::int32_t size;
  platform::LocalHandle handle;
  std::uint8_t* data;

  MemoryBlock();
  // A count of 0 or less, or a failed allocation, leaves an empty object; test `handle`.
  explicit MemoryBlock(std::int32_t bytes);
  ~MemoryBlock();

  // Two owners would release the same block.
  MemoryBlock(const MemoryBlock&) = delete;
  MemoryBlock& operator=(const MemoryBlock&) = delete;

  // False when a block is already held, when bytes <= 0 or when no memory is left; then nothing
  // changes. To change the size: Free, then Allocate.
  bool Allocate(std::int32_t bytes);
  // Zeroes the held block; nothing when empty.
  void Clear();
  // Releases the block; harmless when empty.
  void Free();
};

}  // namespace support
