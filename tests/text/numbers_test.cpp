/*
 * Checks the free number functions of the library: writing a double as fixed-point text, reading
 * hexadecimal text, and rounding to a 32-bit integer or to decimal places. Tables of inputs and
 * expected results feed parameterised tests, and single tests cover what a table row cannot
 * express, such as the sign of zero or bytes behind a terminator. The rows concentrate on the
 * limits: text that just fits or does not, results that wrap or saturate, and infinities and NaN.
 */
#include "support/text/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

namespace {

using namespace support;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kDoubleMax = std::numeric_limits<double>::max();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// ---- FormatDecimal ----------------------------------------------------------------------------

struct FormatCase {
  double value;
  // A negative count stands for printf's default of six decimals, whatever its size.
  std::int32_t decimals;
  bool trimZeros;
  // Puts a blank in the place of each trimmed character, so the text keeps its width; without
  // trimming it changes nothing.
  bool blankFill;
  const char* expected;
};

// 12.0 with two decimals is first "12.00"; trimming takes both zeros and then the bare point, and
// filling turns those three places into blanks. Only zeros behind a point may go, otherwise 100
// would shrink to 1.
const FormatCase kFormatCases[] = {
    {12.5, 2, false, false, "12.50"},
    {12.5, 2, false, true, "12.50"},
    {12.5, 2, true, false, "12.5"},
    {12.0, 2, true, false, "12"},
    {12.0, 2, true, true, "12   "},
    {12.5, 2, true, true, "12.5 "},
    {0.0, 2, true, false, "0"},
    {3.14159, -1, false, false, "3.141590"},
    {3.14159, -1, true, false, "3.14159"},
    {3.14159, -7, true, true, "3.14159 "},
    {100.0, 0, true, false, "100"},  // no point: the zeros of the number stay
    {100.0, 0, false, false, "100"},
    {2.5, 0, false, false, "2"},  // printf rounds halves to even
    {-1.005, 1, false, false, "-1.0"},
    {-1.0, 1, true, false, "-1"},
    {1000.0, 3, true, true, "1000    "},
    {0.5, 3, true, false, "0.5"},
};

class FormatDecimalTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatDecimalTest, WritesFixedPointAndTrims) {
  const FormatCase& c = GetParam();
  EXPECT_STREQ(c.expected, FormatDecimal(c.value, c.decimals, c.trimZeros, c.blankFill))
      << c.value << " " << c.decimals;
}

INSTANTIATE_TEST_SUITE_P(Numbers, FormatDecimalTest, ::testing::ValuesIn(kFormatCases));

