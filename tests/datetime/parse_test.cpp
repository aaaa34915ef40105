// Reading date and time texts: accepted forms, refused forms and the length limits, as tables.
#include "support/datetime/parse.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/datetime/stamp_text.h"
#include "tests/testing/datetime_testing.h"

namespace {

using datetime_testing::Fields;
using datetime_testing::MakeStamp;
using support::DateTimeStamp;
using support::StampDate;
using support::StampTime;

// Each parse starts from a record full of other values, so a refusal must clear it.
DateTimeStamp Garbage() {
  DateTimeStamp stamp = MakeStamp(1999, 9, 9, 9, 9, 9);
  // MakeStamp leaves the reserved byte at zero, so it is set here; the r0 in the expected texts
  // then shows that the parsers overwrite that byte as well.
  stamp.time.reserved = 9;
  return stamp;
}

// Formats the date with a zero time and keeps what precedes the first blank. Cutting there instead
// of after ten characters matters for years such as 65535, which print five digits.
std::string DateFields(const StampDate& date) {
  DateTimeStamp stamp{};
  stamp.date = date;
  const std::string fields = Fields(stamp);
  return fields.substr(0, fields.find(' '));
}

// Keeps everything after the first blank, so the reserved byte's r field is compared along with
// the clock time.
std::string TimeFields(const StampTime& time) {
  DateTimeStamp stamp{};
  stamp.time = time;
  const std::string fields = Fields(stamp);
  return fields.substr(fields.find(' ') + 1);
}

// ---- ParseDateText -----------------------------------------------------------------------------

struct DateCase {
  const char* text;
  bool accepted;
  // For refused texts this is 0000-00-00, since the record is compared in either case.
  const char* date;  // year-month-day as stored
};

// The table's cases run under the suite name Texts/ParseDate, so the plain tests below can share
// the name ParseDate without using this fixture.
class ParseDate : public testing::TestWithParam<DateCase> {};

TEST_P(ParseDate, ReadsTheFormOrRefusesWithAZeroDate) {
  const DateCase& c = GetParam();
  // The parser trims its argument in place, so the literal is copied into writable storage. The
  // pushed zero makes the terminator one of the string's own characters, even for an empty text.
  std::string text = c.text;
  text.push_back('\0');
  StampDate date = Garbage().date;
  EXPECT_EQ(support::ParseDateText(&date, text.data()), c.accepted) << '"' << c.text << '"';
  EXPECT_EQ(DateFields(date), c.date) << '"' << c.text << '"';
}

// Years 0 to 50 land in 2000 to 2050 and 51 to 99 in the 1900s, while 100 stays as written; year 0
// stays 0 when the day is 0 too. Eight digits may come in either order: 20071214 is expected year
// first, not as day 20, month 7, year 1214. Ten-character results fit fixed positions whatever the
// separators: 2007-12-14 gives day 20, month 7 and, from the seventh character on, year 2. Cut
// fields keep the remainder: 300 - 256 = 44 and 70000 - 65536 = 4464. Day 4294967297 becomes
// 2147483647 first, whose low byte is 255.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseDate,
    testing::Values(
        DateCase{"14.12.2007", true, "2007-12-14"}, DateCase{"1.2.07", true, "2007-02-01"},
        DateCase{"1.2.51", true, "1951-02-01"}, DateCase{"1.2.50", true, "2050-02-01"},
        DateCase{"1.2.", true, "2000-02-01"}, DateCase{"0.0.0", true, "0000-00-00"},
        DateCase{"__.__.____", true, "0000-00-00"}, DateCase{"0.5.0", true, "0000-05-00"},
        DateCase{"0.5.7", true, "2007-05-00"}, DateCase{"1.2.100", true, "0100-02-01"},
        DateCase{"1.2.99", true, "1999-02-01"}, DateCase{"..", true, "0000-00-00"},
        DateCase{"141207", true, "2007-12-14"}, DateCase{"010199", true, "1999-01-01"},
        DateCase{"14122007", true, "2007-12-14"}, DateCase{"01011900", true, "1900-01-01"},
        DateCase{"20071214", true, "2007-12-14"}, DateCase{"18991231", true, "1899-12-31"},
        DateCase{"1/12/2007", true, "2007-12-01"}, DateCase{"14-12-2007", true, "2007-12-14"},
        DateCase{"2007-12-14", true, "0002-07-20"}, DateCase{"14.12", false, "0000-00-00"},
        DateCase{"", false, "0000-00-00"}, DateCase{"1412200", false, "0000-00-00"},
        DateCase{"14.12.2007.", false, "0000-00-00"}, DateCase{"14122007 1", true, "0007-22-14"},
        // Numbers beyond the fields' widths keep their low bits.
        DateCase{"300.13.70000", true, "4464-13-44"},
        // Numbers beyond the 32-bit range read as its limits first, on every platform.
        DateCase{"1.1.999999999999999", true, "65535-01-01"},
        DateCase{"1.1.99999999999", true, "65535-01-01"},
        DateCase{"1.1.-99999999999", true, "2000-01-01"},  // -2^31 by the century rule
        DateCase{"4294967297.1.2007", true, "2007-01-255"},
        // The longest texts read: 19 characters after trimming; one more is refused.
        DateCase{"0000001.000002.2007", true, "2007-02-01"},
        DateCase{"00000001.000002.2007", false, "0000-00-00"}));

