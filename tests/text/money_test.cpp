/*
 * Runs MoneyAmount, an amount held as units, hundredths and a sign flag, through its text forms,
 * setters, totals, arithmetic and comparisons. Most checks are tables: a row holds the input and
 * the expected amount, a parameterised test applies one operation to it, and Same compares the
 * outcome and prints both sides on a mismatch. The rows stress the edges, such as the largest
 * amount, raw fields outside the usual range, zeros that carry the flag, and doubles that are
 * infinite or not a number. Expected amounts are compared with their flag, so a zero with the flag
 * and one without it count as different results.
 */
#include "support/text/money.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <type_traits>

namespace support {

// Readable failure messages for the tables below.
void PrintTo(const MoneyAmount& a, std::ostream* os) {
  *os << "(" << a.units << ", " << int{a.hundredths} << ", " << int{a.negative} << ")";
}

}  // namespace support

namespace {

using support::MoneyAmount;

// The units are bounded by this value; the rows at the edge expect an amount to stop here with 99
// hundredths instead of wrapping.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
// Its magnitude is one more than kMax, so the rows that use it show whether a sign is removed
// without overflow.
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kDoubleMax = std::numeric_limits<double>::max();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The largest magnitude an amount can hold.
const MoneyAmount kLargest(kMax, 99, 0);
// The flag carries the sign, so the negative limit has the same magnitude as the positive one,
// unlike kMin and kMax.
const MoneyAmount kLargestNegative(kMax, 99, 1);

::testing::AssertionResult Same(const MoneyAmount& expected, const MoneyAmount& actual) {
  // The verdict comes from Equals, not from comparing the fields here, so the tests that use Same
  // lean on it. MoneyCompareTest checks Equals directly, including the zero that differs by its
  // flag alone.
  if (expected.Equals(actual)) return ::testing::AssertionSuccess();
  // PrintToString finds PrintTo through the namespace of its argument, which is why that function
  // has to stand in support and not in the unnamed namespace below.
  return ::testing::AssertionFailure() << "expected " << ::testing::PrintToString(expected)
                                       << " got " << ::testing::PrintToString(actual);
}

TEST(MoneyAmountLayout, FieldsInOrderWithoutOwnedMemory) {
  // Trivially copyable means that copying the bytes copies the amount; a member such as
  // std::string would break this at compile time.
  static_assert(std::is_trivially_copyable_v<MoneyAmount>);
  MoneyAmount a;
  EXPECT_TRUE(Same(MoneyAmount(0, 0, 0), a));
  // Comparing addresses fixes the order units, hundredths, negative, so swapping two fields in the
  // type fails here even though the code that names them would still compile.
  EXPECT_LT(reinterpret_cast<char*>(&a.units), reinterpret_cast<char*>(&a.hundredths));
  EXPECT_LT(reinterpret_cast<char*>(&a.hundredths), reinterpret_cast<char*>(&a.negative));
  // The constructor neither carries 250 hundredths into the units nor reduces the flag 3 to 1. The
  // later tables rely on that to build their raw amounts.
  const MoneyAmount raw(-7, 250, 3);  // stored as given
  EXPECT_EQ(-7, raw.units);
  EXPECT_EQ(250, raw.hundredths);
  EXPECT_EQ(3, raw.negative);
}

// ---- Text forms ------------------------------------------------------------------------------

struct FormatCase {
  MoneyAmount amount;
  const char* text;
  // The form without separators, which is empty for a zero amount.
  const char* digits;
};

// The hundredths are padded to two places in both forms: 7 gives "0,07" and "007". For {1234567,
// 5, 1} the units are grouped in threes from the right, then ",05" follows and the flag puts '-'
// in front. A zero amount gets no '-' even when its flag is set.
const FormatCase kFormatCases[] = {
    {{0, 0, 0}, "0,00", ""},
    {{0, 0, 1}, "0,00", ""},
    {{0, 7, 0}, "0,07", "007"},
    {{123, 40, 0}, "123,40", "12340"},
    {{1000, 0, 0}, "1.000,00", "100000"},
    {{1234567, 5, 1}, "-1.234.567,05", "-123456705"},
    {{1, 0, 0}, "1,00", "100"},
    {{999, 99, 0}, "999,99", "99999"},
    {{100000, 0, 0}, "100.000,00", "10000000"},
    {{kMax, 99, 1}, "-2.147.483.647,99", "-214748364799"},
    {{12, 0, 2}, "-12,00", "-1200"},          // any flag other than 0 counts as set
    {{-1234, 0, 0}, "-1.234,00", "-123400"},  // raw negative units: shown as stored
    {{1, 150, 0}, "1,150", "1150"},           // raw hundredths above 99: shown as stored
};

class MoneyFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(MoneyFormatTest, WritesGermanAndDigitForms) {
  const MoneyAmount before = GetParam().amount;
  EXPECT_STREQ(GetParam().text, GetParam().amount.FormatText());
  EXPECT_STREQ(GetParam().digits, GetParam().amount.FormatDigits());
  // Formatting must only read the amount, raw values included; it may not tidy the fields on the
  // way.
  EXPECT_TRUE(Same(before, GetParam().amount));
}

// A TEST_P body runs only through an instantiation like this one. ValuesIn makes one test of each
// row, so a new case needs nothing but a new row.
INSTANTIATE_TEST_SUITE_P(Money, MoneyFormatTest, ::testing::ValuesIn(kFormatCases));

// The returned pointer stays valid, but its text lasts only until the next call of the same form,
// on whatever amount. A caller that needs two texts at once has to copy the first.
TEST(MoneyFormatBuffers, OneBufferPerFormSharedByAllAmounts) {
  const MoneyAmount a(1, 0, 0), b(2, 0, 0);
  char* first = a.FormatText();
  char* second = b.FormatText();
  EXPECT_EQ(first, second);
  // The pointer taken from a now shows the text of b, because the second call wrote over the
  // first.
  EXPECT_STREQ("2,00", first);
  char* digits = a.FormatDigits();
  // The digit form has a buffer of its own, so one text of each form can be held at the same time.
  EXPECT_NE(first, digits);
  EXPECT_STREQ("2,00", first);
  EXPECT_STREQ("100", digits);
}

// ---- Parsing ----------------------------------------------------------------------------------

struct ParseCase {
  const char* text;
  MoneyAmount expected;
};

// The marks '.' and ',' are dropped wherever they stand; the last two characters left are the
// hundredths and those before them the units. "12,5" becomes "125" and gives 1 and 25, not 12 and
// 50. "1-5" splits into "1" and "-5", of which the magnitude 5 is kept. "12,3x" splits into "12"
// and "3x", which reads as 3.
const ParseCase kParseCases[] = {
    {"1.234,56", {1234, 56, 0}},
    {"-1.234,56", {1234, 56, 1}},
    {"12,5", {1, 25, 0}},
    {"1.234", {12, 34, 0}},
    {"12", {0, 12, 0}},
    {"005", {0, 5, 0}},
    {"", {0, 0, 0}},
    {"-0,00", {0, 0, 1}},
    {"-", {0, 0, 1}},
    {"7", {0, 7, 0}},
    {"2.147.483.647,99", {kMax, 99, 0}},
    {"9.999.999.999,99", {kMax, 99, 0}},  // units read beyond 32 bits stay at the largest
    {"  -1.234,56 \t", {1234, 56, 1}},    // white space around the text is skipped
    {"\t12,50", {12, 50, 0}},
    {"+12,50", {12, 50, 0}},
    {"12a,50", {12, 50, 0}},  // a letter ends the number of the units
    {"abc", {0, 0, 0}},
    {"1 234,56", {1, 56, 0}},  // an inner blank ends the units too
    {"--5,00", {5, 0, 1}},     // a second sign: the units keep their magnitude
    {"1-5", {1, 5, 0}},        // the hundredths keep their magnitude as well
    {"5-", {0, 5, 0}},
    {"12,3x", {12, 3, 0}},  // the hundredths are read from "3x"
};

class MoneyParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(MoneyParseTest, ReadsUnitsAndHundredths) {
  // Starts with all three fields set, so that a field left over from before shows up in the rows
  // that expect another value, above all the flag.
  MoneyAmount a(99, 99, 1);
  a.ParseText(GetParam().text);
  EXPECT_TRUE(Same(GetParam().expected, a)) << "text [" << GetParam().text << "]";
}

INSTANTIATE_TEST_SUITE_P(Money, MoneyParseTest, ::testing::ValuesIn(kParseCases));

struct ParseLengthCase {
  std::size_t zeros;  // leading zeros before "12345"; the work buffer keeps 29 characters
  MoneyAmount expected;
};

// With 25 zeros the text has 30 characters; the final 5 is lost, the kept part ends in "1234", and
// the last two of those become the hundredths: 12 and 34. Cutting the text thus moves the split
// between units and hundredths.
const ParseLengthCase kParseLengthCases[] = {
    {23, {123, 45, 0}},  // 28 characters
    {24, {123, 45, 0}},  // 29: all kept
    {25, {12, 34, 0}},   // 30: the last character is not read
    {26, {1, 23, 0}},    // 31
    {200, {0, 0, 0}},    // far beyond: only zeros are read
};

class MoneyParseLengthTest : public ::testing::TestWithParam<ParseLengthCase> {};

TEST_P(MoneyParseLengthTest, ReadsOnlyTheFirst29Characters) {
  // The digits that count stand at the end, so each character cut off changes the amount and the
  // exact limit becomes visible.
  const std::string digits = std::string(GetParam().zeros, '0') + "12345";
  MoneyAmount a;
  a.ParseText(digits.c_str());
  EXPECT_TRUE(Same(GetParam().expected, a)) << digits.size();
  // Separators are not counted: the same digits with a '.' after every one read the same.
  std::string dotted;
  // Appends the digit and then a point. For 24 zeros this makes 58 characters that must still give
  // 123 and 45, so the limit has to apply to what remains after the separators are dropped.
  for (char c : digits) (dotted += c) += '.';
  MoneyAmount b;
  b.ParseText(dotted.c_str());
  EXPECT_TRUE(Same(GetParam().expected, b));
}

INSTANTIATE_TEST_SUITE_P(Money, MoneyParseLengthTest, ::testing::ValuesIn(kParseLengthCases));

TEST(MoneyParseLength, LongNegativeTextKeepsItsSign) {
  // With nines throughout, the cut does not change the hundredths: the last two characters kept
  // are 99 wherever it falls. The units go far beyond 32 bits and stay at kMax.
  const std::string text = "-" + std::string(100, '9');
  MoneyAmount a;
  a.ParseText(text.c_str());
  EXPECT_TRUE(Same(MoneyAmount(kMax, 99, 1), a));
}

// Zero with the flag is absent here because its text loses the sign; it has a test of its own
// below. Plain zero passes through the empty digit form, which parses as zero.
const MoneyAmount kRoundTripAmounts[] = {
    {0, 7, 0}, {123, 40, 0}, {1000, 0, 0}, {1234567, 5, 1}, {kMax, 99, 1}, {0, 0, 0}, {1, 1, 1},
};

class MoneyRoundTripTest : public ::testing::TestWithParam<MoneyAmount> {};

TEST_P(MoneyRoundTripTest, BothTextFormsParseBack) {
  MoneyAmount fromText, fromDigits;
  // The text is parsed before anything else is formatted, as the shared buffer requires.
  fromText.ParseText(GetParam().FormatText());
  fromDigits.ParseText(GetParam().FormatDigits());
  EXPECT_TRUE(Same(GetParam(), fromText));
  EXPECT_TRUE(Same(GetParam(), fromDigits));
}

INSTANTIATE_TEST_SUITE_P(Money, MoneyRoundTripTest, ::testing::ValuesIn(kRoundTripAmounts));

TEST(MoneyRoundTrip, FlaggedZeroComesBackWithoutTheFlag) {
  const MoneyAmount flaggedZero(0, 0, 1);
  MoneyAmount a(5, 5, 1);
  // The flagged zero is written as "0,00", without '-', so parsing clears the flag that a starts
  // with. The text "-0,00" would set it, as kParseCases shows.
  a.ParseText(flaggedZero.FormatText());
  EXPECT_TRUE(Same(MoneyAmount(), a));
}

// ---- Setting values ----------------------------------------------------------------------------

struct SetValueCase {
  double x;
  MoneyAmount expected;
};

// 0.125 is exactly 12.5 hundredths and gives 12, while 0.126 gives 13, so a half is not rounded up
// here. Infinity gives zero but a huge finite value gives the largest amount. The two must be told
// apart before scaling: 1e307 x 100 becomes infinity in a double and would otherwise end as zero.
const SetValueCase kSetValueCases[] = {
    {0.125, {0, 12, 0}},
    {0.126, {0, 13, 0}},
    {-0.126, {0, 13, 1}},
    {0.015, {0, 1, 0}},
    {2.675, {2, 67, 0}},
    {1.005, {1, 0, 0}},
    {19.999, {20, 0, 0}},
    {-0.004, {0, 0, 0}},  // rounds to zero: no flag
    {0.0049, {0, 0, 0}},
    {21474836.47, {21474836, 47, 0}},
    {-21474836.48, {21474836, 48, 1}},
    {1e9, {1000000000, 0, 0}},  // beyond the 32-bit count: still exact
    {-1234567890.12, {1234567890, 12, 1}},
    {3e9, {kMax, 99, 0}},  // beyond the largest amount: saturates
    {-1e300, {kMax, 99, 1}},
    {1e307, {kMax, 99, 0}},  // x 100 would overflow to infinity first
    {kDoubleMax, {kMax, 99, 0}},
    {-kDoubleMax, {kMax, 99, 1}},
    {kInf, {0, 0, 0}},
    {-kInf, {0, 0, 0}},
    {kNaN, {0, 0, 0}},
};

class MoneySetValueTest : public ::testing::TestWithParam<SetValueCase> {};

TEST_P(MoneySetValueTest, RoundsWithTheLibrarysConstant) {
  MoneyAmount a(7, 7, 1);
  // The setter returns the object itself, not a copy, so that calls can be chained.
  EXPECT_EQ(&a, &a.SetValue(GetParam().x));
  EXPECT_TRUE(Same(GetParam().expected, a)) << GetParam().x;
}

INSTANTIATE_TEST_SUITE_P(Money, MoneySetValueTest, ::testing::ValuesIn(kSetValueCases));

struct SetterCase {
  const char* name;
  bool wholeUnits;  // SetWholeUnits, else SetTotalHundredths
  std::int32_t n;
  MoneyAmount expected;
};

// kMin hundredths are 2147483648 in magnitude, which splits into 21474836 units and 48 hundredths
// and fits. Taken as units, the same magnitude is one above kMax, so the hundredths go to 99 as
// well.
const SetterCase kSetterCases[] = {
    {"hundredths -5", false, -5, {0, 5, 1}},
    {"hundredths 0", false, 0, {0, 0, 0}},
    {"hundredths 123456", false, 123456, {1234, 56, 0}},
    {"hundredths max", false, kMax, {21474836, 47, 0}},
    {"hundredths min", false, kMin, {21474836, 48, 1}},  // exact, no overflow
    {"units -3", true, -3, {3, 0, 1}},
    {"units 0", true, 0, {0, 0, 0}},
    {"units max", true, kMax, {kMax, 0, 0}},
    {"units min", true, kMin, {kMax, 99, 1}},  // its magnitude does not fit: saturates
};

class MoneySetterTest : public ::testing::TestWithParam<SetterCase> {};

TEST_P(MoneySetterTest, SetsSignAndMagnitude) {
  const SetterCase& c = GetParam();
  MoneyAmount a(1, 2, 1);
  MoneyAmount& self = c.wholeUnits ? a.SetWholeUnits(c.n) : a.SetTotalHundredths(c.n);
  EXPECT_EQ(&a, &self);
  EXPECT_TRUE(Same(c.expected, a)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Money, MoneySetterTest, ::testing::ValuesIn(kSetterCases));

TEST(MoneyAssign, CopiesAllThreeFieldsAsTheyAre) {
  MoneyAmount a;
  // All three fields are outside their usual range, so any tidying during the copy would show.
  const MoneyAmount raw(-3, 120, 2);
  EXPECT_EQ(&a, &a.Assign(raw));
  EXPECT_TRUE(Same(raw, a));
}

struct TotalCase {
  MoneyAmount amount;
  std::int32_t total;
  double value;
};

// 21474836 units and 48 hundredths make 2147483648: one too many for a positive count, which stops
// at kMax, but exactly kMin when negative. The double has no such limit and keeps the full value.
const TotalCase kTotalCases[] = {
    {{1234, 56, 1}, -123456, -1234.56},     {{0, 0, 1}, 0, 0.0},
    {{21474836, 47, 0}, kMax, 21474836.47}, {{21474836, 48, 1}, kMin, -21474836.48},
    {{21474836, 48, 0}, kMax, 21474836.48},  // beyond the count: it saturates, the double not
    {{kMax, 99, 1}, kMin, -2147483647.99},
};

class MoneyTotalTest : public ::testing::TestWithParam<TotalCase> {};

TEST_P(MoneyTotalTest, CountsHundredthsAndConvertsToDouble) {
  EXPECT_EQ(GetParam().total, GetParam().amount.TotalHundredths());
  EXPECT_DOUBLE_EQ(GetParam().value, GetParam().amount.AsDouble());
}

INSTANTIATE_TEST_SUITE_P(Money, MoneyTotalTest, ::testing::ValuesIn(kTotalCases));

// ---- Arithmetic --------------------------------------------------------------------------------

struct SumCase {
  MoneyAmount a;
  bool subtract;
  MoneyAmount b;
  MoneyAmount expected;
};

// With equal signs the magnitudes add; with different signs the smaller is taken from the larger,
// whose sign wins. For -3,05 + 1,50 the 5 is less than 50, so one unit is borrowed: 105 - 50 = 55
// and 3 - 1 - 1 = 1, giving -1,55. For raw hundredths 150 + 60 = 210, two units are carried and 10
// remain.
const SumCase kSumCases[] = {
    {{1, 50, 0}, false, {0, 75, 0}, {2, 25, 0}},
    {{1, 50, 1}, false, {0, 75, 1}, {2, 25, 1}},
    {{3, 20, 0}, false, {1, 50, 1}, {1, 70, 0}},
    {{2, 50, 0}, false, {3, 20, 1}, {0, 70, 1}},
    {{5, 0, 1}, false, {5, 0, 0}, {0, 0, 0}},
    {{1, 0, 0}, true, {1, 1, 0}, {0, 1, 1}},
    {{3, 5, 1}, false, {1, 50, 0}, {1, 55, 1}},   // borrow with A negative
    {{1, 50, 0}, false, {3, 5, 1}, {1, 55, 1}},   // |A| below |B|: B's sign
    {{0, 30, 0}, false, {0, 80, 1}, {0, 50, 1}},  // equal units
    {{0, 80, 1}, false, {0, 30, 0}, {0, 50, 1}},
    {{4, 0, 0}, true, {4, 0, 1}, {8, 0, 0}},
    {{0, 0, 1}, false, {0, 0, 1}, {0, 0, 1}},  // two flagged zeros keep the flag
    {{0, 0, 1}, false, {0, 0, 0}, {0, 0, 0}},
    {{5, 0, 2}, false, {5, 0, 1}, {10, 0, 1}},         // any flag other than 0 counts as set
    {{1, 150, 0}, false, {0, 60, 0}, {3, 10, 0}},      // raw hundredths above 99 carry fully
    {{kMax, 99, 0}, false, {0, 1, 0}, {kMax, 99, 0}},  // beyond the largest: saturates
    {{kMax, 50, 1}, false, {1, 0, 1}, {kMax, 99, 1}},
    {{kMax, 0, 0}, true, {kMax, 0, 1}, {kMax, 99, 0}},
    {{kMax, 99, 0}, true, {kMax, 99, 0}, {0, 0, 0}},
    {{kMax, 99, 1}, false, {kMax, 99, 0}, {0, 0, 0}},
};

class MoneySumTest : public ::testing::TestWithParam<SumCase> {};

TEST_P(MoneySumTest, AddsAndSubtractsWithCarryAndBorrow) {
  const SumCase& c = GetParam();
  // Add and Subtract change the amount in place, so they work on a copy of the constant row.
  MoneyAmount a = c.a;
  if (c.subtract)
    a.Subtract(c.b);
  else
    a.Add(c.b);
  EXPECT_TRUE(Same(c.expected, a));
}

INSTANTIATE_TEST_SUITE_P(Money, MoneySumTest, ::testing::ValuesIn(kSumCases));

TEST(MoneySum, ZeroSumEqualsADefaultAmount) {
  MoneyAmount a(5, 0, 1);
  a.Add(MoneyAmount(5, 0, 0));
  // Equals tells a flagged zero from a plain one, so this holds only if the flag is cleared when
  // the sum cancels out.
  EXPECT_TRUE(a.Equals(MoneyAmount()));
  EXPECT_STREQ("0,00", a.FormatText());
}

struct ScaleCase {
  MoneyAmount amount;
  enum { MultiplyDouble, MultiplyInt, DivideDouble, DivideInt } operation;
  // Held as a double for the integer overloads too; their factors are small whole numbers, which
  // the cast in the test restores exactly.
  double factor;
  MoneyAmount expected;
};

// Results are rounded as in SetValue: 0,03 x 0.5 is 1.5 hundredths and gives 1. Dividing by zero
// gives zero, yet 5 / 4.9e-324, which also overflows to infinity in a double, must give the
// largest amount. An infinite result alone therefore does not decide the case; the operands do.
const ScaleCase kScaleCases[] = {
    {{10, 0, 0}, ScaleCase::DivideInt, 3, {3, 33, 0}},
    {{10, 0, 0}, ScaleCase::DivideDouble, 3, {3, 33, 0}},
    {{2, 0, 0}, ScaleCase::DivideInt, 3, {0, 67, 0}},
    {{0, 3, 0}, ScaleCase::MultiplyDouble, 0.5, {0, 1, 0}},
    {{19, 99, 0}, ScaleCase::MultiplyInt, 3, {59, 97, 0}},
    {{19, 99, 0}, ScaleCase::MultiplyDouble, 3, {59, 97, 0}},
    {{12, 34, 1}, ScaleCase::DivideInt, 0, {0, 0, 0}},
    {{12, 34, 0}, ScaleCase::DivideDouble, 0.0, {0, 0, 0}},
    {{0, 0, 1}, ScaleCase::DivideDouble, 0.0, {0, 0, 0}},  // 0 x infinity is not a number
    {{1, 0, 1}, ScaleCase::MultiplyInt, -1, {1, 0, 0}},
    {{3, 0, 0}, ScaleCase::DivideInt, -2, {1, 50, 1}},
    {{20000000, 0, 0}, ScaleCase::MultiplyInt, 2, {40000000, 0, 0}},  // beyond the count
    {{kMax, 0, 0}, ScaleCase::MultiplyInt, 2, {kMax, 99, 0}},         // saturates
    {{1, 0, 0}, ScaleCase::MultiplyDouble, kInf, {0, 0, 0}},
    // Products and quotients of finite numbers beyond every double still saturate.
    {{kMax, 99, 0}, ScaleCase::MultiplyDouble, 1e300, {kMax, 99, 0}},
    {{0, 1, 1}, ScaleCase::MultiplyDouble, kDoubleMax, {kMax, 99, 1}},
    {{0, 1, 0}, ScaleCase::MultiplyDouble, -kDoubleMax, {kMax, 99, 1}},
    {{0, 0, 0}, ScaleCase::MultiplyDouble, kDoubleMax, {0, 0, 0}},
    {{0, 1, 0}, ScaleCase::DivideDouble, 1e-310, {kMax, 99, 0}},
    {{5, 0, 1}, ScaleCase::DivideDouble, 4.9e-324, {kMax, 99, 1}},
    {{kMax, 99, 0}, ScaleCase::DivideDouble, 1e-300, {kMax, 99, 0}},
};

class MoneyScaleTest : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(MoneyScaleTest, MultipliesAndDividesThroughSetValue) {
  const ScaleCase& c = GetParam();
  MoneyAmount a = c.amount;
  switch (c.operation) {
    case ScaleCase::MultiplyDouble: a.MultiplyBy(c.factor); break;
    // The cast picks the integer overload; without it the double one would run and the integer
    // rows would test nothing of their own.
    case ScaleCase::MultiplyInt: a.MultiplyBy(static_cast<std::int32_t>(c.factor)); break;
    case ScaleCase::DivideDouble: a.DivideBy(c.factor); break;
    case ScaleCase::DivideInt: a.DivideBy(static_cast<std::int32_t>(c.factor)); break;
  }
  EXPECT_TRUE(Same(c.expected, a));
}

INSTANTIATE_TEST_SUITE_P(Money, MoneyScaleTest, ::testing::ValuesIn(kScaleCases));

// ---- Tests and comparisons ---------------------------------------------------------------------

struct CompareCase {
  MoneyAmount a;
  MoneyAmount b;
  bool equals, less, lessOrEqual, greater, greaterOrEqual;
};

// The order follows the sign of a - b. For -0,50 against -1,00 the difference is 0,50 without the
// flag, so a is greater. For the two largest amounts of opposite sign the difference saturates,
// but its sign, which is all that counts, stays right.
const CompareCase kCompareCases[] = {
    {{5, 0, 1}, {5, 0, 1}, true, false, true, false, true},
    {{2, 50, 0}, {3, 20, 0}, false, true, true, false, false},
    {{3, 20, 0}, {2, 50, 0}, false, false, false, true, true},
    {{1, 0, 1}, {0, 50, 0}, false, true, true, false, false},
    {{0, 50, 1}, {1, 0, 1}, false, false, false, true, true},
    {{kMax, 99, 1}, {kMax, 99, 0}, false, true, true, false, false},  // no overflow
    {{kMax, 99, 0}, {kMax, 99, 1}, false, false, false, true, true},
    // A zero with the flag is not Equal to one without, and the subtraction keeps the flag
    // of two flagged zeros, so the flagged zero tests below the plain one.
    {{0, 0, 1}, {0, 0, 0}, false, true, true, false, false},
    {{0, 0, 0}, {0, 0, 1}, false, false, false, true, true},
};

class MoneyCompareTest : public ::testing::TestWithParam<CompareCase> {};

TEST_P(MoneyCompareTest, ComparesBySubtraction) {
  const CompareCase& c = GetParam();
  const MoneyAmount a = c.a, b = c.b;
  EXPECT_EQ(c.equals, a.Equals(b));
  EXPECT_EQ(c.less, a.IsLessThan(b));
  EXPECT_EQ(c.lessOrEqual, a.IsLessOrEqual(b));
  EXPECT_EQ(c.greater, a.IsGreaterThan(b));
  EXPECT_EQ(c.greaterOrEqual, a.IsGreaterOrEqual(b));
  // The comparison works by subtraction, so this makes sure that the difference is not left behind
  // in either operand.
  EXPECT_TRUE(Same(c.a, a));
  EXPECT_TRUE(Same(c.b, b));
}

INSTANTIATE_TEST_SUITE_P(Money, MoneyCompareTest, ::testing::ValuesIn(kCompareCases));

TEST(MoneyIsZero, IgnoresTheFlag) {
  // IsZero looks at the magnitude alone, whereas Equals(MoneyAmount()) is false for this amount.
  // Code that asks whether nothing is left should therefore use IsZero.
  EXPECT_TRUE(MoneyAmount(0, 0, 1).IsZero());
  EXPECT_TRUE(MoneyAmount().IsZero());
  EXPECT_FALSE(MoneyAmount(0, 1, 0).IsZero());
  EXPECT_FALSE(MoneyAmount(1, 0, 1).IsZero());
}

}  // namespace
