/*
 * Runs the string functions over tables of short literal inputs and expected results, mostly as
 * GoogleTest value-parameterized suites. Functions that edit text in place work on a writable copy
 * made by one shared helper. Functions that take a capacity get a longer buffer whose tail is
 * filled with '#', so a write beyond the stated capacity shows up. Functions that return a pointer
 * without taking a buffer are mostly compared right after the call, and a separate table checks
 * where their long results are cut. Non-ASCII text is spelled as hex bytes, and a literal is split
 * where the next letter would otherwise be read as another hex digit.
 */
#include "support/text/strings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace support;

// ---- In-place functions -----------------------------------------------------------------------

struct InPlaceCase {
  // Only the source of a copy: the functions under test write into their argument, which a string
  // literal does not allow.
  const char* text;
  const char* expected;
};

// The function is a template argument, so one helper serves all functions of the form
// char*(char*), and a new in-place function needs only a table and a one-line test.
template <char* (*Function)(char*)>
void ExpectInPlace(const InPlaceCase& c) {
  // The + 1 copies the terminator too, which also gives the empty text one valid byte to point at.
  std::vector<char> text(c.text, c.text + std::strlen(c.text) + 1);
  // Compares addresses, not text: the result must start where the input started. For " x" the
  // function has to move the 'x' to the front; returning a pointer to the second byte would fail
  // here.
  EXPECT_EQ(text.data(), Function(text.data()));
  EXPECT_STREQ(c.expected, text.data()) << "input: [" << c.text << "]";
}

