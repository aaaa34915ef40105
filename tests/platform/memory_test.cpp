/*
 * Checks the zero-filled local blocks of the platform layer together with the hook that makes one
 * chosen allocation fail. The fixture's helper requests a block, remembers its handle and reports
 * only success or failure, so most tests read as a sequence of expected outcomes. The hook is set
 * through a free function and its count runs on across requests, so each test that uses it depends
 * on the exact order of its calls.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "support/platform/platform.h"
#include "support/platform/test_hooks.h"

namespace {

namespace platform = support::platform;

class LocalMemory : public ::testing::Test {
 protected:
  void TearDown() override {
    // Disarms the hook first, since a failure still pending at the end of a test would otherwise
    // strike a request of a later one.
    platform::FailNthAllocation(0);
    for (platform::LocalHandle handle : held_) {
      platform::LocalFreeBlock(handle);
    }
  }

  // Allocates `bytes`, keeping every block until the test ends; true when a block was given.
  bool Allocates(std::size_t bytes = 16) {
    platform::LocalHandle handle = platform::LocalAllocZeroed(bytes);
    if (handle != nullptr) {
      held_.push_back(handle);
    }
    return handle != nullptr;
  }

  std::vector<platform::LocalHandle> held_;
};

bool AllZero(const void* address, std::size_t bytes) {
  const auto* p = static_cast<const std::uint8_t*>(address);
  for (std::size_t i = 0; i < bytes; ++i) {
    if (p[i] != 0) {
      return false;
    }
  }
  return true;
}

TEST_F(LocalMemory, BlocksAreZeroFilledEvenWhereMemoryWasUsedBefore) {
  // Dirty and release blocks of the same size first, so that a reused block would show.
  for (int round = 0; round < 8; ++round) {
    // Requested directly because Allocates would keep the block; freeing it within the round is
    // what lets the next round receive the same memory.
    platform::LocalHandle handle = platform::LocalAllocZeroed(4096);
    ASSERT_NE(handle, nullptr);
    auto* data = static_cast<std::uint8_t*>(platform::LocalLockBlock(handle));
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(AllZero(data, 4096)) << "round " << round;
    // No byte of this pattern is zero, so a reused block that was not cleared fails the check at
    // its first byte.
    std::memset(data, 0xA5, 4096);
    platform::LocalFreeBlock(handle);
  }
}

TEST_F(LocalMemory, LockingGivesOneStableAddressForTheWholeLife) {
  platform::LocalHandle handle = platform::LocalAllocZeroed(100);
  ASSERT_NE(handle, nullptr);
  // Handed to the fixture before the assertions that may leave the test early, so teardown still
  // frees it.
  held_.push_back(handle);
  void* first = platform::LocalLockBlock(handle);
  ASSERT_NE(first, nullptr);
  std::memset(first, 7, 100);
  ASSERT_TRUE(Allocates(100000));  // other traffic must not move the block
  EXPECT_EQ(platform::LocalLockBlock(handle), first);
  EXPECT_EQ(static_cast<std::uint8_t*>(first)[99], 7);
}

TEST_F(LocalMemory, RequestOfZeroBytesFails) {
  EXPECT_EQ(platform::LocalAllocZeroed(0), nullptr);
  EXPECT_TRUE(Allocates(1));
}

TEST_F(LocalMemory, ReleasingNullIsHarmless) {
  platform::LocalFreeBlock(nullptr);
  EXPECT_TRUE(Allocates());
}

struct HookCase {
  int nth;
};

class AllocationHook : public LocalMemory, public ::testing::WithParamInterface<HookCase> {};

TEST_P(AllocationHook, OnlyTheNthAllocationFailsThenAllWorkAgain) {
  const int nth = GetParam().nth;
  platform::FailNthAllocation(nth);
  // For nth 3 this makes six requests: 1 and 2 succeed, 3 fails, and 4 to 6 show that the hook
  // fires once.
  for (int call = 1; call <= nth + 3; ++call) {
    EXPECT_EQ(Allocates(), call != nth) << "allocation " << call;
  }
}

INSTANTIATE_TEST_SUITE_P(Positions, AllocationHook,
                         ::testing::Values(HookCase{1}, HookCase{2}, HookCase{3}, HookCase{7}));

TEST_F(LocalMemory, HookCountsAZeroByteRequestLikeAnyOther) {
  platform::FailNthAllocation(2);
  EXPECT_EQ(platform::LocalAllocZeroed(0), nullptr);  // first request, refused for its size
  EXPECT_FALSE(Allocates());                          // second request, failed by the hook
  EXPECT_TRUE(Allocates());
}

TEST_F(LocalMemory, ZeroOrNegativeSwitchesTheHookOff) {
  for (int off : {0, -1}) {
    platform::FailNthAllocation(1);
    platform::FailNthAllocation(off);
    for (int call = 0; call < 3; ++call) {
      EXPECT_TRUE(Allocates()) << "off value " << off << ", allocation " << call;
    }
  }
}

TEST_F(LocalMemory, ArmingAgainCountsFromNow) {
  platform::FailNthAllocation(1);
  // Replaces the pending count of 1; if that were still in force, the first request below would
  // fail.
  platform::FailNthAllocation(3);
  EXPECT_TRUE(Allocates());
  EXPECT_TRUE(Allocates());
  EXPECT_FALSE(Allocates());
  EXPECT_TRUE(Allocates());
}

}  // namespace
