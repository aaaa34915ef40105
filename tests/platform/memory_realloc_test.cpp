// Growing a local-memory block in place of obtaining a new one and copying.
#include <gtest/gtest.h>

#include <cstring>

#include "support/platform/platform.h"
#include "support/platform/test_hooks.h"

namespace {

using namespace support::platform;

TEST(LocalReAllocZeroed, KeepsTheContentAndZeroesTheRest) {
  for (const std::size_t grown : {std::size_t{64}, std::size_t{1} << 20, std::size_t{64} << 20}) {
    LocalHandle handle = LocalAllocZeroed(32);
    ASSERT_NE(nullptr, handle);
    std::memset(LocalLockBlock(handle), 0x5A, 32);
    handle = LocalReAllocZeroed(handle, 32, grown);
    ASSERT_NE(nullptr, handle);
    const auto* bytes = static_cast<const unsigned char*>(LocalLockBlock(handle));
    for (std::size_t i = 0; i < grown; ++i) ASSERT_EQ(i < 32 ? 0x5A : 0, bytes[i]) << i;
    LocalFreeBlock(handle);
  }
}

// Large blocks are mapped on their own and grow by remapping: the content moves with them, the
// bytes added (also those beyond the old size within its last huge page) read as zero, and a
// block freed and asked for again is zero where the last one was written.
TEST(LocalReAllocZeroed, LargeBlocksKeepTheContentAndZeroTheRest) {
  constexpr std::size_t MiB = std::size_t{1} << 20;
  const struct {
    std::size_t first, grown;
  } steps[] = {{3 * MiB + 5, 3 * MiB + 4096}, {3 * MiB + 5, 9 * MiB + 3}, {MiB, 2 * MiB}};
  for (int round = 0; round < 2; ++round) {
    for (const auto& step : steps) {
      SCOPED_TRACE(testing::Message() << step.first << " -> " << step.grown);
      LocalHandle handle = LocalAllocZeroed(step.first);
      ASSERT_NE(nullptr, handle);
      auto* first = static_cast<unsigned char*>(LocalLockBlock(handle));
      for (std::size_t i = 0; i < step.first; ++i) ASSERT_EQ(0, first[i]) << i;
      std::memset(first, 0x3C, step.first);
      handle = LocalReAllocZeroed(handle, step.first, step.grown);
      ASSERT_NE(nullptr, handle);
      auto* bytes = static_cast<unsigned char*>(LocalLockBlock(handle));
      for (std::size_t i = 0; i < step.grown; ++i) {
        ASSERT_EQ(i < step.first ? 0x3C : 0, bytes[i]) << i;
      }
      std::memset(bytes, 0x77, step.grown);  // the next round's blocks must not show this
      LocalFreeBlock(handle);
    }
  }
}

// A large block freed may come back from LocalAllocUnfilled with its old bytes; a zero-filled
// request, or the growth of such a block, never shows them.
TEST(LocalReAllocZeroed, BlocksAskedForUnfilledNeverLeakIntoZeroedOnes) {
  constexpr std::size_t MiB = std::size_t{1} << 20;
  const auto allZero = [](LocalHandle handle, std::size_t from, std::size_t to) {
    const auto* bytes = static_cast<const unsigned char*>(LocalLockBlock(handle));
    for (std::size_t i = from; i < to; ++i) {
      if (bytes[i] != 0) return false;
    }
    return true;
  };
  LocalHandle dirty = LocalAllocUnfilled(4 * MiB);
  ASSERT_NE(nullptr, dirty);
  std::memset(LocalLockBlock(dirty), 0x11, 4 * MiB);
  LocalFreeBlock(dirty);

  LocalHandle zeroed = LocalAllocZeroed(4 * MiB);
  ASSERT_NE(nullptr, zeroed);
  EXPECT_TRUE(allZero(zeroed, 0, 4 * MiB));
  LocalFreeBlock(zeroed);

  dirty = LocalAllocUnfilled(4 * MiB);
  ASSERT_NE(nullptr, dirty);
  std::memset(LocalLockBlock(dirty), 0x22, 4 * MiB);
  LocalFreeBlock(dirty);
  LocalHandle grown = LocalAllocUnfilled(3 * MiB);
  ASSERT_NE(nullptr, grown);
  std::memset(LocalLockBlock(grown), 0x33, 3 * MiB);
  grown = LocalReAllocZeroed(grown, 3 * MiB, 5 * MiB);
  ASSERT_NE(nullptr, grown);
  const auto* bytes = static_cast<const unsigned char*>(LocalLockBlock(grown));
  EXPECT_EQ(0x33, bytes[0]);
  EXPECT_EQ(0x33, bytes[3 * MiB - 1]);
  EXPECT_TRUE(allZero(grown, 3 * MiB, 5 * MiB));
  LocalFreeBlock(grown);
}

TEST(LocalReAllocZeroed, FailureLeavesTheBlockAsItWas) {
  LocalHandle handle = LocalAllocZeroed(16);
  ASSERT_NE(nullptr, handle);
  std::memset(LocalLockBlock(handle), 0x11, 16);
  FailNthAllocation(1);
  EXPECT_EQ(nullptr, LocalReAllocZeroed(handle, 16, 4096));
  EXPECT_EQ(nullptr, LocalReAllocZeroed(handle, 16, 8));  // never shrinks
  EXPECT_EQ(nullptr, LocalReAllocZeroed(nullptr, 0, 8));
  const auto* bytes = static_cast<const unsigned char*>(LocalLockBlock(handle));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(0x11, bytes[i]);
  LocalFreeBlock(handle);
}

}  // namespace
