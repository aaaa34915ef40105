#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/containers/record_array.h"
#include "support/platform/platform.h"
#include "support/platform/test_hooks.h"

namespace {

// A table of fixed-width slots in a heap block of exactly its size, so that the address
// sanitizer sees any access outside it. Unused bytes of a slot are filled with '#', which makes
// bytes behind a terminator visible.
class Table {
 public:
  Table(const std::vector<std::string>& strings, std::int32_t width)
      : count_(static_cast<std::int32_t>(strings.size())),
        width_(width),
        bytes_(std::make_unique<char[]>(Size())) {
    std::memset(bytes_.get(), '#', Size());
    for (std::int32_t i = 0; i < count_; ++i) {
      const std::string& s = strings[static_cast<std::size_t>(i)];
      // A string as long as the slot is stored without terminator.
      std::memcpy(Slot(i), s.c_str(), std::min<std::size_t>(s.size() + 1, Width()));
    }
  }

  char* data() { return bytes_.get(); }
  std::int32_t count() const { return count_; }
  std::int32_t width() const { return width_; }

  // The strings, each cut at its terminator or at the slot's end.
  std::vector<std::string> Strings() const {
    std::vector<std::string> strings;
    for (std::int32_t i = 0; i < count_; ++i) {
      strings.emplace_back(Slot(i), strnlen(Slot(i), Width()));
    }
    return strings;
  }
  // Every byte of every slot.
  std::string Bytes() const { return std::string(bytes_.get(), Size()); }

 private:
  std::size_t Width() const { return static_cast<std::size_t>(width_); }
  std::size_t Size() const { return static_cast<std::size_t>(count_) * Width(); }
  char* Slot(std::int32_t i) const { return support::RecordAt(bytes_.get(), i, width_); }