// Comparing from the start of the array shows that the text is moved to the front of the buffer;
// skipping the leading blanks and tabs would not be enough.
TEST(ParseDate, TrimsTheCallersTextInPlace) {
  char text[] = " \t 14.12.2007\t  ";
  StampDate date{};
  EXPECT_TRUE(support::ParseDateText(&date, text));
  EXPECT_EQ(DateFields(date), "2007-12-14");
  EXPECT_STREQ(text, "14.12.2007");
}

TEST(ParseDate, ALongTextIsRefusedAfterTrimming) {
  // Twenty characters of text, well within limits once the blanks are gone.
  char padded[] = "          14.12.2007          ";
  StampDate date{};
  // The array holds 30 characters but only 10 remain after trimming, so the limit of 19 must be
  // applied to the trimmed length.
  EXPECT_TRUE(support::ParseDateText(&date, padded));
  char longText[] = "14.12.2007 and then some";
  EXPECT_FALSE(support::ParseDateText(&date, longText));
  // The record still held 2007-12-14 from the accepted call, so zeros here prove that the refusal
  // cleared it.
  EXPECT_EQ(DateFields(date), "0000-00-00");
}

TEST(ParseDate, ReadsWhatDateTextWrites) {
  const DateTimeStamp stamp = MakeStamp(2007, 3, 5);
  // The braced list calls all four writers before the first pass, so each returned text must stay
  // valid through the later calls. The short form drops the century, and 07 comes back as 2007 by
  // the two-digit year rule.
  for (char* written :
       {support::DateText(&stamp.date), support::DateDigitsDMY(&stamp.date),
        support::DateDigitsDMYShort(&stamp.date), support::DateDigitsYMD(&stamp.date)}) {
    char text[32];
    // Parsing a copy leaves the writer's text unchanged for the failure message. The array has
    // room for 31 characters and the terminator.
    std::strcpy(text, written);
    StampDate date{};
    EXPECT_TRUE(support::ParseDateText(&date, text)) << written;
    EXPECT_EQ(DateFields(date), "2007-03-05") << written;
  }
}

// ---- ParseTimeText -----------------------------------------------------------------------------

struct TimeCase {
  const char* text;
  bool accepted;
  const char* time;  // hh:mm:ss r<reserved> as stored
};

class ParseTime : public testing::TestWithParam<TimeCase> {};

// Starts from 09:09:09 r9, so both acceptance and refusal have to replace all four fields.
TEST_P(ParseTime, ReadsTheFormOrRefusesWithAZeroTime) {
  const TimeCase& c = GetParam();
  std::string text = c.text;
  text.push_back('\0');
  StampTime time = Garbage().time;
  EXPECT_EQ(support::ParseTimeText(&time, text.data()), c.accepted) << '"' << c.text << '"';
  EXPECT_EQ(TimeFields(time), c.time) << '"' << c.text << '"';
}

// Hours, minutes and seconds are not range checked: 25:61:61 is stored as it stands and 300 is cut
// to 44. Two separators are required, but the numbers between them may be empty, so "::" is
// midnight while 12:30 is refused. The last two texts have 20 and 19 characters, one on each side
// of the length limit.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseTime,
    testing::Values(
        TimeCase{"12:30:45", true, "12:30:45 r0"}, TimeCase{"9:5:0", true, "09:05:00 r0"},
        TimeCase{"123045", true, "12:30:45 r0"}, TimeCase{"9.30.00", true, "09:30:00 r0"},
        TimeCase{"12.30.45", true, "12:30:45 r0"}, TimeCase{"12:30", false, "00:00:00 r0"},
        TimeCase{"25:61:61", true, "25:61:61 r0"}, TimeCase{"::", true, "00:00:00 r0"},
        TimeCase{"", false, "00:00:00 r0"}, TimeCase{"1230", false, "00:00:00 r0"},
        TimeCase{" 12:30:45 ", true, "12:30:45 r0"}, TimeCase{"12-30-45", true, "12:30:45 r0"},
        TimeCase{"300:0:0", true, "44:00:00 r0"},
        TimeCase{"0:0:4294967296", true, "00:00:255 r0"},  // 32-bit limit, cut
        TimeCase{"0000000012:30:000045", false, "00:00:00 r0"},
        TimeCase{"000000012:30:000045", true, "12:30:45 r0"}));

TEST(ParseTime, TrimsTheCallersTextInPlace) {
  char text[] = "\t12:30:45 ";
  StampTime time{};
  EXPECT_TRUE(support::ParseTimeText(&time, text));
  EXPECT_STREQ(text, "12:30:45");
}

// ---- ParseDateTimeText -------------------------------------------------------------------------