// Only blanks and tabs count as trimmable, so "\nx\n" keeps its line feeds, and a mixed run
// between two words stays as it is.
class TrimBlanksTest : public ::testing::TestWithParam<InPlaceCase> {};
TEST_P(TrimBlanksTest, RemovesOuterBlanksAndTabs) { ExpectInPlace<TrimBlanks>(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Strings, TrimBlanksTest,
                         ::testing::Values(InPlaceCase{"  \t", ""}, InPlaceCase{"\t a b \t", "a b"},
                                           InPlaceCase{"", ""}, InPlaceCase{"abc", "abc"},
                                           InPlaceCase{"a \t b", "a \t b"},
                                           InPlaceCase{"\nx\n", "\nx\n"}, InPlaceCase{" x", "x"},
                                           InPlaceCase{"x ", "x"}));

// Tabs are trimmed at the ends but do not take part in collapsing. In "a \t b" the tab separates
// two single blanks, so there is no run to shorten.
class CollapseBlanksTest : public ::testing::TestWithParam<InPlaceCase> {};
TEST_P(CollapseBlanksTest, TrimsAndCollapsesRunsOfBlanks) {
  ExpectInPlace<CollapseBlanks>(GetParam());
}
INSTANTIATE_TEST_SUITE_P(Strings, CollapseBlanksTest,
                         ::testing::Values(InPlaceCase{"  a   b  ", "a b"},
                                           InPlaceCase{"a \t b", "a \t b"},
                                           InPlaceCase{"a  b  c", "a b c"}, InPlaceCase{"", ""},
                                           InPlaceCase{"   ", ""},
                                           InPlaceCase{"\t a  b \t", "a b"}));

// A leading quote changes the rule for the rest. With one, the text ends at the next quote, so
// "'ab'cd'" gives "ab" and "''x" gives "". Without one, only a quote at the very end goes, so
// "a'b'" keeps its inner quote.
class StripQuotesTest : public ::testing::TestWithParam<InPlaceCase> {};
TEST_P(StripQuotesTest, DropsQuotesAndWhatFollowsTheClosingOne) {
  ExpectInPlace<StripQuotes>(GetParam());
}
INSTANTIATE_TEST_SUITE_P(Strings, StripQuotesTest,
                         ::testing::Values(InPlaceCase{"'abc'", "abc"}, InPlaceCase{"'abc", "abc"},
                                           InPlaceCase{"abc'", "abc"}, InPlaceCase{"'ab'cd'", "ab"},
                                           InPlaceCase{"a'b'", "a'b"}, InPlaceCase{"'", ""},
                                           InPlaceCase{"''", ""}, InPlaceCase{"", ""},
                                           InPlaceCase{"abc", "abc"}, InPlaceCase{"''x", ""}));

// The UTF-8 forms of the seven letters, and of é which is not among them.
const char kLatin1Letters[] = "\xC4\xD6\xDC\xE4\xF6\xFC\xDF";
// Must stay in the same order as kLatin1Letters, because each table serves as the expected result
// for the other. A pair is 0xC3 followed by the Latin-1 byte minus 0x40, for example 0xC4 becomes
// 0xC3 0x84.
const char kUtf8Letters[] = "\xC3\x84\xC3\x96\xC3\x9C\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F";

// A lead byte that starts no known pair is kept and the search goes on one byte later. In
// "\xC3\xC3\x84" the first 0xC3 therefore stays, and the second still joins with 0x84 to give
// 0xC4.
class Utf8UmlautsToLatin1Test : public ::testing::TestWithParam<InPlaceCase> {};
TEST_P(Utf8UmlautsToLatin1Test, ReplacesTheSevenPairs) {
  ExpectInPlace<Utf8UmlautsToLatin1>(GetParam());
}
INSTANTIATE_TEST_SUITE_P(
    Strings, Utf8UmlautsToLatin1Test,
    ::testing::Values(InPlaceCase{"Gr\xC3\xB6\xC3\x9F"
                                  "e",
                                  "Gr\xF6\xDF"
                                  "e"},
                      InPlaceCase{kUtf8Letters, kLatin1Letters},
                      InPlaceCase{"caf\xC3\xA9", "caf\xC3\xA9"},  // é stays two bytes
                      InPlaceCase{"\xC3", "\xC3"},                // lead byte at the end
                      InPlaceCase{"\xC3\xC3\x84", "\xC3\xC4"}, InPlaceCase{"", ""}));

// ---- Latin1UmlautsToUtf8 and its buffer bound --------------------------------------------------

TEST(Latin1UmlautsToUtf8, ConvertsAndConvertsBack) {
  // The array is larger than the text because the conversion grows it in place: three letters
  // become six bytes plus the terminator.
  char text[32] = "\xC4\xD6\xDC";
  EXPECT_EQ(text, Latin1UmlautsToUtf8(text, sizeof text));
  EXPECT_STREQ("\xC3\x84\xC3\x96\xC3\x9C", text);
  // The way back needs no capacity, since two bytes shrink to one and the text can only get
  // shorter.
  Utf8UmlautsToLatin1(text);
  EXPECT_STREQ("\xC4\xD6\xDC", text);

  // Seven letters become 14 bytes, 15 with the terminator, so 32 bytes leave the bound out of this
  // check.
  char all[32];
  std::strcpy(all, kLatin1Letters);
  EXPECT_STREQ(kUtf8Letters, Latin1UmlautsToUtf8(all, sizeof all));
  // 0xE9 is not one of the seven letters. It must stay a single byte although its neighbours grow
  // and push it further back.
  char mixed[32] =
      "Gr\xF6\xDF"
      "e \xE9";
  EXPECT_STREQ(
      "Gr\xC3\xB6\xC3\x9F"
      "e \xE9",
      Latin1UmlautsToUtf8(mixed, sizeof mixed));
}

struct GrowCase {
  std::size_t capacity;  // of the caller's buffer
  const char* expected;  // what the buffer holds afterwards
};

// "aÄbÖ" needs 5 bytes as it is and 7 once both letters are converted.
const GrowCase kGrowCases[] = {
    {5,
     "a\xC4"
     "b\xD6"},  // no spare byte: nothing converted
    {6,
     "a\xC3\x84"
     "b\xD6"},  // one spare byte: the first letter only
    {7,
     "a\xC3\x84"
     "b\xC3\x96"},  // exactly enough
    {8,
     "a\xC3\x84"
     "b\xC3\x96"},
};

// The capacity counts the terminator. With 6 the five bytes in use leave one spare, which the
// first letter takes; the second would need a seventh byte and stays in Latin-1.
class Latin1UmlautsToUtf8Bound : public ::testing::TestWithParam<GrowCase> {};

TEST_P(Latin1UmlautsToUtf8Bound, StopsWhereTheNextPairWouldNotFit) {
  const std::size_t capacity = GetParam().capacity;
  // The eight extra bytes belong to the test, not to the function, which is told only the smaller
  // capacity.
  std::vector<char> buffer(capacity + 8, '#');
  // Five bytes are four characters and the terminator, so no case may have a capacity below 5.
  std::memcpy(buffer.data(),
              "a\xC4"
              "b\xD6",
              5);
  Latin1UmlautsToUtf8(buffer.data(), capacity);
  EXPECT_STREQ(GetParam().expected, buffer.data());
  for (std::size_t i = capacity; i < buffer.size(); ++i) EXPECT_EQ('#', buffer[i]) << i;
}

INSTANTIATE_TEST_SUITE_P(Strings, Latin1UmlautsToUtf8Bound, ::testing::ValuesIn(kGrowCases));

TEST(Latin1UmlautsToUtf8, LeavesATextWithoutTerminatorInsideCapacityAlone) {
  // All four bytes are in use and none is a terminator. The first letter would be converted in a
  // terminated text, so an unchanged buffer shows that the end is looked for inside the capacity
  // before anything is written.
  char buffer[4] = {'\xC4', 'a', 'b', 'c'};
  Latin1UmlautsToUtf8(buffer, sizeof buffer);
  // Compared by length, because a string comparison would run past the array in search of a
  // terminator.
  EXPECT_EQ(0, std::memcmp(buffer,
                           "\xC4"
                           "abc",
                           4));
}

// ---- ZeroFill, CopyTruncated, AppendTruncated ------------------------------------------------

struct ZeroFillCase {
  // Signed, so the table can hold negative counts. Those must clear nothing; turned into an
  // unsigned size, -1 would become a huge length.
  std::int32_t count;
  int zeroed;
};

class ZeroFillTest : public ::testing::TestWithParam<ZeroFillCase> {};

// All eight bytes are checked against a non-zero filling, so clearing too few and clearing too
// many both fail.
TEST_P(ZeroFillTest, ClearsExactlyCountBytes) {
  char buffer[8];
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(buffer, ZeroFill(buffer, GetParam().count));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(i < GetParam().zeroed ? '\0' : 'x', buffer[i]) << i;
}

INSTANTIATE_TEST_SUITE_P(Strings, ZeroFillTest,
                         ::testing::Values(ZeroFillCase{5, 5}, ZeroFillCase{8, 8},
                                           ZeroFillCase{0, 0}, ZeroFillCase{-1, 0},
                                           ZeroFillCase{INT32_MIN, 0}));

struct CopyCase {
  std::size_t sourceLength;
  std::uint32_t capacity;
  // 0 when the whole source was copied, 1 when it was cut.
  int result;
  // Characters kept, without the terminator.
  std::size_t copied;
};

// The lengths sit around the edge where the terminator no longer fits: 299 characters fill a
// capacity of 300 exactly, while 300 need 301 bytes and lose the last one. The sizes in the
// thousands behave the same way, so there is no smaller limit in between.
const CopyCase kCopyCases[] = {
    {299, 300, 0, 299}, {300, 300, 1, 299}, {301, 300, 1, 299},    {0, 300, 0, 0},
    {0, 1, 0, 0},       {1, 1, 1, 0},       {5000, 6000, 0, 5000}, {4000, 3000, 1, 2999},
};

class CopyTruncatedTest : public ::testing::TestWithParam<CopyCase> {};

TEST_P(CopyTruncatedTest, CopiesWholeOrCutsAtCapacityMinusOne) {
  const CopyCase& c = GetParam();
  const std::string source(c.sourceLength, 's');
  std::vector<char> destination(c.capacity + 8, '#');
  EXPECT_EQ(c.result, CopyTruncated(destination.data(), c.capacity, source.c_str()));
  // Reads the destination up to its terminator, so this also checks that the terminator follows
  // directly after the kept characters.
  EXPECT_EQ(source.substr(0, c.copied), destination.data());
  for (std::size_t i = c.capacity; i < destination.size(); ++i) EXPECT_EQ('#', destination[i]);
}

INSTANTIATE_TEST_SUITE_P(Strings, CopyTruncatedTest, ::testing::ValuesIn(kCopyCases));

struct AppendCase {
  const char* destination;
  const char* source;
  // Size of the whole destination, including the text already in it and the terminator, not the
  // room left for the source.
  std::uint32_t capacity;
  int result;
  const char* expected;
};

// "xy" and "abc" need 6 bytes with the terminator. At 6 the result is 0; at 5 the last character
// is dropped and the result is 1.
const AppendCase kAppendCases[] = {
    {"xy", "abc", 6, 0, "xyabc"}, {"xy", "abc", 5, 1, "xyab"}, {"xy", "", 3, 0, "xy"},
    {"xy", "a", 3, 1, "xy"},      {"", "abc", 4, 0, "abc"},    {"", "abc", 1, 1, ""},
    {"xyz", "", 3, 1, "xy"},  // the destination itself was already too long
};

class AppendTruncatedTest : public ::testing::TestWithParam<AppendCase> {};

TEST_P(AppendTruncatedTest, AppendsWholeOrCutsAtCapacityMinusOne) {
  const AppendCase& c = GetParam();
  std::vector<char> destination(c.capacity + 8, '#');
  // The starting text may be longer than the capacity: "xyz" takes 4 bytes where the capacity is
  // 3. The spare bytes behind the capacity make room for it.
  std::memcpy(destination.data(), c.destination, std::strlen(c.destination) + 1);
  EXPECT_EQ(c.result, AppendTruncated(destination.data(), c.capacity, c.source));
  EXPECT_STREQ(c.expected, destination.data());
  // Starts behind whichever reaches further, the capacity or the starting text. For "xyz" with
  // capacity 3, byte 3 holds the old terminator rather than '#', so the check begins at byte 4.
  // The explicit template type is needed because the two arguments may differ in type.
  for (std::size_t i = std::max<std::size_t>(c.capacity, std::strlen(c.destination) + 1);
       i < destination.size(); ++i) {
    EXPECT_EQ('#', destination[i]);
  }
}

INSTANTIATE_TEST_SUITE_P(Strings, AppendTruncatedTest, ::testing::ValuesIn(kAppendCases));

// With capacity 0 not even a terminator fits, so both calls report a cut. The buffer holds no
// terminator either, which means AppendTruncated must not go looking for the end of the existing
// text.
TEST(BoundedCopies, CapacityZeroWritesNothingAndReportsACut) {
  char buffer[4] = {'k', 'e', 'e', 'p'};
  EXPECT_EQ(1, CopyTruncated(buffer, 0, "abc"));
  EXPECT_EQ(1, AppendTruncated(buffer, 0, "abc"));
  EXPECT_EQ(0, std::memcmp(buffer, "keep", 4));
}

TEST(BoundedCopies, LongJoinedTextsAreNotLimitedByAWorkBuffer) {
  // The zero filling supplies the terminator behind the 2500 'd' characters. The joined text has
  // 5000 characters and fits in 8000 bytes.
  std::vector<char> destination(8000, '\0');
  std::memset(destination.data(), 'd', 2500);
  const std::string source(2500, 's');
  EXPECT_EQ(0, AppendTruncated(destination.data(), 8000, source.c_str()));
  EXPECT_EQ(std::string(2500, 'd') + source, destination.data());
}

// Source and destination are the same buffer, so the first character appended overwrites the
// terminator of the source. A copy that ran until it met that terminator would follow its own
// output; the source length has to be fixed beforehand. In the second call 6 + 6 characters meet a
// capacity of 9, so 8 are kept.
TEST(BoundedCopies, AppendsATextToItself) {
  char buffer[16] = "abc";
  EXPECT_EQ(0, AppendTruncated(buffer, sizeof buffer, buffer));
  EXPECT_STREQ("abcabc", buffer);
  EXPECT_EQ(1, AppendTruncated(buffer, 9, buffer));
  EXPECT_STREQ("abcabcab", buffer);
}

// ---- Copies into static buffers --------------------------------------------------------------

struct CopyFunctionCase {
  const char* text;
  const char* expected;
};

// The characters '`', '{', '@' and '[' are the direct neighbours of a-z and A-Z in ASCII, so a
// range that is off by one would change one of them. Letters beyond ASCII, such as 0xF6, stay as
// they are.
class UpperCaseCopyTest : public ::testing::TestWithParam<CopyFunctionCase> {};
TEST_P(UpperCaseCopyTest, MapsOnlyAsciiLetters) {
  EXPECT_STREQ(GetParam().expected, UpperCaseCopy(GetParam().text));
}
INSTANTIATE_TEST_SUITE_P(Strings, UpperCaseCopyTest,
                         ::testing::Values(CopyFunctionCase{"abz AZ 09 {`@[", "ABZ AZ 09 {`@["},
                                           CopyFunctionCase{"gr\xF6\xDF"
                                                            "e",
                                                            "GR\xF6\xDF"
                                                            "E"},
                                           CopyFunctionCase{"", ""}));

// Uses the same neighbours of the letter ranges; 0xD6 must not turn into 0xF6.
class LowerCaseCopyTest : public ::testing::TestWithParam<CopyFunctionCase> {};
TEST_P(LowerCaseCopyTest, MapsOnlyAsciiLetters) {
  EXPECT_STREQ(GetParam().expected, LowerCaseCopy(GetParam().text));
}
INSTANTIATE_TEST_SUITE_P(Strings, LowerCaseCopyTest,
                         ::testing::Values(CopyFunctionCase{"ABZ az 09 {`@[", "abz az 09 {`@["},
                                           CopyFunctionCase{"GR\xD6\xDF"
                                                            "E",
                                                            "gr\xD6\xDF"
                                                            "e"},
                                           CopyFunctionCase{"", ""}));

// Each result is compared before the next call, so the test does not depend on whether the two
// functions share a buffer.
TEST(CaseCopies, TheCallersTextIsOnlyRead) {
  const char text[] = "MiXeD";
  EXPECT_STREQ("MIXED", UpperCaseCopy(text));
  EXPECT_STREQ("mixed", LowerCaseCopy(text));
  EXPECT_STREQ("MiXeD", text);
}

// "\r\n" and "\t\n" count as one break, but "\n\r" is two and gives two blanks. A tab without a
// line feed stays, and "<br>" is matched in lower case only. Afterwards a single trailing blank is
// dropped, which is why "<br><br>" ends up as one blank and " " as the empty text.
class FlattenLineBreaksTest : public ::testing::TestWithParam<CopyFunctionCase> {};
TEST_P(FlattenLineBreaksTest, ReplacesEachBreakByOneBlank) {
  EXPECT_STREQ(GetParam().expected, FlattenLineBreaks(GetParam().text));
}
INSTANTIATE_TEST_SUITE_P(
    Strings, FlattenLineBreaksTest,
    ::testing::Values(CopyFunctionCase{"a<br>b", "a b"}, CopyFunctionCase{"a\r\nb", "a b"},
                      CopyFunctionCase{"a\t\nb", "a b"}, CopyFunctionCase{"a\rb", "a b"},
                      CopyFunctionCase{"a\nb", "a b"}, CopyFunctionCase{"a<BR>b", "a<BR>b"},
                      CopyFunctionCase{"abc\n", "abc"}, CopyFunctionCase{"a  ", "a "},
                      CopyFunctionCase{"a\tb", "a\tb"}, CopyFunctionCase{"a\n\rb", "a  b"},
                      CopyFunctionCase{"a\r\r\nb", "a  b"}, CopyFunctionCase{"<br", "<br"},
                      CopyFunctionCase{"<br><br>", " "}, CopyFunctionCase{"", ""},
                      CopyFunctionCase{" ", ""}));

// The six umlauts each grow to two letters, while 0xDF is left as one byte, unlike in the UTF-8
// conversion, which covers all seven.
class TransliterateUmlautsTest : public ::testing::TestWithParam<CopyFunctionCase> {};
TEST_P(TransliterateUmlautsTest, WritesTwoLetterForms) {
  EXPECT_STREQ(GetParam().expected, TransliterateUmlauts(GetParam().text));
}
INSTANTIATE_TEST_SUITE_P(Strings, TransliterateUmlautsTest,
                         ::testing::Values(CopyFunctionCase{"M\xFC\xDFig", "Mue\xDFig"},
                                           CopyFunctionCase{kLatin1Letters, "AeOeUeaeoeue\xDF"},
                                           CopyFunctionCase{"caf\xE9", "caf\xE9"},
                                           CopyFunctionCase{"", ""}));

struct ReplaceCase {
  const char* text;
  const char* search;
  const char* replacement;
  const char* expected;
};

// The search goes on behind a match, so "aaa" has one "aa" and a leftover 'a'. An empty search
// text would match at every position; it leaves the text unchanged instead.
class ReplaceAllTest : public ::testing::TestWithParam<ReplaceCase> {};
TEST_P(ReplaceAllTest, ReplacesFromTheLeftWithoutOverlap) {
  const ReplaceCase& c = GetParam();
  EXPECT_STREQ(c.expected, ReplaceAll(c.text, c.search, c.replacement));
}
INSTANTIATE_TEST_SUITE_P(
    Strings, ReplaceAllTest,
    ::testing::Values(ReplaceCase{"aaaa", "aa", "b", "bb"}, ReplaceCase{"aaa", "aa", "b", "ba"},
                      ReplaceCase{"abc", "x", "y", "abc"}, ReplaceCase{"a-b-c", "-", "", "abc"},
                      ReplaceCase{"abc", "", "x", "abc"}, ReplaceCase{"ab", "abc", "x", "ab"},
                      ReplaceCase{"aXa", "a", "aa", "aaXaa"},  // replacements are not searched
                      ReplaceCase{"", "a", "b", ""}, ReplaceCase{"abab", "ab", "<>", "<><>"}));

// ---- Word wrap ---------------------------------------------------------------------------------

struct WrapCase {
  const char* text;
  // Longest line in characters, counting the blank behind a word. At width 9 "aaaa bbbb " would
  // need 10, so the break comes before "bbbb"; the last line, "bbbb cccc", has no blank behind it
  // and fits with exactly 9.
  std::uint32_t width;
  const char* lineFeedResult;  // WrapWords with htmlBreak false
  const char* htmlResult;      // WrapWords with htmlBreak true
};

const WrapCase kWrapCases[] = {
    {"aaaa bbbb cccc", 10, "aaaa bbbb \ncccc", "aaaa bbbb <br>cccc"},
    {"aaaa bbbb cccc", 9, "aaaa \nbbbb cccc", "aaaa <br>bbbb cccc"},
    {"aaaa bbbb cccc", 14, "aaaa bbbb cccc", "aaaa bbbb cccc"},  // fits: unchanged
    {"a b c d", 7, "a b c d", "a b c d"},
    {"averylongword x", 4, "averylongword \nx", "averylongword <br>x"},  // words are not cut
    {"ab cd", 0, "ab \ncd", "ab <br>cd"},
    {"a\nb cccccc", 4, "a\nb \ncccccc", "a\nb <br>cccccc"},  // a line feed counts as a character
    {"a  b", 2, "a \n b", "a <br> b"},  // after a blank the next word may be a blank
    {"", 0, "", ""},
};

class WrapWordsTest : public ::testing::TestWithParam<WrapCase> {};

TEST_P(WrapWordsTest, BreaksAfterTheBlankBeforeAWordThatWouldNotFit) {
  const WrapCase& c = GetParam();
  EXPECT_STREQ(c.lineFeedResult, WrapWords(c.text, false, c.width));
  EXPECT_STREQ(c.htmlResult, WrapWords(c.text, true, c.width));
  // The third result is derived from the HTML one, which works because no text in the table
  // contains "<br>" or '|' itself. Both pointers are in use at the same time, so ReplaceAll and
  // WrapWordsWith must not write to the same buffer.
  EXPECT_STREQ(ReplaceAll(c.htmlResult, "<br>", "|"), WrapWordsWith(c.text, '|', c.width));
}

// Both pointers are fetched before either is compared. With a shared buffer the second call would
// overwrite the first result.
TEST(WrapWordsBuffers, WrapWordsAndWrapWordsWithKeepSeparateBuffers) {
  const char* lineFeed = WrapWords("aaaa bbbb cccc", false, 9);
  const char* custom = WrapWordsWith("aaaa bbbb cccc", '#', 9);
  EXPECT_STREQ("aaaa \nbbbb cccc", lineFeed);
  EXPECT_STREQ("aaaa #bbbb cccc", custom);
}

INSTANTIATE_TEST_SUITE_P(Strings, WrapWordsTest, ::testing::ValuesIn(kWrapCases));

// ---- Limits of the static buffers: results are cut to capacity - 1 ----------------------------

struct LimitCase {
  const char* name;
  std::size_t capacity;
  // Held as a string because the inputs are built at run time with lengths derived from the
  // capacity.
  std::string input;
  std::string (*full)(const std::string&);  // the uncut result
  // A plain function pointer, so the lambdas assigned to it capture nothing and name const char*
  // as their return type; the conversion needs exactly that type.
  const char* (*run)(const std::string&);
};

// These four build the uncut result without calling the function under test. Upper, Lower and
// Doubled use only the length, so they are right only for inputs made of one repeated character.
std::string Same(const std::string& s) { return s; }
std::string Upper(const std::string& s) { return std::string(s.size(), 'A'); }
std::string Lower(const std::string& s) { return std::string(s.size(), 'a'); }
std::string Doubled(const std::string& s) { return std::string(s.size() * 2, 'x'); }

std::vector<LimitCase> LimitCases() {
  std::vector<LimitCase> cases;
  // For a capacity of 2000 the inputs have 1998, 1999 and 2000 characters; the first two come back
  // whole and the last loses one character.
  for (std::size_t delta : {2u, 1u, 0u}) {
    // Inputs whose result is one below, exactly at and one beyond capacity - 1.
    const std::size_t small = 2000 - delta;
    const std::size_t large = 3000 - delta;
    cases.push_back({"UpperCaseCopy", 2000, std::string(small, 'a'), Upper,
                     [](const std::string& s) -> const char* { return UpperCaseCopy(s.c_str()); }});
    cases.push_back({"LowerCaseCopy", 2000, std::string(small, 'A'), Lower,
                     [](const std::string& s) -> const char* { return LowerCaseCopy(s.c_str()); }});
    cases.push_back(
        {"FlattenLineBreaks", 2000, std::string(small, 'f'), Same,
         [](const std::string& s) -> const char* { return FlattenLineBreaks(s.c_str()); }});
    cases.push_back(
        {"TransliterateUmlauts", 3000, std::string(large, 'u'), Same,
         [](const std::string& s) -> const char* { return TransliterateUmlauts(s.c_str()); }});
    // The search text does not occur in the input, so this checks the plain copying path; growth
    // by replacement has its own case below.
    cases.push_back(
        {"ReplaceAll", 3000, std::string(large, 'r'), Same,
         [](const std::string& s) -> const char* { return ReplaceAll(s.c_str(), "q", "z"); }});
    // The width is far above the input length, so no break is inserted and only the buffer limits
    // the result.
    cases.push_back(
        {"WrapWords", 2000, std::string(small, 'w'), Same,
         [](const std::string& s) -> const char* { return WrapWords(s.c_str(), true, 1u << 20); }});
  }
  // Results that grow beyond the buffer from a shorter input.
  cases.push_back(
      {"ReplaceAllGrowing", 3000, std::string(2000, 'x'), Doubled,
       [](const std::string& s) -> const char* { return ReplaceAll(s.c_str(), "x", "xx"); }});
  // 1600 letters become 3200 characters, cut to 2999. That number is odd, so the cut falls inside
  // a pair and the result ends in a lone 'a'.
  cases.push_back(
      {"TransliterateGrowing", 3000, std::string(1600, '\xE4'),
       [](const std::string& s) {
         std::string r;
         for (std::size_t i = 0; i < s.size(); ++i) r += "ae";
         return r;
       },
       [](const std::string& s) -> const char* { return TransliterateUmlauts(s.c_str()); }});
  // At width 3 a line holds just "ab ", so a break follows each blank. The 1999 characters kept
  // are 285 groups of 7 and four more, which puts the cut inside a "<br>".
  cases.push_back(
      {"WrapWordsGrowing", 2000,
       [] {
         std::string s;
         while (s.size() < 1900) s += "ab ";
         return s;
       }(),
       [](const std::string& s) {
         std::string r;
         for (char c : s) {
           r += c;
           if (c == ' ') r += "<br>";
         }
         return r;
       },
       [](const std::string& s) -> const char* { return WrapWords(s.c_str(), true, 3); }});
  return cases;
}

// GoogleTest finds this through the namespace of LimitCase, so it has to stay beside the type. It
// shows a failing case by name and length instead of a dump of the object.
void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name << "/" << c.input.size(); }

