// Text-file lines and delimited fields, on real files in a temporary folder mapped to T:.
#include "support/text/text_file.h"
#include "support/platform/test_hooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/platform/platform.h"
#include "tests/testing/drive_fixture.h"

namespace {

using support::kLineCapacity;
using testing_support::Printable;

// Lets one test run the same content through the three line readers, which share their parameters
// and result codes.
enum class Reader { Whole, Before, After };

// Whole is handled by the default branch, so each path returns a value.
int Read(Reader reader, std::FILE* stream, char* destination, std::uint32_t capacity) {
  switch (reader) {
    case Reader::Before: return support::ReadLineBeforeSemicolon(stream, destination, capacity);
    case Reader::After: return support::ReadLineAfterSemicolon(stream, destination, capacity);
    default: return support::ReadLine(stream, destination, capacity);
  }
}

class TextFileTest : public testing_support::MappedDriveTest {
 protected:
  // A failure that was armed but not used up would otherwise stay pending, so it is cleared before
  // the base class cleans up and before another test starts.
  void TearDown() override {
    support::platform::ClearIoFailures();
    MappedDriveTest::TearDown();
  }

  // Every line the reader gives for a file with this content until it reports the end; each
  // result checked: 0 with a line, 1 with an empty destination.
  std::vector<std::string> Lines(const std::string& content, Reader reader,
                                 std::uint32_t capacity = kLineCapacity, const char* mode = "r") {
    temp.Write("lines.txt", content);
    std::FILE* stream = support::platform::OpenStream("T:\\lines.txt", mode);
    EXPECT_NE(nullptr, stream);
    std::vector<std::string> lines;
    if (stream == nullptr) return lines;
    std::vector<char> destination(capacity + 1, 'Z');
    while (Read(reader, stream, destination.data(), capacity) == 0) {
      lines.emplace_back(destination.data());
      // Ends the loop for a reader that never reports the end of the file; the surplus lines then
      // fail the caller's comparison instead of hanging the run.
      if (lines.size() > 100) break;
    }
    // The call that reports the end must also empty the destination. This needs a capacity of at
    // least 1, because capacity 0 leaves the 'Z' in place.
    EXPECT_EQ('\0', destination[0]);
    std::fclose(stream);
    return lines;
  }

