// Text forms of stamps: every function over the same table of stamps, plus the buffer rules.
#include "support/datetime/stamp_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/testing/datetime_testing.h"

namespace {

using datetime_testing::MakeStamp;
using support::DateTimeStamp;

// One stamp with the text expected from each of ten functions. A new form needs a new column here,
// a check in the test body and a value in every row.
struct TextCase {
  const char* name;
  DateTimeStamp stamp;
  const char* date;           // DateText
  const char* time;           // TimeText
  const char* dateTime;       // DateTimeText
  const char* dmy;            // DateDigitsDMY
  const char* dmyShort;       // DateDigitsDMYShort
  const char* ymd;            // DateDigitsYMD
  const char* timeDigits;     // TimeDigits
  const char* stampDmy;       // StampDigitsDMY
  const char* stampDmyShort;  // StampDigitsDMYShort
  const char* stampDigits;    // StampToDigits
};

// Holds no state of its own; the table row is its parameter.
class StampTexts : public testing::TestWithParam<TextCase> {};

TEST_P(StampTexts, EveryFormOfTheStamp) {
  const TextCase& c = GetParam();
  const DateTimeStamp& s = c.stamp;
  // Each text is compared before the next function is called. That order matters, since the
  // composing functions reuse the buffers of the simpler ones and would change a text kept for
  // later.
  EXPECT_STREQ(support::DateText(&s.date), c.date);
  EXPECT_STREQ(support::TimeText(&s.time), c.time);
  EXPECT_STREQ(support::DateTimeText(&s), c.dateTime);
  EXPECT_STREQ(support::DateDigitsDMY(&s.date), c.dmy);
  EXPECT_STREQ(support::DateDigitsDMYShort(&s.date), c.dmyShort);
  EXPECT_STREQ(support::DateDigitsYMD(&s.date), c.ymd);
  EXPECT_STREQ(support::TimeDigits(&s.time), c.timeDigits);
  EXPECT_STREQ(support::StampDigitsDMY(&s), c.stampDmy);
  EXPECT_STREQ(support::StampDigitsDMYShort(&s), c.stampDmyShort);
  EXPECT_STREQ(support::StampToDigits(&s), c.stampDigits);
}

// Year 0 alone decides on the underscores, even with a real month and day, while the digit forms
// still print the numbers. The short forms subtract 2000 from years of 2000 and later and 1900
// from earlier ones, then pad to two places: 2007 gives 07, 1999 gives 99, 2100 gives 100, 1899
// gives -1 and year 0 gives -1900. Such results are longer than two characters, so a short form
// has no fixed length.
INSTANTIATE_TEST_SUITE_P(
    Stamps, StampTexts,
    testing::Values(
        TextCase{"Ordinary", MakeStamp(2007, 3, 5, 14, 7, 9), "05.03.2007", "14:07:09",
                 "05.03.2007  14:07:09", "05032007", "050307", "20070305", "140709",
                 "05032007140709", "050307140709", "20070305140709"},
        TextCase{"ZeroStamp", MakeStamp(0, 0, 0), "__.__.____", "00:00:00", "__.__.____  00:00:00",
                 "00000000", "0000-1900", "00000000", "000000", "00000000000000", "0000-1900000000",
                 "00000000000000"},
        TextCase{"YearZeroWithMonthAndDay", MakeStamp(0, 3, 5, 1, 2, 3), "__.__.____", "01:02:03",
                 "__.__.____  01:02:03", "05030000", "0503-1900", "00000305", "010203",
                 "05030000010203", "0503-1900010203", "00000305010203"},
        TextCase{"LastDayOf1999", MakeStamp(1999, 12, 31, 23, 59, 59), "31.12.1999", "23:59:59",
                 "31.12.1999  23:59:59", "31121999", "311299", "19991231", "235959",
                 "31121999235959", "311299235959", "19991231235959"},
        TextCase{"FirstDayOf2000", MakeStamp(2000, 1, 1), "01.01.2000", "00:00:00",
                 "01.01.2000  00:00:00", "01012000", "010100", "20000101", "000000",
                 "01012000000000", "010100000000", "20000101000000"},
        TextCase{"Year2100KeepsThreeDigits", MakeStamp(2100, 1, 1), "01.01.2100", "00:00:00",
                 "01.01.2100  00:00:00", "01012100", "0101100", "21000101", "000000",
                 "01012100000000", "0101100000000", "21000101000000"},
        TextCase{"Year1899IsNegative", MakeStamp(1899, 12, 31), "31.12.1899", "00:00:00",
                 "31.12.1899  00:00:00", "31121899", "3112-1", "18991231", "000000",
                 "31121899000000", "3112-1000000", "18991231000000"},
        TextCase{"ThreeDigitYearIsPadded", MakeStamp(987, 6, 7, 8, 9, 10), "07.06.0987", "08:09:10",
                 "07.06.0987  08:09:10", "07060987", "0706-913", "09870607", "080910",
                 "07060987080910", "0706-913080910", "09870607080910"},
        // Out-of-range fields print with all their digits; only DateText and DateTimeText can
        // then run past their buffers, and are cut at the buffers' ends.
        TextCase{"FiveDigitYear", MakeStamp(10000, 1, 2, 3, 4, 5), "02.01.10000", "03:04:05",
                 "02.01.10000  03:04:05", "020110000", "02018000", "100000102", "030405",
                 "020110000030405", "02018000030405", "100000102030405"},
        TextCase{"WidestFields", MakeStamp(65535, 255, 255, 255, 255, 255), "255.255.655",
                 "255:255:255", "255.255.655  255:255:25", "25525565535", "25525563535",
                 "65535255255", "255255255", "25525565535255255255", "25525563535255255255",
                 "65535255255255255255"},
        TextCase{"HundredDayAndMonth", MakeStamp(2007, 100, 100, 24, 60, 60), "100.100.200",
                 "24:60:60", "100.100.200  24:60:60", "1001002007", "10010007", "2007100100",
                 "246060", "1001002007246060", "10010007246060", "2007100100246060"}),
    [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

struct EdgeCase {
  // Only the two forms that can be cut are listed, as the others have room for their widest
  // output.
  DateTimeStamp stamp;
  const char* date;
  const char* dateTime;
};

class TextsAtTheBufferEdge : public testing::TestWithParam<EdgeCase> {};

// The date inside DateTimeText is expected to be cut in the same way as the text from DateText, so
// both columns of a row begin alike.
TEST_P(TextsAtTheBufferEdge, FitOrAreCutAtTheLastCharacter) {
  EXPECT_STREQ(support::DateText(&GetParam().stamp.date), GetParam().date);
  EXPECT_STREQ(support::DateTimeText(&GetParam().stamp), GetParam().dateTime);
}

// A date text holds at most eleven characters: 01.100.10000 has twelve and loses its last zero.
// The joined text holds at most 23. Eleven for the date, two spaces and ten for 100:100:99 just
// fit, while 100:100:100 makes 24 and is cut by one.
INSTANTIATE_TEST_SUITE_P(
    Stamps, TextsAtTheBufferEdge,
    testing::Values(
        // One wide field: eleven characters, which fit.
        EdgeCase{MakeStamp(2007, 1, 100), "100.01.2007", "100.01.2007  00:00:00"},
        EdgeCase{MakeStamp(2007, 100, 1), "01.100.2007", "01.100.2007  00:00:00"},
        EdgeCase{MakeStamp(10000, 1, 1), "01.01.10000", "01.01.10000  00:00:00"},
        // Two wide fields: cut.
        EdgeCase{MakeStamp(10000, 100, 1), "01.100.1000", "01.100.1000  00:00:00"},
        EdgeCase{MakeStamp(2007, 100, 100), "100.100.200", "100.100.200  00:00:00"},
        // An eleven-character date with an eleven-character time: the time loses its last digit.
        EdgeCase{MakeStamp(2007, 1, 100, 100, 100, 99), "100.01.2007", "100.01.2007  100:100:99"},
        EdgeCase{MakeStamp(2007, 1, 100, 100, 100, 100), "100.01.2007",
                 "100.01.2007  100:100:10"}));

TEST(StampTexts, NoTextExceedsItsBuffer) {
  // These are the largest values the fields can store, 16 bits for the year and 8 for the rest, so
  // no stamp can give longer numbers.
  const DateTimeStamp widest = MakeStamp(65535, 255, 255, 255, 255, 255);
  // One place of each capacity belongs to the terminating zero.
  EXPECT_LE(std::strlen(support::DateText(&widest.date)), support::kStampPartTextCapacity - 1);
  EXPECT_LE(std::strlen(support::TimeText(&widest.time)), support::kStampPartTextCapacity - 1);
  EXPECT_LE(std::strlen(support::DateTimeText(&widest)), support::kStampTextCapacity - 1);
  EXPECT_LE(std::strlen(support::StampToDigits(&widest)), support::kStampTextCapacity - 1);
}

// Callers get a pointer into a buffer that is shared between calls. They must copy the text if
// they need it after calling the same function again, and must not use two results of one function
// in a single expression.
TEST(StampTexts, EachFunctionOwnsOneBufferThatTheNextCallOverwrites) {
  const DateTimeStamp first = MakeStamp(2007, 3, 5, 14, 7, 9);
  const DateTimeStamp second = MakeStamp(2008, 12, 24, 18, 0, 0);
  const char* firstDate = support::DateText(&first.date);
  const char* secondDate = support::DateText(&second.date);
  // Both calls return the same address, so the first pointer now shows the second date.
  EXPECT_EQ(firstDate, secondDate);
  EXPECT_STREQ(firstDate, "24.12.2008");

  // A composing function also overwrites the buffers of its parts.
  const char* time = support::TimeText(&first.time);
  // DateTimeText builds on TimeText, so the pointer fetched for 14:07:09 now reads 18:00:00,
  // although TimeText was not called again by the test.
  support::DateTimeText(&second);
  EXPECT_STREQ(time, "18:00:00");
  const char* digits = support::DateDigitsYMD(&first.date);
  // StampToDigits does the same to the buffer of DateDigitsYMD.
  support::StampToDigits(&second);
  EXPECT_STREQ(digits, "20081224");
}

TEST(StampToDigits, SortsInTimeOrderAsPlainText) {
  // The neighbours differ in year, second, day and month in turn. The steps from day 9 to day 10
  // and from month 7 to month 10 would sort wrongly without leading zeros, as "9" comes after "10"
  // in text order.
  const std::vector<DateTimeStamp> inTimeOrder = {
      MakeStamp(1999, 12, 31, 23, 59, 59), MakeStamp(2000, 1, 1, 0, 0, 0),
      MakeStamp(2007, 7, 9, 8, 5, 3),      MakeStamp(2007, 7, 9, 8, 5, 4),
      MakeStamp(2007, 7, 10, 0, 0, 0),     MakeStamp(2007, 10, 1, 0, 0, 0)};
  std::vector<std::string> keys;
  // The std::string copies the text at once. Storing the returned pointers instead would leave six
  // entries that all show the last stamp.
  for (const DateTimeStamp& stamp : inTimeOrder) keys.push_back(support::StampToDigits(&stamp));
  EXPECT_EQ(keys[2], "20070709080503");
  // Text order equals time order as long as years have four digits. Year 10000 would start with 1
  // and sort before 2007.
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
}

}  // namespace
