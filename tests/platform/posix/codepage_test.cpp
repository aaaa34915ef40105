// Linux only: BRELVANT_CODEPAGE through iconv.
// Conversion between ANSI texts and UTF-8 names, upper-casing for name comparison, and the
// wide-to-ANSI conversion with its bounded output.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "support/platform/platform.h"
#include "support/platform/posix/codepage.h"
#include "tests/testing/drive_fixture.h"

namespace {

using support::platform::posix::AnsiToUtf8;
using support::platform::posix::FoldAnsi;
using support::platform::posix::Utf8ToAnsi;

// One row serves both directions: the UTF-8 name, its ANSI form, and whether the way back must
// lead to the same name.
struct NameCase {
  const char* utf8;
  const char* ansi;
  bool exact;  // every character has its own byte in Windows-1252
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << testing_support::Printable(c.utf8); }

class NameConversion : public ::testing::TestWithParam<NameCase> {};

// An exact name comes back unchanged; one shown with "?" names another file, if any.
TEST_P(NameConversion, Utf8ToWindows1252AndBack) {
  std::string ansi;
  EXPECT_EQ(Utf8ToAnsi(GetParam().utf8, &ansi), GetParam().exact);
  EXPECT_EQ(ansi, GetParam().ansi);
  std::string utf8;
  ASSERT_TRUE(AnsiToUtf8(ansi, &utf8));
  // The way back has to succeed even for inexact names, since a question mark is an ordinary
  // character: 日.txt becomes ?.txt and stays so, which differs from the original as expected.
  EXPECT_EQ(utf8 == GetParam().utf8, GetParam().exact);
}

// A valid character missing from the code page gives one question mark however many bytes it
// takes, so the four-byte emoji becomes a single one. Invalid input gives one per byte here: three
// for the encoded surrogate, two for the overlong slash. Some literals are split because a hex
// escape would otherwise swallow a following letter such as e or b.
INSTANTIATE_TEST_SUITE_P(Windows1252, NameConversion,
                         ::testing::Values(NameCase{"plain.txt", "plain.txt", true},
                                           NameCase{"Größe.txt",
                                                    "Gr\xF6\xDF"
                                                    "e.txt",
                                                    true},
                                           NameCase{"€ und „Ž“", "\x80 und \x84\x8E\x93", true},
                                           NameCase{"日.txt", "?.txt", false},
                                           NameCase{"a\xFF"
                                                    "b",
                                                    "a?b", false},          // no valid UTF-8
                                           NameCase{"x\xC3", "x?", false},  // cut sequence
                                           NameCase{"\xED\xA0\x80", "???",
                                                    false},                    // encoded surrogate
                                           NameCase{"\xC0\xAF", "??", false},  // overlong "/"
                                           NameCase{"😀", "?", false}));

TEST(AnsiToUtf8, RefusesBytesTheCodePageLeavesUndefined) {
  // A starting value shows that a failed conversion leaves the output alone, even though the
  // leading letter could have been converted.
  std::string utf8 = "unchanged";
  EXPECT_FALSE(AnsiToUtf8("a\x81", &utf8));
  EXPECT_EQ(utf8, "unchanged");
}

struct FoldCase {
  const char* ansi;
  const char* folded;
};
void PrintTo(const FoldCase& c, std::ostream* os) { *os << testing_support::Printable(c.ansi); }

class Folding : public ::testing::TestWithParam<FoldCase> {};

TEST_P(Folding, UpperCasesWhereTheCodePageHasTheCapital) {
  EXPECT_EQ(FoldAnsi(GetParam().ansi), GetParam().folded);
}

// No fixed distance between small and capital letters fits: ä moves by 0x20 from E4 to C4, š by
// 0x10 from 9A to 8A, and ÿ from FF to 9F. Subtracting 0x20 from ÷ would even turn it into ×, a
// different sign.
INSTANTIATE_TEST_SUITE_P(Windows1252, Folding,
                         ::testing::Values(FoldCase{"abc.txt", "ABC.TXT"},
                                           FoldCase{"\xE4\xF6\xFC", "\xC4\xD6\xDC"},  // äöü
                                           FoldCase{"\xDF", "\xDF"},  // ß has no single capital
                                           FoldCase{"\xFF", "\x9F"},  // ÿ to Ÿ
                                           FoldCase{"\x9A\x9C\x9E", "\x8A\x8C\x8E"},  // š œ ž
                                           FoldCase{"\xB5", "\xB5"},  // µ: its capital is not here
                                           FoldCase{"\xF7", "\xF7"}));  // ÷ is no letter

struct WideCase {
  const char16_t* wide;
  int outSize;
  const char* expected;
  // Counts the bytes written including the terminator, so an empty text gives 1, and 0 is left to
  // mean that nothing was written.
  int result;
};
void PrintTo(const WideCase& c, std::ostream* os) {
  *os << testing_support::Printable(c.expected) << " in " << c.outSize;
}

class WideConversion : public ::testing::TestWithParam<WideCase> {};

TEST_P(WideConversion, WritesWithinTheBufferAndTerminates) {
  char buffer[32];
  // The filler makes each byte beyond the stated size recognisable, so the loop at the end can
  // tell whether the function wrote there.
  std::memset(buffer, '#', sizeof(buffer));
  const WideCase& c = GetParam();
  EXPECT_EQ(support::platform::WideToAnsi(c.wide, buffer, c.outSize), c.result);
  // With a result of 0 the buffer holds only filler and no terminator, so comparing it as a string
  // would read past its end.
  if (c.result > 0) {
    EXPECT_STREQ(buffer, c.expected);
  }
  for (std::size_t i = c.outSize > 0 ? c.outSize : 0; i < sizeof(buffer); ++i) {
    ASSERT_EQ(buffer[i], '#') << "written past the buffer at " << i;
  }
}

// Straße has six characters and returns 7. Cutting abcdef to a size of 4 keeps three letters and
// the terminator and returns 4; a size of 1 leaves room for the terminator alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, WideConversion,
    ::testing::Values(WideCase{u"Stra\u00DFe", 32,
                               "Stra\xDF"
                               "e",
                               7},
                      WideCase{u"\u65E5\u672C", 32, "??", 3},
                      WideCase{u"\U0001F600!", 32, "?!", 3},  // a surrogate pair is one character
                      WideCase{u"\xD800x", 32, "?x", 3},      // a lone surrogate
                      WideCase{u"\u20AC", 32, "\x80", 2}, WideCase{u"", 32, "", 1},
                      WideCase{u"abcdef", 4, "abc", 4},  // cut, still terminated
                      WideCase{u"abcdef", 1, "", 1}, WideCase{u"abcdef", 0, "", 0}));