  // Returns the text read and, through the optional pointer, whether ReadTextFile reported
  // success.
  std::string ReadWhole(const std::string& content, std::uint32_t capacity, bool beforeSemicolon,
                        bool* opened = nullptr) {
    temp.Write("whole.txt", content);
    std::vector<char> destination(capacity + 16, 'Z');
    const bool result =
        support::ReadTextFile("T:\\whole.txt", destination.data(), capacity, beforeSemicolon);
    if (opened != nullptr) *opened = result;
    // The first byte behind the stated capacity. With capacity 0 it is the first byte of the
    // buffer, so the check then means that nothing was written at all.
    EXPECT_EQ('Z', destination[capacity]) << "written beyond the capacity";
    // With capacity 0 there is no terminator in the buffer, so it must not be read as a text.
    return capacity == 0 ? std::string() : std::string(destination.data());
  }
};

using LineList = std::vector<std::string>;

// ---- Line readers ------------------------------------------------------------------------------

TEST_F(TextFileTest, ReadersSplitAtTheFirstSemicolon) {
  // The last line has no line feed and still counts as a line.
  const std::string file = "abc;def\nghi\njk";
  // The extra parentheses keep the macro from splitting its arguments at the commas inside the
  // braces.
  EXPECT_EQ((LineList{"abc;def", "ghi", "jk"}), Lines(file, Reader::Whole));
  EXPECT_EQ((LineList{"abc", "ghi", "jk"}), Lines(file, Reader::Before));
  // A line without ';' is still a line: the result is 0 with an empty text, which differs from the
  // end of the file, where the result is 1.
  EXPECT_EQ((LineList{"def", "", ""}), Lines(file, Reader::After));
  // With capacity 4 the first line is cut to "abc", and the next call goes on with "ghi", not with
  // the rest of the cut line.
  EXPECT_EQ((LineList{"abc", "ghi", "jk"}), Lines(file, Reader::Whole, 4));
  EXPECT_EQ((LineList{"a;b;c", ""}), Lines("x;a;b;c\n;\n", Reader::After));
  EXPECT_EQ((LineList{"", "", "x"}), Lines("\n\nx\n", Reader::Whole));
  EXPECT_EQ(LineList{}, Lines("", Reader::Whole));
}

// The same bytes are read twice and only the open mode differs, so what happens to '\r' depends on
// how the stream was opened.
TEST_F(TextFileTest, TextModeDropsTheCarriageReturnBinaryModeKeepsIt) {
  EXPECT_EQ((LineList{"a", "b"}), Lines("a\r\nb\r\n", Reader::Whole, kLineCapacity, "r"));
  EXPECT_EQ((LineList{"a\r", "b\r"}), Lines("a\r\nb\r\n", Reader::Whole, kLineCapacity, "rb"));
}

// A line too long for the destination comes back once, cut; its tail is never a line of its own.
TEST_F(TextFileTest, AnOverlongLineComesBackOnceCut) {
  const std::string longLine(5000, 'x');
  const std::string file = longLine + "\nnext\n" + longLine;
  struct Case {
    std::uint32_t capacity;
    std::size_t kept;
  };
  // The kept length is the smaller of the capacity and kLineCapacity, less the terminator: a
  // capacity of 100000 still gives 2999. With capacity 1 three lines are reported, each of them
  // empty.
  for (const Case& c : {Case{kLineCapacity, 2999}, Case{100000, 2999}, Case{10, 9}, Case{1, 0}}) {
    EXPECT_EQ((LineList{longLine.substr(0, c.kept), std::string("next").substr(0, c.kept),
                        longLine.substr(0, c.kept)}),
              Lines(file, Reader::Whole, c.capacity))
        << c.capacity;
  }
}

// The part after the first ';' is taken from the whole line and then cut, so a ';' beyond the
// capacity still splits.
TEST_F(TextFileTest, AfterSemicolonSplitsFirstThenCuts) {
  // 4000 characters put the ';' beyond the 2999 that a line result can hold. A reader that
  // searched the cut line would find no ';' and return an empty text instead of "tail".
  const std::string head(4000, 'h');
  EXPECT_EQ((LineList{"tail"}), Lines(head + ";tail\n", Reader::After, 100));
  EXPECT_EQ((LineList{"tttt"}), Lines("a;" + std::string(50, 't') + "\n", Reader::After, 5));
  EXPECT_EQ((LineList{"hhhh"}), Lines(head + ";tail\n", Reader::Before, 5));
}

// A NUL byte ends the line's text; the next line still comes as it is.
TEST_F(TextFileTest, ANulEndsTheTextOfItsLineOnly) {
  // The length is passed explicitly because the literal contains a NUL, where the string would
  // otherwise end. Both lines have 7 bytes.
  const std::string file = std::string("ab\0c;d\nnext;x\n", 14);
  EXPECT_EQ((LineList{"ab", "next;x"}), Lines(file, Reader::Whole));
  EXPECT_EQ((LineList{"ab", "next"}), Lines(file, Reader::Before));
  // The ';' of the first line stands behind the NUL and is no longer part of its text, so nothing
  // follows a semicolon there.
  EXPECT_EQ((LineList{"", "x"}), Lines(file, Reader::After));
  EXPECT_EQ((LineList{"b", "b"}), Lines(std::string("a;b\0c\nz;b\n", 10), Reader::After));
}

// Capacity 0 writes nothing at all, and the call still takes its line.
TEST_F(TextFileTest, CapacityZeroWritesNothing) {
  temp.Write("lines.txt", "first\nsecond\n");
  std::FILE* stream = support::platform::OpenStream("T:\\lines.txt", "r");
  ASSERT_NE(nullptr, stream);
  for (Reader reader : {Reader::Whole, Reader::Before, Reader::After}) {
    char untouched = 'Z';
    EXPECT_EQ(0, Read(reader, stream, &untouched, 0));
    EXPECT_EQ('Z', untouched);
    // Goes back to the first line, so each reader starts from the same place and the calls after
    // the loop do too.
    std::rewind(stream);
  }
  char line[10];
  // A null destination is allowed when the capacity is 0. The call still uses up "first", which is
  // why the next one returns "second".
  EXPECT_EQ(0, support::ReadLine(stream, nullptr, 0));
  EXPECT_EQ(0, support::ReadLine(stream, line, sizeof(line)));
  EXPECT_STREQ("second", line);
  char untouched = 'Z';
  // At the end of the file the result is 1 as usual, but the empty text is not written, since
  // there is no room for a terminator.
  EXPECT_EQ(1, support::ReadLine(stream, &untouched, 0));
  EXPECT_EQ('Z', untouched);
  std::fclose(stream);
}

TEST_F(TextFileTest, AReadErrorGivesOneAndAnEmptyDestination) {
  temp.Write("lines.txt", "first\nsecond\n");
  std::FILE* stream = support::platform::OpenStream("T:\\lines.txt", "r");
  ASSERT_NE(nullptr, stream);
  // The old content shows whether the destination was really emptied; a zeroed buffer would pass
  // without any write.
  char line[20] = "stale";
  // Nothing has been read from the stream yet, so the first read, the one that would fetch
  // "first", is the one that fails.
  support::platform::FailNthIoCall(support::platform::IoCall::Read, 1, 30);
  EXPECT_EQ(1, support::ReadLine(stream, line, sizeof(line)));
  EXPECT_STREQ("", line);
  std::fclose(stream);
  std::strcpy(line, "stale");
  // A null stream is treated like a read error: result 1 and an empty destination.
  EXPECT_EQ(1, support::ReadLine(nullptr, line, sizeof(line)));
  EXPECT_STREQ("", line);
}

// A read error in the middle of a line: result 1 and the destination the empty text, never the
// part of the line read before the error (which would be left without its terminator).
TEST_F(TextFileTest, AReadErrorInsideALineLeavesNoPartOfIt) {
  // Long enough that the line does not arrive in one read, so the second read fails while the line
  // is still incomplete.
  const std::string line(70000, 'x');
  for (const char* mode : {"r", "rb"}) {
    for (Reader reader : {Reader::Whole, Reader::Before, Reader::After}) {
      // The leading "a;" means that the text before the semicolon is already known when the error
      // comes. The Before reader must still report 1 and not hand out "a".
      temp.Write("long.txt", "a;" + line + "\nnext\n");
      std::FILE* stream = support::platform::OpenStream("T:\\long.txt", mode);
      ASSERT_NE(nullptr, stream);
      std::vector<char> destination(kLineCapacity, 'Z');
      support::platform::FailNthIoCall(support::platform::IoCall::Read, 2, 30);
      EXPECT_EQ(1, Read(reader, stream, destination.data(), kLineCapacity)) << mode;
      EXPECT_EQ('\0', destination[0]) << mode << " reader " << static_cast<int>(reader);
      // Cleared before the stream is closed, so nothing pending reaches fclose or the next round.
      support::platform::ClearIoFailures();
      std::fclose(stream);
    }
  }
}

#if defined(__GLIBC__)
// A stream that delivers its text in one read and then fails every further read.
std::FILE* StreamFailingAfter(const char* text) {
  // State behind the stream. It is created with new in the call to fopencookie and deleted by the
  // close callback, so the caller only has to call fclose.
  struct Source {
    const char* text;
    bool delivered;
  };
  cookie_io_functions_t calls = {};
  calls.read = [](void* cookie, char* buffer, std::size_t size) -> ssize_t {
    auto* source = static_cast<Source*>(cookie);
    // -1 reports a read error; 0 would mean the end of the file, and the text would then pass as a
    // last line without a line feed.
    if (source->delivered) return -1;
    source->delivered = true;
    // The callback may return fewer bytes than asked for, but never more than the buffer holds.
    const std::size_t length = std::min(size, std::strlen(source->text));
    std::memcpy(buffer, source->text, length);
    return static_cast<ssize_t>(length);
  };
  calls.close = [](void* cookie) {
    delete static_cast<Source*>(cookie);
    return 0;
  };
  return ::fopencookie(new Source{text, false}, "r", calls);
}
#endif

// "abc;d" has no line feed, just like the last line of many files. Only the stream's error state
// tells the two apart, so a reader has to check it before it returns the part it has.
TEST(TextLineErrors, AStreamThatFailsAfterPartOfALineGivesAnEmptyDestination) {
#if defined(__GLIBC__)
  for (Reader reader : {Reader::Whole, Reader::Before, Reader::After}) {
    std::FILE* stream = StreamFailingAfter("abc;d");
    ASSERT_NE(nullptr, stream);
    char destination[16];
    std::memset(destination, 'Z', sizeof(destination));
    EXPECT_EQ(1, Read(reader, stream, destination, sizeof(destination)));
    EXPECT_STREQ("", destination) << "reader " << static_cast<int>(reader);
    std::fclose(stream);
  }
#else
  GTEST_SKIP() << "fopencookie streams are the GNU C library's";
#endif
}

// ---- Whole files -------------------------------------------------------------------------------

TEST_F(TextFileTest, ReadsAWholeFileJoinedByLineFeeds) {
  struct Case {
    const char* label;
    std::string content;
    // Includes the terminator: "abc" needs 4.
    std::uint32_t capacity;
    bool beforeSemicolon;
    std::string expected;
  };
  const std::string longLine(5000, 'x');
  // A line feed is added only when the result already has text, so leading empty lines vanish
  // while later ones show. A line fits if the text so far, the line feed, the line and the
  // terminator stay within the capacity: "ab" and "cd" need 6 bytes, "ab" and "cde" need 7. A line
  // that does not fit is skipped together with its line feed, and reading goes on with the next.
  const Case cases[] = {
      {"whole lines", "a\nb;c\n\nd\n", 100, false, "a\nb;c\n\nd"},
      {"before semicolons", "a\nb;c\n\nd\n", 100, true, "a\nb\n\nd"},
      {"leading empty lines leave no trace", "\n\na\nb", 100, false, "a\nb"},
      {"later empty lines add a line feed each", "a\n\n\n", 100, false, "a\n\n"},
      {"a line that does not fit is left out", "a\nb;c\n", 4, false, "a"},
      {"a later, shorter line still comes", "a\nb;c\nx\n", 4, false, "a\nx"},
      {"a first line that fits exactly", "abc\n", 4, false, "abc"},
      {"a later line that fits exactly", "ab\ncd\n", 6, false, "ab\ncd"},
      {"one character too long", "ab\ncde\n", 6, false, "ab"},
      {"capacity 1 holds the empty text", "a\n", 1, false, ""},
      {"carriage returns are read away", "a\r\nb\r\n", 100, false, "a\nb"},
      {"an overlong line is cut to 2999", longLine + "\nz\n", 4000, false,
       longLine.substr(0, 2999) + "\nz"},
      {"a NUL ends its line's text", std::string("ab\0cd\nz\n", 8), 100, false, "ab\nz"},
  };
  for (const Case& c : cases) {
    bool opened = false;
    EXPECT_EQ(c.expected, ReadWhole(c.content, c.capacity, c.beforeSemicolon, &opened)) << c.label;
    EXPECT_TRUE(opened) << c.label;
  }
}

TEST_F(TextFileTest, WholeFileFailures) {
  char destination[20] = "stale";
  EXPECT_FALSE(support::ReadTextFile("T:\\missing.txt", destination, sizeof(destination), false));
  EXPECT_STREQ("", destination);
  std::strcpy(destination, "stale");
  EXPECT_FALSE(support::ReadTextFile(nullptr, destination, sizeof(destination), false));
  EXPECT_STREQ("", destination);

  bool opened = false;
  EXPECT_EQ("", ReadWhole("abc\n", 0, false, &opened));  // checks that nothing was written
  EXPECT_TRUE(opened);
  // Uses the file that ReadWhole left behind in the lines above. A null destination receives
  // nothing, but the file could be read, so the result is true.
  EXPECT_TRUE(support::ReadTextFile("T:\\whole.txt", nullptr, 10, false));

  // A read that fails part way: no partial file passes for the whole one.
  temp.Write("whole.txt", std::string(100000, 'a') + "\nb\n");
  // The first line is long enough to take several reads, so the failure comes at the start or part
  // way through it, depending on n.
  for (int n = 1; n <= 3; ++n) {
    std::strcpy(destination, "stale");
    support::platform::FailNthIoCall(support::platform::IoCall::Read, n, 30);
    EXPECT_FALSE(support::ReadTextFile("T:\\whole.txt", destination, sizeof(destination), false))
        << n;
    // Shows that the armed read really took place. If the file had been finished in fewer reads,
    // the failure would still be pending and the round would have tested nothing.
    EXPECT_FALSE(support::platform::IoFailurePending(support::platform::IoCall::Read)) << n;
    EXPECT_STREQ("", destination) << n;
  }
}

// ---- Fields ------------------------------------------------------------------------------------

TEST(TextFields, GetField) {
  struct Case {
    const char* text;
    std::int32_t index;
    char separator;
    std::string expected;
  };
  // Fields count from 0, and an index below 0 or behind the last field gives the empty text.
  // Splitting comes before escapes are expanded: in "x(CHR 59)y;z" the escaped semicolon becomes
  // part of field 0, and field 1 is "z" rather than "y". With '\0' as separator the whole text is
  // one field.
  const Case cases[] = {
      {"a;b;;d", 0, ';', "a"},
      {"a;b;;d", 1, ';', "b"},
      {"a;b;;d", 2, ';', ""},
      {"a;b;;d", 3, ';', "d"},
      {"a;b;;d", 4, ';', ""},
      {"a;b;;d", -1, ';', ""},
      {"x(CHR 59)y;z", 0, ';', "x;y"},
      {"x(CHR 59)y;z", 1, ';', "z"},
      {"a,b;c", 1, ',', "b;c"},
      {"", 0, ';', ""},
      {";", 1, ';', ""},
      {"abc", 0, '\0', "abc"},
      {"a;b", INT32_MAX, ';', ""},
      {"(CHR 65);(CHR", 1, ';', "(CHR"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, support::GetField(c.text, c.index, c.separator))
        << c.text << " " << c.index;
  }
  EXPECT_STREQ("", support::GetField(nullptr, 0, ';'));
  // A field longer than the buffer is cut; the buffer is never overrun.
  const std::string longText = "a;" + std::string(5000, 'f') + ";z";
  EXPECT_EQ(std::string(2999, 'f'), support::GetField(longText.c_str(), 1, ';'));
  // The field behind the overlong one is still found, so the cut applies to the returned copy and
  // not to the search.
  EXPECT_STREQ("z", support::GetField(longText.c_str(), 2, ';'));
}

TEST(TextFields, CountFields) {
  struct Case {
    const char* text;
    std::int32_t expected;
  };
  // The count is the number of separators plus one, except that the empty text has no fields. An
  // escaped semicolon does not count, which agrees with the way GetField splits.
  for (const Case& c :
       {Case{"", 0}, Case{"a", 1}, Case{"a;b;;d", 4}, Case{";", 2}, Case{"a(CHR 59)b", 1}}) {
    EXPECT_EQ(c.expected, support::CountFields(c.text, ';')) << c.text;
  }
  EXPECT_EQ(0, support::CountFields(nullptr, ';'));
}

TEST(TextFields, CutAtSemicolon) {
  char text[] = "ab;cd;e";
  EXPECT_STREQ("ab", support::CutAtSemicolon(text));
  char none[] = "abc";
  EXPECT_STREQ("abc", support::CutAtSemicolon(none));
  // A null pointer comes back as null, whereas GetField turns it into the empty text.
  EXPECT_EQ(nullptr, support::CutAtSemicolon(nullptr));
}

// ---- Escapes -----------------------------------------------------------------------------------

TEST(TextEscapes, ExpandChrEscapes) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // An escape needs "(CHR", a blank and a closing parenthesis; otherwise the text stays as
  // written. Only the low 8 bits of the number are used, so 321, or 0x141, gives 'A', while 256
  // gives 0. That zero byte ends the text, as does an escape without digits, and "cd" is lost in
  // both cases.
  const Case cases[] = {
      {"A(CHR 59)B", "A;B"},
      {"(CHR 65)(CHR 66)", "AB"},
      {"(Hinweis) (CHR 65)", "(Hinweis) A"},
      {"(a(CHR 66)c)", "(aBc)"},
      {"x(CHR 65", "x(CHR 65"},
      {"(chr 65)", "(chr 65)"},
      {"(CHR 196)", "\xC4"},
      {"(CHR  65)", "A"},
      {"ab(CHR 0)cd", "ab"},
      {"ab(CHR 256)cd", "ab"},
      {"ab(CHR )cd", "ab"},
      {"plain text", "plain text"},
      {"(text) with (groups", "(text) with (groups"},
      {"((CHR 65)", "(A"},
      {"(CHR)", "(CHR)"},
      {"(CHR 65x)", "A"},
      {"(CHR -191)", "A"},  // -191 is ...FF41 in two's complement: low 8 bits 0x41
      {"(CHR 321)", "A"},   // 0x141
      // Beyond 32 bits the number saturates first, as the date parser's numbers do: the low
      // 8 bits of 2147483647 and of -2147483648.
      {"(CHR 4294967361)", "\xFF"},
      {"(CHR 99999999999999999999999)", "\xFF"},
      {"(CHR -4294967361)x", ""},
      {")(CHR 65))", ")A)"},
  };
  for (const Case& c : cases) {
    // Expansion happens in place, so each case works on its own writable copy.
    std::string text = c.text;
    // Building a string from the returned pointer stops at the first NUL. Comparing the text
    // object itself would also include leftover bytes, because its length does not change.
    EXPECT_EQ(c.expected, std::string(support::ExpandChrEscapes(text.data()))) << Printable(c.text);
  }
  EXPECT_EQ(nullptr, support::ExpandChrEscapes(nullptr));
}

// Any length, in place: a text far beyond 3000 characters is expanded whole.
TEST(TextEscapes, LongTextsAreExpandedWhole) {
  // Each round adds 16 characters and expects 9, so 32000 characters shrink to 18000. An escape is
  // always longer than the one byte it stands for, so writing never overtakes reading in the same
  // buffer. The "(note)" groups check that ordinary parentheses survive between escapes.
  std::string text, expected;
  for (int i = 0; i < 2000; ++i) {
    text += "ab(CHR 59)(note)";
    expected += "ab;(note)";
  }
  EXPECT_EQ(expected, std::string(support::ExpandChrEscapes(text.data())));
}

}  // namespace
