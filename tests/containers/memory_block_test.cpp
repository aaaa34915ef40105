/*
 * Checks how a MemoryBlock moves between two states: empty, with size 0 and null handle and data,
 * and holding, with both pointers set and size equal to the byte count asked for. Tests drive it
 * through the constructor, Allocate, Clear and Free and then read its fields directly. Allocate
 * works only from the empty state, so a held block changes size by going through Free first. The
 * allocation failure count in support::platform is shared by the tests, and the fixture resets it
 * after each one.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "support/containers/memory_block.h"
#include "support/platform/platform.h"
#include "support/platform/test_hooks.h"

namespace {

using support::MemoryBlock;

void ExpectEmpty(const MemoryBlock& block) {
  EXPECT_EQ(block.size, 0);
  EXPECT_EQ(block.handle, nullptr);
  EXPECT_EQ(block.data, nullptr);
}

void ExpectZeroBytes(const MemoryBlock& block) {
  for (std::int32_t i = 0; i < block.size; ++i) {
    ASSERT_EQ(block.data[i], 0) << "byte " << i;
  }
}

class MemoryBlockTest : public ::testing::Test {
 protected:
  // A test may end while a failure is still armed, so zero is passed here to keep it from hitting
  // an allocation of the next test.
  void TearDown() override { support::platform::FailNthAllocation(0); }
};

TEST_F(MemoryBlockTest, DefaultConstructedIsEmpty) {
  MemoryBlock block;
  ExpectEmpty(block);
}

class MemoryBlockBadCount : public MemoryBlockTest,
                            public ::testing::WithParamInterface<std::int32_t> {};

TEST_P(MemoryBlockBadCount, ConstructorGivesEmptyObject) {
  MemoryBlock block(GetParam());
  ExpectEmpty(block);
}

TEST_P(MemoryBlockBadCount, AllocateRefusesAndStaysEmpty) {
  MemoryBlock block;
  EXPECT_FALSE(block.Allocate(GetParam()));
  ExpectEmpty(block);
}

INSTANTIATE_TEST_SUITE_P(ZeroAndNegative, MemoryBlockBadCount,
                         ::testing::Values(0, -1, -100, INT32_MIN));

TEST_F(MemoryBlockTest, ConstructorWithCountHoldsZeroFilledBlock) {
  MemoryBlock block(100);
  ASSERT_NE(block.handle, nullptr);
  ASSERT_NE(block.data, nullptr);
  EXPECT_EQ(block.size, 100);
  ExpectZeroBytes(block);
}

TEST_F(MemoryBlockTest, ConstructorWhoseAllocationFailsGivesEmptyObject) {
  // Armed right before the constructor so that the block's own allocation is the first one
  // counted. A constructor returns nothing, so the caller learns of the failure only from the
  // empty fields.
  support::platform::FailNthAllocation(1);
  MemoryBlock block(100);
  ExpectEmpty(block);
}

TEST_F(MemoryBlockTest, FailedAllocateLeavesEmptyObjectThatCanAllocateLater) {
  MemoryBlock block;
  support::platform::FailNthAllocation(1);
  EXPECT_FALSE(block.Allocate(100));
  ExpectEmpty(block);
  // The armed failure is used up by the first attempt, so this call succeeds without disarming it.
  EXPECT_TRUE(block.Allocate(100));
  EXPECT_EQ(block.size, 100);
}

TEST_F(MemoryBlockTest, SecondAllocateIsRefusedAndKeepsBlockSizeAndContents) {
  MemoryBlock block(100);
  ASSERT_NE(block.data, nullptr);
  std::memset(block.data, 'x', 100);
  void* handle = block.handle;
  std::uint8_t* data = block.data;

  for (std::int32_t bytes : {100, 50, 200}) {
    EXPECT_FALSE(block.Allocate(bytes)) << bytes;
  }
  EXPECT_EQ(block.handle, handle);
  EXPECT_EQ(block.data, data);
  EXPECT_EQ(block.size, 100);
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(block.data[i], 'x') << "byte " << i;
  }
}

TEST_F(MemoryBlockTest, ClearZeroesTheBlockAndKeepsIt) {
  MemoryBlock block;
  ASSERT_TRUE(block.Allocate(100));
  ExpectZeroBytes(block);
  // The block starts out zero, so without this fill Clear could do nothing and the test would
  // still pass.
  std::memset(block.data, 0xFF, 100);
  void* handle = block.handle;
  std::uint8_t* data = block.data;

  block.Clear();

  EXPECT_EQ(block.handle, handle);
  EXPECT_EQ(block.data, data);
  EXPECT_EQ(block.size, 100);
  ExpectZeroBytes(block);
}

TEST_F(MemoryBlockTest, ClearOnEmptyObjectDoesNothing) {
  MemoryBlock block;
  block.Clear();
  ExpectEmpty(block);
}

TEST_F(MemoryBlockTest, FreeTwiceIsHarmlessAndAllocateWorksAgain) {
  MemoryBlock block(64);
  block.Free();
  ExpectEmpty(block);
  block.Free();
  ExpectEmpty(block);
  ASSERT_TRUE(block.Allocate(32));
  EXPECT_EQ(block.size, 32);
  EXPECT_NE(block.handle, nullptr);
  ExpectZeroBytes(block);
}

TEST_F(MemoryBlockTest, ResizingMeansFreeThenAllocate) {
  MemoryBlock block(10);
  ASSERT_FALSE(block.Allocate(1000));
  block.Free();
  ASSERT_TRUE(block.Allocate(1000));
  EXPECT_EQ(block.size, 1000);
  block.data[999] = 1;  // the whole new size is usable
}

}  // namespace