std::string Fixed(double value, int decimals) {
  // Large enough because only texts expected to fit in 99 characters are built here; the rows with
  // 1e300 expect the marker and never call this.
  char text[512];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

struct FormatLimitCase {
  double value;
  std::int32_t decimals;
  int decimalsWritten;  // -1: the overflow marker
};

// The limit is 99 characters, with sign and point included. 1e96 has 97 digits, so a point and one
// decimal fill it. 1e97 has 98 digits: a point and one decimal would make 100, so both are
// dropped. 1e92 has 93 digits and keeps five of its six decimals.
const FormatLimitCase kFormatLimitCases[] = {
    {1.0, 97, 97},                                    // "1." and 97 digits: exactly 99 characters
    {1.0, 98, 97},                                    // one too many: one decimal fewer
    {1.0, 200, 97}, {1.0, kMax, 97}, {-1.0, 97, 96},  // the sign takes one place
    {1e95, 2, 2},                                     // 96 digits, ".00": 99 characters
    {1e96, 2, 1},   {1e97, 2, 0},                     // 98 digits, no point
    {1e99, 2, 0},                                     // 99 digits
    {2e99, 2, -1},   // 100 digits: even the whole number does not fit
    {-1e99, 0, -1},  // 99 digits and the sign
    {1e300, 2, -1}, {1e300, -1, -1}, {1e92, -1, 5},  // the six decimals of "%lf" give way as well
};

class FormatDecimalLimitTest : public ::testing::TestWithParam<FormatLimitCase> {};

TEST_P(FormatDecimalLimitTest, DropsDecimalsUntilTheTextFitsElseMarks) {
  const FormatLimitCase& c = GetParam();
  const char* text = FormatDecimal(c.value, c.decimals, false, false);
  if (c.decimalsWritten < 0) {
    EXPECT_STREQ(FormatDecimalOverflow, text);
  } else {
    EXPECT_EQ(Fixed(c.value, c.decimalsWritten), text);
  }
  // Strictly less, since the terminator needs a place as well.
  EXPECT_LT(std::strlen(text), FormatDecimalCapacity);
}

INSTANTIATE_TEST_SUITE_P(Numbers, FormatDecimalLimitTest, ::testing::ValuesIn(kFormatLimitCases));

TEST(FormatDecimalLimit, InfinityAndNaNAreWrittenAsPrintfDoes) {
  EXPECT_STREQ("inf", FormatDecimal(kInf, 2, false, false));
  EXPECT_STREQ("-inf", FormatDecimal(-kInf, 2, true, true));
  // Searched for instead of compared, because printf may write a sign before "nan".
  EXPECT_NE(nullptr, std::strstr(FormatDecimal(kNaN, 2, false, false), "nan"));
}

// ---- HexToInt, HexPairToByte --------------------------------------------------------------------

struct HexCase {
  const char* text;
  std::int32_t value;
};

// Each character adds its value to 16 times the result so far; digits count from '0' (48) and
// letters from 'A' (55). Nothing is rejected: 'a' is 97 - 55 = 42. Beyond eight digits the top
// four bits fall out at each step.
const HexCase kHexCases[] = {
    {"1F", 31},
    {"", 0},
    {"FFFFFFFF", -1},
    {"7FFFFFFF", kMax},
    {"80000000", kMin},
    {"123456789", 0x23456789},  // the ninth digit shifts the first out
    {"1FFFFFFFF", -1},
    {"0", 0},
    {"a", 42},  // lower case is not folded: 'a' - 55
    {"G", 16},  // 'G' - 55
    {"10", 16},
    {"\xE4", -76},  // a byte above 0x7F reads as a negative character: 0xE4 - 256 - 48
};

class HexToIntTest : public ::testing::TestWithParam<HexCase> {};

TEST_P(HexToIntTest, FoldsEveryCharacterIntoAWrappingResult) {
  EXPECT_EQ(GetParam().value, HexToInt(GetParam().text)) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Numbers, HexToIntTest, ::testing::ValuesIn(kHexCases));

struct HexPairCase {
  const char* text;
  std::uint8_t value;
  const char* textAfter;
};

// The text is upper-cased before it is read, so "ff" gives 255 although HexToInt does not fold
// lower case. The change covers the whole text, not just the pair: "7fz" becomes "7FZ". A single
// digit counts as the low one, so "a" is 10 and not 160.
const HexPairCase kHexPairCases[] = {
    {"0a", 10, "0A"},  {"A0", 160, "A0"},   {"ff", 255, "FF"}, {"FF", 255, "FF"},
    {"Ff", 255, "FF"}, {"7fz", 127, "7FZ"}, {"00", 0, "00"},   {"10", 16, "10"},
    {"a", 10, "A"},    {"0", 0, "0"},       {"", 0, ""},  // shorter than a pair
    {"G0", 0, "G0"},  // 'G' reads as 16: 16 * 16 reduced to 8 bits
};

class HexPairToByteTest : public ::testing::TestWithParam<HexPairCase> {};

TEST_P(HexPairToByteTest, ReadsTwoDigitsAndUpperCasesTheText) {
  // A writable copy is needed because the function changes its argument in place.
  char text[8];
  std::strcpy(text, GetParam().text);
  EXPECT_EQ(GetParam().value, HexPairToByte(text)) << GetParam().text;
  EXPECT_STREQ(GetParam().textAfter, text);
}

INSTANTIATE_TEST_SUITE_P(Numbers, HexPairToByteTest, ::testing::ValuesIn(kHexPairCases));

TEST(HexPairToByteShort, ReadsNothingBehindTheTerminator) {
  // One character followed by its terminator and then bytes that must not count.
  char text[4] = {'5', '\0', 'F', 'F'};
  // Reading on would take the 'F' as the second digit and give 95.
  EXPECT_EQ(5, HexPairToByte(text));
  // No second terminator follows, so a loop that missed the first would run out of the array.
  char empty[3] = {'\0', 'F', 'F'};
  EXPECT_EQ(0, HexPairToByte(empty));
  EXPECT_EQ('F', empty[1]);
}

// ---- RoundHalfAway, RoundToPlaces --------------------------------------------------------------

struct RoundCase {
  double x;
  std::int32_t expected;
};

const RoundCase kRoundCases[] = {
    {2.5, 3},
    {-2.5, -3},
    {2.4999, 2},
    {0.49999999999999994, 1},
    {0.0, 0},
    {-0.4, 0},
    {-0.5, -1},
    {1.5, 2},
    {2147483646.4, 2147483646},
    {2147483646.5, kMax},
    {2147483647.4, kMax},
    {3e9, kMax},
    {1e300, kMax},
    {-2147483647.5, kMin},
    {-2147483648.4, kMin},
    {-3e9, kMin},
    {kInf, kMax},
    {-kInf, kMin},
    {kNaN, 0},
};

class RoundHalfAwayTest : public ::testing::TestWithParam<RoundCase> {};

TEST_P(RoundHalfAwayTest, RoundsHalvesAwayAndSaturates) {
  EXPECT_EQ(GetParam().expected, RoundHalfAway(GetParam().x)) << GetParam().x;
}

INSTANTIATE_TEST_SUITE_P(Numbers, RoundHalfAwayTest, ::testing::ValuesIn(kRoundCases));

struct PlacesCase {
  double x;
  std::int32_t places;
  double expected;
};

// Places from -3 to 3 choose a factor; the rows with 5 and -4 round to a whole number instead. For
// 1250 and -2 the value 12.5 is rounded away from zero to 13 and scaled back to 1300. The result
// stays a double, so 1e12 + 0.5 is not held to 32 bits.
const PlacesCase kPlacesCases[] = {
    {1234.5678, 2, 1234.57},
    {1234.5678, -2, 1200.0},
    {1250.0, -2, 1300.0},
    {-1250.0, -2, -1300.0},
    {1500.0, -3, 2000.0},
    {2.675, 2, 2.68},
    {0.0049, 2, 0.0},
    {7.4, 5, 7.0},
    {7.5, -4, 8.0},
    {1234.5678, 3, 1234.568},
    {1234.5678, 1, 1234.6},
    {1234.5678, -1, 1230.0},
    {-0.05, 1, -0.1},
    {0.04, 1, 0.0},
    {1e12 + 0.5, 0, 1e12 + 1},
    {-5e12, -3, -5e12},  // beyond 32 bits: not cut
    {kInf, 2, kInf},
    {-kInf, 0, -kInf},
    {kNaN, 2, 0.0},
    // Finite numbers stay finite: scaling up first would overflow.
    {kDoubleMax, 1, kDoubleMax},
    {-kDoubleMax, 3, -kDoubleMax},
    {1e306, 3, 1e306},
    {kDoubleMax, 0, kDoubleMax},
    {kDoubleMax, -3, kDoubleMax},
};

class RoundToPlacesTest : public ::testing::TestWithParam<PlacesCase> {};

TEST_P(RoundToPlacesTest, RoundsToTheFactorOfThePlaces) {
  const PlacesCase& c = GetParam();
  const double result = RoundToPlaces(c.x, c.places);
  // Near-equality would pass an infinity for the largest double: they are one step apart.
  EXPECT_EQ(std::isinf(c.expected), std::isinf(result)) << c.x << " " << c.places;
  if (std::isinf(c.expected)) {
    // Exact equality also checks the sign of the infinity.
    EXPECT_EQ(c.expected, result);
  } else {
    EXPECT_DOUBLE_EQ(c.expected, result) << c.x << " " << c.places;
  }
}

INSTANTIATE_TEST_SUITE_P(Numbers, RoundToPlacesTest, ::testing::ValuesIn(kPlacesCases));

TEST(RoundToPlacesZero, ZeroHasNoSign) {
  for (double x : {-0.3, -0.0, -0.0049}) {
    // -0.0 compares equal to 0.0, so only the sign bit can show a negative zero. -0.0049 is
    // rounded to two places, the other values to none, and all of them must end as plain zero.
    EXPECT_FALSE(std::signbit(RoundToPlaces(x, x == -0.0049 ? 2 : 0))) << x;
  }
}

}  // namespace