TEST(WideToAnsi, NullArgumentsFail) {
  char buffer[4];
  EXPECT_EQ(support::platform::WideToAnsi(nullptr, buffer, 4), 0);
  EXPECT_EQ(support::platform::WideToAnsi(u"a", nullptr, 4), 0);
}

// The code page is read once; these tests change it and put the default back.
class NamedCodePage : public ::testing::Test {
 protected:
  void TearDown() override {
    ::unsetenv("BRELVANT_CODEPAGE");
    // Comes after the variable is removed, so that the next conversion reads the environment as it
    // is now.
    support::platform::posix::ForgetCodePage();
  }
  void Use(const char* name) {
    ::setenv("BRELVANT_CODEPAGE", name, 1);
    support::platform::posix::ForgetCodePage();
  }
};

TEST_F(NamedCodePage, Cyrillic) {
  Use("CP1251");
  std::string ansi;
  EXPECT_TRUE(Utf8ToAnsi("Жук", &ansi));
  EXPECT_EQ(ansi, "\xC6\xF3\xEA");
  EXPECT_EQ(FoldAnsi("\xE6\xF3\xEA"), "\xC6\xD3\xCA");
  // ö has a byte in Windows-1252 but none in CP1251, so the refusal proves that the named page is
  // really in use.
  EXPECT_FALSE(Utf8ToAnsi("ö", &ansi));
  char out[8];
  EXPECT_EQ(support::platform::WideToAnsi(u"\u0416", out, sizeof(out)), 2);
  EXPECT_STREQ(out, "\xC6");
}

TEST_F(NamedCodePage, UnknownOrMultiByteFallsBackToWindows1252) {
  // The first name is unknown; the other two are real encodings, but they need several bytes for
  // some characters. All three must behave exactly as the default does.
  for (const char* name : {"NO-SUCH-CODEPAGE", "UTF-8", "SHIFT_JIS"}) {
    Use(name);
    EXPECT_EQ(support::platform::posix::CodePageName(), "WINDOWS-1252") << name;
    std::string ansi;
    EXPECT_TRUE(Utf8ToAnsi("Größe", &ansi)) << name;
    EXPECT_EQ(ansi,
              "Gr\xF6\xDF"
              "e")
        << name;
  }
}

}  // namespace