class StaticBufferLimitTest : public ::testing::TestWithParam<LimitCase> {};

TEST_P(StaticBufferLimitTest, ResultIsTheFullResultCutToCapacityMinusOne) {
  const LimitCase& c = GetParam();
  // substr stops at the end of a shorter text, so the same expression also covers the inputs that
  // are not cut.
  const std::string expected = c.full(c.input).substr(0, c.capacity - 1);
  EXPECT_EQ(expected, c.run(c.input)) << c.name << " input length " << c.input.size();
}

INSTANTIATE_TEST_SUITE_P(Strings, StaticBufferLimitTest, ::testing::ValuesIn(LimitCases()));

TEST(FlattenLineBreaksLimit, TrailingBlankRuleAppliesToTheKeptText) {
  // The 1999th character kept is a blank: it is the one that is dropped.
  const std::string text = std::string(1998, 'a') + "\n" + "tail";
  // A trailing blank looked for before the cut would meet the 'l' of "tail" and leave the blank in
  // place, giving 1999 characters instead of 1998.
  EXPECT_EQ(std::string(1998, 'a'), FlattenLineBreaks(text.c_str()));
}

// ---- WideToNarrow ------------------------------------------------------------------------------

struct WideCase {
  const char16_t* wide;
  const char* expected;
};

