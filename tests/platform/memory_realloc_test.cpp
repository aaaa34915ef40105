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