struct StampCase {
  const char* text;
  bool accepted;
  const char* stamp;
};

class ParseDateTime : public testing::TestWithParam<StampCase> {};

// Unlike the two parsers above, this one takes a const text, and the last check confirms that
// trimming the parts does not reach the caller's string.
TEST_P(ParseDateTime, NeedsBothPartsAndLeavesTheTextAlone) {
  const StampCase& c = GetParam();
  const std::string text = c.text;
  DateTimeStamp stamp = Garbage();
  EXPECT_EQ(support::ParseDateTimeText(&stamp, text.c_str()), c.accepted) << '"' << c.text << '"';
  EXPECT_EQ(Fields(stamp), c.stamp) << '"' << c.text << '"';
  EXPECT_EQ(text, c.text);
}

// Twelve or fourteen digits in a row need no blank: the last six are the time and the rest a date
// in one of its digit forms. Length alone must not select that form, because "1.2.07 1:2:3" also
// has twelve characters and is split at its blank.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseDateTime,
    testing::Values(
        StampCase{"14.12.2007 12:30:45", true, "2007-12-14 12:30:45 r0"},
        StampCase{"   14.12.2007    12:30:45   ", true, "2007-12-14 12:30:45 r0"},
        StampCase{"141207123045", true, "2007-12-14 12:30:45 r0"},
        StampCase{"20071214123045", true, "2007-12-14 12:30:45 r0"},
        StampCase{"14122007123045", true, "2007-12-14 12:30:45 r0"},
        StampCase{"14.12.2007", false, "0000-00-00 00:00:00 r0"},
        StampCase{"14.12.2007 12:30", false, "0000-00-00 00:00:00 r0"},
        StampCase{"1.2.07 12:30", false, "0000-00-00 00:00:00 r0"},
        StampCase{"1.2.07 1:2:3", true, "2007-02-01 01:02:03 r0"},
        StampCase{"05.03.2007  14:07:09", true, "2007-03-05 14:07:09 r0"},
        // A tab does not separate date and time, but is trimmed off the parts.
        StampCase{"14.12.2007\t12:30:45", false, "0000-00-00 00:00:00 r0"},
        StampCase{"\t14.12.2007 12:30:45\t", true, "2007-12-14 12:30:45 r0"},
        // A time that is refused clears the date that was read before it.
        StampCase{"14.12.2007 12.30", false, "0000-00-00 00:00:00 r0"},
        StampCase{"", false, "0000-00-00 00:00:00 r0"},
        StampCase{"      ", false, "0000-00-00 00:00:00 r0"},
        StampCase{"14.12.2007 ", false, "0000-00-00 00:00:00 r0"},
        // The free forms read numbers up to the first non-digit; what follows is not looked at.
        StampCase{"14.12.2007 12:30:45 extra", true, "2007-12-14 12:30:45 r0"},
        StampCase{"14.12.2007 12:30:4", true, "2007-12-14 12:30:04 r0"}));

TEST(ParseDateTime, ReadsWhatTheTextFormsWrite) {
  // Month, day, hour, minute and second all differ, so a form that swaps two of them cannot pass
  // unnoticed.
  const DateTimeStamp stamp = MakeStamp(2007, 3, 5, 14, 7, 9);
  for (const char* written :
       {support::DateTimeText(&stamp), support::StampDigitsDMY(&stamp),
        support::StampDigitsDMYShort(&stamp), support::StampToDigits(&stamp)}) {
    const std::string text = written;
    DateTimeStamp read{};
    EXPECT_TRUE(support::ParseDateTimeText(&read, text.c_str())) << text;
    EXPECT_EQ(Fields(read), "2007-03-05 14:07:09 r0") << text;
  }
}

TEST(ParseDateTime, TextsOverNinetyNineCharactersAreRefused) {
  // 99 characters: blanks around an accepted text are still read.
  const std::string blanks(40, ' ');
  const std::string fits = blanks + "14.12.2007 12:30:45" + blanks;
  // Stops the test if the sum 40 + 19 + 40 no longer holds, because the checks below would then
  // miss the boundary.
  ASSERT_EQ(fits.size(), 99u);
  DateTimeStamp stamp{};
  EXPECT_TRUE(support::ParseDateTimeText(&stamp, fits.c_str()));
  EXPECT_EQ(Fields(stamp), "2007-12-14 12:30:45 r0");

  // One more trailing blank is enough for a refusal, so here the length counts before trimming, in
  // contrast to the separate date and time parsers.
  const std::string tooLong = fits + " ";
  stamp = Garbage();
  EXPECT_FALSE(support::ParseDateTimeText(&stamp, tooLong.c_str()));
  EXPECT_EQ(Fields(stamp), "0000-00-00 00:00:00 r0");

  const std::string huge(5000, '1');
  EXPECT_FALSE(support::ParseDateTimeText(&stamp, huge.c_str()));
  EXPECT_EQ(Fields(stamp), "0000-00-00 00:00:00 r0");
}

}  // namespace