// The word "null" gives the empty text only in lower case and only when nothing else is left after
// trimming. The euro sign is expected as 0x80, its place in Windows code page 1252, and a
// character without a place there becomes '?'.
class WideToNarrowTest : public ::testing::TestWithParam<WideCase> {};

TEST_P(WideToNarrowTest, ConvertsTrimsAndEmptiesNull) {
  EXPECT_STREQ(GetParam().expected, WideToNarrow(GetParam().wide));
}

INSTANTIATE_TEST_SUITE_P(Strings, WideToNarrowTest,
                         ::testing::Values(WideCase{u"  null ", ""}, WideCase{u"NULL", "NULL"},
                                           WideCase{u"Stra\u00DFe",
                                                    "Stra\xDF"
                                                    "e"},
                                           WideCase{u"\t x y \t", "x y"},
                                           WideCase{u"nullx", "nullx"}, WideCase{u"", ""},
                                           WideCase{u"\u20AC", "\x80"},  // euro sign
                                           WideCase{u"\u4E2D", "?"}));   // not in the code page

TEST(WideToNarrowLimit, KeepsAtMost999Bytes) {
  for (std::size_t length : {998u, 999u, 1000u, 5000u}) {
    const std::u16string wide(length, u'w');
    // Follows the declared capacity less the terminator. 'w' takes one byte in the result, so
    // characters and bytes can be counted alike.
    const std::size_t kept = std::min<std::size_t>(length, WideToNarrowCapacity - 1);
    EXPECT_EQ(std::string(kept, 'w'), WideToNarrow(wide.c_str())) << length;
  }
}

TEST(WideToNarrowLimit, NullPointerGivesTheEmptyText) { EXPECT_STREQ("", WideToNarrow(nullptr)); }

}  // namespace
