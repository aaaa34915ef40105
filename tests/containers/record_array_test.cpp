/*
 * Exercises RecordArray, a counted run of equal-sized byte records in one block, and the RecordAt
 * address helper. The fixture builds three records A, B, C; a test changes the array and compares
 * its contents through Letters, which turns each record into one character. For calls that are to
 * be refused or to fail, a Snapshot taken first is compared afterwards. Failures come from a
 * shared allocation count that is armed just before the call under test and reset in TearDown. A
 * record size can be stored while the array is empty and is fixed while records are held.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "support/containers/record_array.h"
#include "support/platform/platform.h"
#include "support/platform/test_hooks.h"

namespace {

using support::RecordArray;

constexpr std::uint32_t kSize = 8;
using Record = std::array<std::uint8_t, kSize>;

// A record whose eight bytes are all `letter`.
Record Filled(char letter) {
  Record record;
  record.fill(static_cast<std::uint8_t>(letter));
  return record;
}

// One character per record: its letter when all its bytes are that letter, '0' for a zero
// record, '?' for anything mixed. "ABC" is three records A, B, C.
std::string Letters(const RecordArray& array) {
  std::string letters;
  for (std::int32_t i = 0; i < array.count; ++i) {
    const std::uint8_t* record = array.At(i);
    if (record == nullptr) {
      // Stops at the first null so that a count larger than the reachable records shows up as a
      // mismatch, such as "A<null>", instead of a read through a null pointer.
      return letters + "<null>";
    }
    bool uniform = true;
    for (std::uint32_t b = 1; b < array.recordSize; ++b) {
      uniform = uniform && record[b] == record[0];
    }
    letters += !uniform ? '?' : record[0] == 0 ? '0' : static_cast<char>(record[0]);
  }
  return letters;
}

// The record size is a parameter because an empty array may still carry one: 0 after construction
// or Free, the stored value after SetRecordSize.
void ExpectEmpty(const RecordArray& array, std::uint32_t recordSize) {
  EXPECT_EQ(array.handle, nullptr);
  EXPECT_EQ(array.count, 0);
  EXPECT_EQ(array.recordSize, recordSize);
  EXPECT_EQ(array.data, nullptr);
}

// Every field of an array, to show that a refused or failed call changed nothing.
struct Snapshot {
  // Keeps the pointer values only for comparison and never reads through them later; the contents
  // are preserved separately as letters. Comparing handle and data also catches a call that moved
  // the same records to another block.
  explicit Snapshot(const RecordArray& array)
      : handle(array.handle),
        count(array.count),
        recordSize(array.recordSize),
        data(array.data),
        letters(Letters(array)) {}
  void ExpectSame(const RecordArray& array) const {
    EXPECT_EQ(array.handle, handle);
    EXPECT_EQ(array.count, count);
    EXPECT_EQ(array.recordSize, recordSize);
    EXPECT_EQ(array.data, data);
    EXPECT_EQ(Letters(array), letters);
  }
  void* handle;
  std::int32_t count;
  std::uint32_t recordSize;
  std::uint8_t* data;
  std::string letters;
};

// An array of three 8-byte records A, B, C.
class RecordArrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The size must be stored first, since Append without a size argument is refused on an empty
    // array that has none.
    array_.SetRecordSize(kSize);
    for (char letter : {'A', 'B', 'C'}) {
      Record record = Filled(letter);
      ASSERT_TRUE(array_.Append(record.data()));
    }
    ASSERT_EQ(Letters(array_), "ABC");
  }
  void TearDown() override { support::platform::FailNthAllocation(0); }

  RecordArray array_;
  const Record x_ = Filled('X');
};

// ---- Construction, Create, Free ---------------------------------------------------------------

TEST_F(RecordArrayTest, ConstructedArrayIsEmptyWithoutSize) {
  RecordArray array;
  ExpectEmpty(array, 0);
}

struct CreateCase {
  std::int32_t count;
  std::uint32_t recordSize;
};

class RecordArrayCreateRefused : public RecordArrayTest,
                                 public ::testing::WithParamInterface<CreateCase> {};

TEST_P(RecordArrayCreateRefused, OnEmptyArray) {
  RecordArray array;
  EXPECT_FALSE(array.Create(GetParam().count, GetParam().recordSize));
  ExpectEmpty(array, 0);
}

INSTANTIATE_TEST_SUITE_P(BadArguments, RecordArrayCreateRefused,
                         ::testing::Values(CreateCase{0, 8}, CreateCase{-1, 8},
                                           CreateCase{INT32_MIN, 8}, CreateCase{3, 0}));

TEST_F(RecordArrayTest, CreateOnHoldingArrayIsRefusedAndKeepsRecords) {
  Snapshot before(array_);
  EXPECT_FALSE(array_.Create(5, kSize));
  // Even a request smaller than the 24 bytes held is refused; the records have to be freed first.
  EXPECT_FALSE(array_.Create(1, 4));
  before.ExpectSame(array_);
}

TEST_F(RecordArrayTest, CreateGivesZeroRecordsOfTheSize) {
  RecordArray array;
  ASSERT_TRUE(array.Create(4, 12));
  EXPECT_NE(array.handle, nullptr);
  EXPECT_EQ(array.count, 4);
  EXPECT_EQ(array.recordSize, 12u);
  EXPECT_EQ(Letters(array), "0000");
}

TEST_F(RecordArrayTest, CreateWhoseAllocationFailsChangesNothing) {
  RecordArray array;
  // A stored size different from the requested 12 tells the outcomes apart: after the failure it
  // must still be 3, neither 12 nor 0.
  array.SetRecordSize(3);
  support::platform::FailNthAllocation(1);
  EXPECT_FALSE(array.Create(4, 12));
  ExpectEmpty(array, 3);
}

TEST_F(RecordArrayTest, FreeEmptiesAndClearsRecordSizeAndIsHarmlessTwice) {
  array_.Free();
  ExpectEmpty(array_, 0);
  array_.Free();
  ExpectEmpty(array_, 0);
}

TEST_F(RecordArrayTest, ClearAllZeroesEveryRecordAndKeepsThem) {
  Snapshot before(array_);
  array_.ClearAll();
  EXPECT_EQ(Letters(array_), "000");
  EXPECT_EQ(array_.handle, before.handle);
  EXPECT_EQ(array_.count, 3);
}

TEST_F(RecordArrayTest, ClearAllOnEmptyArrayDoesNothing) {
  RecordArray array;
  array.SetRecordSize(kSize);
  array.ClearAll();
  ExpectEmpty(array, kSize);
}

// ---- At, Get, Set ---------------------------------------------------------------------------

TEST_F(RecordArrayTest, AtAndGetAddressRecordsBackToBack) {
  for (std::int32_t i = 0; i < array_.count; ++i) {
    // With 8-byte records index 2 lies at data + 16; no header or padding comes between.
    EXPECT_EQ(array_.At(i), array_.data + i * kSize) << i;
    EXPECT_EQ(array_.Get(i), array_.At(i)) << i;
  }
}

class RecordArrayBadIndex : public RecordArrayTest,
                            public ::testing::WithParamInterface<std::int32_t> {};

// An index equal to count is refused here although Insert accepts it, because no record exists
// there yet.
TEST_P(RecordArrayBadIndex, AtGetAndSetRefuse) {
  const std::int32_t index = GetParam();
  Snapshot before(array_);
  EXPECT_EQ(array_.At(index), nullptr);
  EXPECT_EQ(array_.Get(index), nullptr);
  EXPECT_FALSE(array_.Set(index, x_.data()));
  before.ExpectSame(array_);
}

TEST_P(RecordArrayBadIndex, DeleteRefuses) {
  Snapshot before(array_);
  EXPECT_FALSE(array_.Delete(GetParam()));
  before.ExpectSame(array_);
}

// 3 is count, 4 is count + 1.
INSTANTIATE_TEST_SUITE_P(OutsideTheRecords, RecordArrayBadIndex,
                         ::testing::Values(-1, 3, 4, INT32_MIN, INT32_MAX));

TEST_F(RecordArrayTest, EmptyArrayHasNoRecordAtIndexZero) {
  RecordArray array;
  array.SetRecordSize(kSize);
  EXPECT_EQ(array.At(0), nullptr);
  EXPECT_EQ(array.Get(0), nullptr);
  EXPECT_FALSE(array.Set(0, x_.data()));
  EXPECT_FALSE(array.Delete(0));
  ExpectEmpty(array, kSize);
}

TEST_F(RecordArrayTest, SetCopiesExactlyOneRecord) {
  ASSERT_TRUE(array_.Set(1, x_.data()));
  EXPECT_EQ(Letters(array_), "AXC");
}

TEST_F(RecordArrayTest, SetFromARecordOfTheArrayItself) {
  ASSERT_TRUE(array_.Set(0, array_.At(2)));
  // Source and destination are the same record here, so the copy must leave it as it is: CBC
  // before and after.
  ASSERT_TRUE(array_.Set(1, array_.At(1)));
  EXPECT_EQ(Letters(array_), "CBC");
}

TEST_F(RecordArrayTest, NullSourceIsRefused) {
  Snapshot before(array_);
  EXPECT_FALSE(array_.Set(0, nullptr));
  EXPECT_FALSE(array_.Insert(0, nullptr));
  EXPECT_FALSE(array_.Append(nullptr));
  before.ExpectSame(array_);

  RecordArray empty;
  // A good size does not make up for the null source, and the refused call does not store that
  // size: it stays 0.
  EXPECT_FALSE(empty.Append(nullptr, kSize));
  ExpectEmpty(empty, 0);
}

// ---- SetRecordSize ----------------------------------------------------------------------------

TEST_F(RecordArrayTest, SetRecordSizeOnEmptyArrayOnlyStoresTheSize) {
  RecordArray array;
  array.SetRecordSize(8);
  ExpectEmpty(array, 8);
  array.SetRecordSize(20);
  ExpectEmpty(array, 20);
}

TEST_F(RecordArrayTest, SetRecordSizeWhileHoldingRecordsKeepsTheirSize) {
  Snapshot before(array_);
  // A larger size, zero and the current size are tried in turn. Accepting 64 would make the 24
  // held bytes be read as records that reach past the block.
  array_.SetRecordSize(64);
  array_.SetRecordSize(0);
  array_.SetRecordSize(kSize);
  before.ExpectSame(array_);
  EXPECT_EQ(array_.At(3), nullptr);
}

// ---- Insert and Append --------------------------------------------------------------------------

struct InsertCase {
  std::int32_t index;
  const char* letters;
};

class RecordArrayInsert : public RecordArrayTest,
                          public ::testing::WithParamInterface<InsertCase> {};

// The record at the index and those behind it move up one place: index 1 turns ABC into AXBC. The
// size argument is left out, so the array's own 8 bytes are copied.
TEST_P(RecordArrayInsert, PlacesTheCopyBeforeTheIndex) {
  ASSERT_TRUE(array_.Insert(GetParam().index, x_.data()));
  EXPECT_EQ(Letters(array_), GetParam().letters);
  EXPECT_EQ(array_.count, 4);
  EXPECT_EQ(array_.recordSize, kSize);
}

INSTANTIATE_TEST_SUITE_P(Positions, RecordArrayInsert,
                         ::testing::Values(InsertCase{0, "XABC"}, InsertCase{1, "AXBC"},
                                           InsertCase{2, "ABXC"}, InsertCase{3, "ABCX"}));

// Insert takes 0 to count inclusive, so with three records 3 is the last good index and 4 the
// first bad one. The two extreme values check that the range test does not wrap.
TEST_F(RecordArrayTest, InsertOutsideZeroToCountIsRefused) {
  Snapshot before(array_);
  for (std::int32_t index : {-1, 4, INT32_MIN, INT32_MAX}) {
    EXPECT_FALSE(array_.Insert(index, x_.data())) << index;
  }
  before.ExpectSame(array_);
}

TEST_F(RecordArrayTest, AppendAddsAtTheEnd) {
  ASSERT_TRUE(array_.Append(x_.data()));
  EXPECT_EQ(Letters(array_), "ABCX");
}

TEST_F(RecordArrayTest, SizeArgumentIsIgnoredWhileRecordsAreHeld) {
  std::array<std::uint8_t, 16> wide;
  wide.fill('W');
  // The array's 8 bytes are copied, not the 16 or 4 given, so the source must hold at least 8
  // bytes even if a smaller size is passed.
  ASSERT_TRUE(array_.Insert(1, wide.data(), 16));
  ASSERT_TRUE(array_.Append(wide.data(), 4));
  EXPECT_EQ(array_.recordSize, kSize);
  EXPECT_EQ(array_.count, 5);
  EXPECT_EQ(Letters(array_), "AWBCW");
}

TEST_F(RecordArrayTest, AppendOnFreshArrayWithoutAnySizeIsRefused) {
  RecordArray array;
  EXPECT_FALSE(array.Append(x_.data()));
  EXPECT_FALSE(array.Insert(0, x_.data()));
  ExpectEmpty(array, 0);
}

TEST_F(RecordArrayTest, AppendAfterSetRecordSizeCreatesOneRecord) {
  RecordArray array;
  array.SetRecordSize(8);
  ASSERT_TRUE(array.Append(x_.data()));
  EXPECT_EQ(array.count, 1);
  EXPECT_EQ(array.recordSize, 8u);
  EXPECT_EQ(Letters(array), "X");
}

TEST_F(RecordArrayTest, SizeArgumentOnEmptyArrayChoosesTheRecordSize) {
  RecordArray array;
  array.SetRecordSize(3);
  // The argument 5 wins over the stored 3 and is kept as the array's size; just the first 5 of the
  // 8 source bytes are taken.
  ASSERT_TRUE(array.Insert(0, x_.data(), 5));
  EXPECT_EQ(array.recordSize, 5u);
  EXPECT_EQ(Letters(array), "X");
}

TEST_F(RecordArrayTest, InsertOnEmptyArrayAcceptsOnlyIndexZero) {
  RecordArray array;
  array.SetRecordSize(kSize);
  for (std::int32_t index : {1, -1}) {
    EXPECT_FALSE(array.Insert(index, x_.data())) << index;
  }
  ExpectEmpty(array, kSize);
}

// The source pointer is taken before the call and points into the block that the call replaces, so
// the record's bytes have to be read before that block goes. Appending A gives ABCA; record 2 is
// then C, and inserting it in front gives CABCA.
TEST_F(RecordArrayTest, InsertAndAppendARecordOfTheArrayItself) {
  ASSERT_TRUE(array_.Append(array_.At(0)));
  ASSERT_TRUE(array_.Insert(0, array_.At(2)));
  EXPECT_EQ(Letters(array_), "CABCA");
}

// ---- Delete -----------------------------------------------------------------------------------

struct DeleteCase {
  std::int32_t index;
  const char* letters;
};

class RecordArrayDelete : public RecordArrayTest,
                          public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(RecordArrayDelete, LaterRecordsMoveDown) {
  ASSERT_TRUE(array_.Delete(GetParam().index));
  EXPECT_EQ(Letters(array_), GetParam().letters);
  EXPECT_EQ(array_.recordSize, kSize);
}

INSTANTIATE_TEST_SUITE_P(Positions, RecordArrayDelete,
                         ::testing::Values(DeleteCase{0, "BC"}, DeleteCase{1, "AC"},
                                           DeleteCase{2, "AB"}));

TEST_F(RecordArrayTest, DeletingTheOnlyRecordEmptiesAndForgetsTheSize) {
  // Index 0 each time, since the rest move down: ABC, BC, C, empty. Removing the last one acts
  // like Free and resets the size to 0, which is why the following Append is refused.
  ASSERT_TRUE(array_.Delete(0));
  ASSERT_TRUE(array_.Delete(0));
  ASSERT_TRUE(array_.Delete(0));
  ExpectEmpty(array_, 0);
  EXPECT_FALSE(array_.Append(x_.data()));
  ExpectEmpty(array_, 0);
}

// ---- Grow -------------------------------------------------------------------------------------

TEST_F(RecordArrayTest, GrowKeepsRecordsAndAddsZeroRecords) {
  // Leaves two records, so growing by 5 gives 7, and the place where C stood must read as zero as
  // well.
  ASSERT_TRUE(array_.Delete(2));
  ASSERT_TRUE(array_.Grow(5, kSize));
  EXPECT_EQ(array_.count, 7);
  EXPECT_EQ(array_.recordSize, kSize);
  EXPECT_EQ(Letters(array_), "AB00000");
}

TEST_F(RecordArrayTest, GrowOnEmptyArrayIsCreate) {
  RecordArray array;
  array.SetRecordSize(3);  // the size given to Grow wins
  ASSERT_TRUE(array.Grow(4, 6));
  EXPECT_NE(array.handle, nullptr);
  EXPECT_EQ(array.count, 4);
  EXPECT_EQ(array.recordSize, 6u);
  EXPECT_EQ(Letters(array), "0000");
}

TEST_F(RecordArrayTest, GrowThenSetLoadsInBulk) {
  RecordArray array;
  ASSERT_TRUE(array.Grow(3, kSize));
  const char* letters = "PQR";
  for (std::int32_t i = 0; i < 3; ++i) {
    Record record = Filled(letters[i]);
    ASSERT_TRUE(array.Set(i, record.data()));
  }
  EXPECT_EQ(Letters(array), "PQR");
}

// GrowUnfilled adds records the caller writes in full: their bytes are not promised, the saved
// records are, and a failed allocation (scratch or new block) changes nothing.
TEST_F(RecordArrayTest, GrowUnfilledKeepsRecordsAndFailsWithoutChange) {
  for (const int failing : {1, 2}) {
    SCOPED_TRACE(failing);
    Snapshot before(array_);
    support::platform::FailNthAllocation(failing);
    EXPECT_FALSE(array_.GrowUnfilled(2, kSize));
    before.ExpectSame(array_);
  }
  ASSERT_TRUE(array_.GrowUnfilled(2, kSize));
  EXPECT_EQ(array_.count, 5);
  // Only the three old records are compared, as the bytes of the two added ones have no set value.
  EXPECT_EQ(Letters(array_).substr(0, 3), "ABC");
  EXPECT_FALSE(array_.GrowUnfilled(1, kSize + 1));  // another size, as for Grow
}

struct GrowCase {
  std::int32_t added;
  std::uint32_t recordSize;
};

class RecordArrayGrowRefused : public RecordArrayTest,
                               public ::testing::WithParamInterface<GrowCase> {};

// INT32_MAX added to the 3 held records cannot be represented as a 32-bit count, so it is refused
// before any change. Zero and negative additions also return false; they are not taken as nothing
// to do or as shrinking.
TEST_P(RecordArrayGrowRefused, ChangesNothing) {
  Snapshot before(array_);
  EXPECT_FALSE(array_.Grow(GetParam().added, GetParam().recordSize));
  before.ExpectSame(array_);
}

// Another record size than the array's would cut the saved records apart at the wrong places.
INSTANTIATE_TEST_SUITE_P(BadArguments, RecordArrayGrowRefused,
                         ::testing::Values(GrowCase{0, kSize}, GrowCase{-2, kSize}, GrowCase{2, 0},
                                           GrowCase{2, kSize - 1}, GrowCase{2, kSize * 2},
                                           GrowCase{INT32_MAX, kSize}));

// ---- Failed allocations: the array keeps its records
// ---------------------------------------------

enum class Operation { Grow, InsertFront, InsertMiddle, Append, DeleteFirst, DeleteLast };

struct FailureCase {
  Operation operation;
  int failingAllocation;  // 1: the scratch block, 2: the new block
  const char* lettersAfterRetry;
};

// Runs one operation with fixed arguments so that the failing call and its retry are the same. The
// source is used by the insert and append cases alone.
bool RunOperation(Operation operation, RecordArray* array, const std::uint8_t* source) {
  switch (operation) {
    case Operation::Grow: return array->Grow(2, kSize);
    case Operation::InsertFront: return array->Insert(0, source);
    case Operation::InsertMiddle: return array->Insert(2, source);
    case Operation::Append: return array->Append(source);
    case Operation::DeleteFirst: return array->Delete(0);
    // Worked out from the current count, so it is 2 for ABC, and the retry relies on the failed
    // first try leaving the count alone.
    case Operation::DeleteLast: return array->Delete(array->count - 1);
  }
  return false;
}

class RecordArrayAllocationFailure : public RecordArrayTest,
                                     public ::testing::WithParamInterface<FailureCase> {};

TEST_P(RecordArrayAllocationFailure, ReturnsFalseWithArrayUnchangedAndCanBeRetried) {
  Snapshot before(array_);
  // With 1 the operation stops at its first allocation; with 2 the scratch block succeeds and the
  // new block fails, so the operation has to back out halfway.
  support::platform::FailNthAllocation(GetParam().failingAllocation);

  EXPECT_FALSE(RunOperation(GetParam().operation, &array_, x_.data()));
  before.ExpectSame(array_);

  // Not armed again: the failure has been spent on the first call.
  EXPECT_TRUE(RunOperation(GetParam().operation, &array_, x_.data()));
  EXPECT_EQ(Letters(array_), GetParam().lettersAfterRetry);
}

INSTANTIATE_TEST_SUITE_P(ScratchAndNewBlock, RecordArrayAllocationFailure,
                         ::testing::Values(FailureCase{Operation::Grow, 1, "ABC00"},
                                           FailureCase{Operation::Grow, 2, "ABC00"},
                                           FailureCase{Operation::InsertFront, 1, "XABC"},
                                           FailureCase{Operation::InsertFront, 2, "XABC"},
                                           FailureCase{Operation::InsertMiddle, 1, "ABXC"},
                                           FailureCase{Operation::InsertMiddle, 2, "ABXC"},
                                           FailureCase{Operation::Append, 1, "ABCX"},
                                           FailureCase{Operation::Append, 2, "ABCX"},
                                           FailureCase{Operation::DeleteFirst, 1, "BC"},
                                           FailureCase{Operation::DeleteFirst, 2, "BC"},
                                           FailureCase{Operation::DeleteLast, 1, "AB"},
                                           FailureCase{Operation::DeleteLast, 2, "AB"}));

TEST_F(RecordArrayTest, DeletingTheOnlyRecordNeedsOnlyTheScratchBlock) {
  RecordArray array;
  ASSERT_TRUE(array.Append(x_.data(), kSize));
  Snapshot before(array);

  support::platform::FailNthAllocation(1);
  EXPECT_FALSE(array.Delete(0));
  before.ExpectSame(array);

  // Counting starts anew. Emptying the array takes no second allocation, so this failure is never
  // reached and stays armed until TearDown clears it.
  support::platform::FailNthAllocation(2);
  EXPECT_TRUE(array.Delete(0));
  ExpectEmpty(array, 0);
}

TEST_F(RecordArrayTest, FailedFirstRecordLeavesTheArrayEmptyWithItsSize) {
  RecordArray array;
  array.SetRecordSize(kSize);
  support::platform::FailNthAllocation(1);
  EXPECT_FALSE(array.Append(x_.data()));
  ExpectEmpty(array, kSize);
  // Needs arming again because the Append above used up the first failure. On an empty array a
  // single failed allocation is already enough to stop the call.
  support::platform::FailNthAllocation(1);
  EXPECT_FALSE(array.Grow(3, kSize));
  ExpectEmpty(array, kSize);
}

// ---- RecordAt ---------------------------------------------------------------------------------

struct RecordAtCase {
  std::int32_t index;
  std::int32_t width;
  std::ptrdiff_t offset;
};

class RecordAtTest : public ::testing::TestWithParam<RecordAtCase> {};

TEST_P(RecordAtTest, IsBasePlusIndexTimesWidth) {
  char table[1000];
  // The base sits in the middle because offsets in the table run from -200 to 260, which lands
  // between bytes 300 and 760 of the 1000 and keeps every pointer inside the array.
  char* base = table + 500;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(base);
  const RecordAtCase& c = GetParam();
  // The same address is asked for through char, const byte and void pointers; the result has the
  // type of the argument, and for void the width still counts bytes.
  EXPECT_EQ(support::RecordAt(base, c.index, c.width), base + c.offset);
  EXPECT_EQ(support::RecordAt(bytes, c.index, c.width), bytes + c.offset);
  EXPECT_EQ(support::RecordAt(static_cast<void*>(base), c.index, c.width),
            static_cast<void*>(base + c.offset));
}

INSTANTIATE_TEST_SUITE_P(IndexesAndWidths, RecordAtTest,
                         ::testing::Values(RecordAtCase{0, 260, 0}, RecordAtCase{1, 260, 260},
                                           RecordAtCase{3, 7, 21}, RecordAtCase{-2, 100, -200},
                                           RecordAtCase{5, 0, 0}, RecordAtCase{4, -10, -40}));

}  // namespace