  std::int32_t count_;
  std::int32_t width_;
  std::unique_ptr<char[]> bytes_;
};

struct SortCase {
  const char* name;
  std::vector<std::string> input;
  std::vector<std::string> sorted;
  std::int32_t width;
};

class SortFixedStringsOrder : public ::testing::TestWithParam<SortCase> {};

TEST_P(SortFixedStringsOrder, SortsInPlaceAndReturnsZero) {
  Table table(GetParam().input, GetParam().width);
  EXPECT_EQ(support::SortFixedStrings(table.data(), table.count(), table.width()), 0);
  EXPECT_EQ(table.Strings(), GetParam().sorted);
}

std::string Repeat(char c, std::size_t n) { return std::string(n, c); }

INSTANTIATE_TEST_SUITE_P(
    Cases, SortFixedStringsOrder,
    ::testing::Values(
        // Equal keys ALPHA: the string from the lower slot comes first; strings keep their case.
        SortCase{"MixedCase",
                 {"beta", "Alpha", "alpha", "Gamma"},
                 {"Alpha", "alpha", "beta", "Gamma"},
                 10},
        SortCase{"TieKeepsLowerSlotFirst",
                 {"x", "ALPHA", "Alpha", "alpha"},
                 {"ALPHA", "Alpha", "alpha", "x"},
                 10},
        // Moving "B" out of slot 0 puts it behind the equal key "b": the sort is not stable.
        SortCase{"NotStable", {"B", "b", "a"}, {"a", "b", "B"}, 4},
        SortCase{"AlreadySorted", {"a", "b", "c"}, {"a", "b", "c"}, 4},
        SortCase{"Reversed", {"e", "d", "c", "b", "a"}, {"a", "b", "c", "d", "e"}, 4},
        SortCase{"OneSlot", {"zz"}, {"zz"}, 4},
        SortCase{
            "ShorterFirstOnCommonPrefix", {"abc", "ab", "", "abcd"}, {"", "ab", "abc", "abcd"}, 6},
        // Keys are upper-cased: "B" (0x42) is below "_" (0x5F), although "b" (0x62) is not.
        SortCase{"KeysUpperCased", {"_x", "b"}, {"b", "_x"}, 4},
        // Bytes compare unsigned: 0xE4 lies above 'Z'.
        SortCase{"UnsignedBytes", {"\xE4", "z", "A"}, {"A", "z", "\xE4"}, 4},
        // Only a to z are upper-cased: a-umlaut (0xE4) stays above A-umlaut (0xC4).
        SortCase{"OnlyAsciiLettersUpperCased", {"\xE4", "\xC4"}, {"\xC4", "\xE4"}, 4},
        // Strings that fill their slot have no terminator and are sorted and moved whole.
        SortCase{"FullSlots", {"dddd", "cc", "bbbb", "bbba"}, {"bbba", "bbbb", "cc", "dddd"}, 4},
        // Slots wider than the scratch space's 255 bytes per slot: keys are not cut.
        SortCase{"WiderThanScratch",
                 {Repeat('x', 580) + "b", Repeat('x', 580) + "a"},
                 {Repeat('x', 580) + "a", Repeat('x', 580) + "b"},
                 600},
        SortCase{"WholeWideSlot",
                 {Repeat('q', 600), Repeat('p', 599)},
                 {Repeat('p', 599), Repeat('q', 600)},
                 600}),
    [](const ::testing::TestParamInfo<SortCase>& info) { return std::string(info.param.name); });

TEST(SortFixedStrings, BytesBehindTerminatorsStayInTheirSlot) {
  Table table({"zz", "a"}, 8);  // "zz\0#####" and "a\0######"
  std::memcpy(table.data(), "zz\0ZZZZZ", 8);
  std::memcpy(table.data() + 8, "a\0aaaaaa", 8);

  support::SortFixedStrings(table.data(), 2, 8);

  // Each string moves with its terminator; the rest of its new slot is what was there before.
  EXPECT_EQ(table.Bytes(), std::string("a\0\0ZZZZZ"
                                       "zz\0aaaaa",
                                       16));
}

struct UnchangedCase {
  std::int32_t slotCount;
  std::int32_t width;
};

class SortFixedStringsUnchanged : public ::testing::TestWithParam<UnchangedCase> {};

TEST_P(SortFixedStringsUnchanged, NoSlotsOrNoWidthChangeNothing) {
  Table table({"c", "b", "a"}, 4);
  const std::string before = table.Bytes();
  EXPECT_EQ(support::SortFixedStrings(table.data(), GetParam().slotCount, GetParam().width), 0);
  EXPECT_EQ(table.Bytes(), before);
}

INSTANTIATE_TEST_SUITE_P(Limits, SortFixedStringsUnchanged,
                         ::testing::Values(UnchangedCase{0, 4}, UnchangedCase{-1, 4},
                                           UnchangedCase{3, 0}, UnchangedCase{3, -4}));

TEST(SortFixedStrings, NullTableIsIgnored) {
  EXPECT_EQ(support::SortFixedStrings(nullptr, 3, 4), 0);
}

class SortFixedStringsScratchFailure : public ::testing::TestWithParam<int> {
 protected:
  void TearDown() override { support::platform::FailNthAllocation(0); }
};

TEST_P(SortFixedStringsScratchFailure, LeavesTableUnchangedAndSortsLater) {
  Table table({"c", "b", "a"}, 4);
  const std::string before = table.Bytes();

  support::platform::FailNthAllocation(GetParam());
  EXPECT_EQ(support::SortFixedStrings(table.data(), 3, 4), 0);
  EXPECT_EQ(table.Bytes(), before);

  support::SortFixedStrings(table.data(), 3, 4);
  EXPECT_EQ(table.Strings(), (std::vector<std::string>{"a", "b", "c"}));
}

// 1: the minimum key's block, 2: the candidate key's block.
INSTANTIATE_TEST_SUITE_P(EitherScratchBlock, SortFixedStringsScratchFailure,
                         ::testing::Values(1, 2));

}  // namespace
