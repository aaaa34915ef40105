/*
 * Checks how a path is split into directory, stem and extension, and the helpers for file names,
 * drive letters, upper-casing and root completion, all on plain strings. Tables of cases feed the
 * parameterised tests; the split table feeds both SplitPath and the functions that return single
 * parts, so the two have to agree. Those functions hand out buffers of their own, so a result
 * holds only until the same function is called again. The limit tests use lengths just around each
 * capacity, with guard bytes behind the buffers to catch a write too far.
 */
#include "support/foundation/paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace support;

// ---- The split and the functions composed from it ---------------------------------------------

struct SplitCase {
  const char* path;
  const char* directory;
  // A drive without a separator stays here: C:kunde.txt has the stem C:kunde.
  const char* stem;
  // What follows the last dot of the last part. A dot in a folder does not count, so
  // C:\Ver.1\liesmich has none.
  const char* extension;
  // Put together again from stem and extension, with a dot only if there is an extension; "datei."
  // loses its final dot.
  const char* fileName;
  // Directory and stem joined by a backslash, whatever separator stood there: a/b.c gives a\b.
  // With an empty directory nothing is put in front, so \kunde.txt gives kunde.
  const char* withoutExtension;
};

const SplitCase kSplitCases[] = {
    {"C:\\Daten\\kunde.txt", "C:\\Daten", "kunde", "txt", "kunde.txt", "C:\\Daten\\kunde"},
    {"C:\\kunde.txt", "C:", "kunde", "txt", "kunde.txt", "C:\\kunde"},
    {"C:kunde.txt", "", "C:kunde", "txt", "C:kunde.txt", "C:kunde"},
    {"\\kunde.txt", "", "kunde", "txt", "kunde.txt", "kunde"},
    {"a/b.c", "a", "b", "c", "b.c", "a\\b"},
    {"a\\b/c.d", "a\\b", "c", "d", "c.d", "a\\b\\c"},
    {"a/b\\c.d", "a/b", "c", "d", "c.d", "a/b\\c"},
    {"C:\\Daten\\", "C:\\Daten", "", "", "", "C:\\Daten\\"},
    {"archiv.tar.gz", "", "archiv.tar", "gz", "archiv.tar.gz", "archiv.tar"},
    {".profil", "", "", "profil", ".profil", ""},
    {"datei.", "", "datei", "", "datei", "datei"},
    {"C:\\Ver.1\\liesmich", "C:\\Ver.1", "liesmich", "", "liesmich", "C:\\Ver.1\\liesmich"},
    {"\\\\Server\\Freigabe\\x.y", "\\\\Server\\Freigabe", "x", "y", "x.y",
     "\\\\Server\\Freigabe\\x"},
    {"", "", "", "", "", ""},
};

class PathSplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(PathSplitTest, SplitsIntoDirectoryStemAndExtension) {
  const SplitCase& c = GetParam();
  // The buffers start as "x" so that an empty part must really have been written.
  char directory[PathCapacity] = "x";
  char stem[PathCapacity] = "x";
  char extension[PathCapacity] = "x";
  EXPECT_EQ(0, SplitPath(c.path, directory, stem, extension));
  EXPECT_STREQ(c.directory, directory);
  EXPECT_STREQ(c.stem, stem);
  EXPECT_STREQ(c.extension, extension);
}

TEST_P(PathSplitTest, ComposedFunctionsAgreeWithTheSplit) {
  const SplitCase& c = GetParam();
  EXPECT_STREQ(c.directory, PathDirectory(c.path));
  EXPECT_STREQ(c.stem, PathStem(c.path));
  EXPECT_STREQ(c.extension, PathExtension(c.path));
  EXPECT_STREQ(c.fileName, PathFileName(c.path));
  EXPECT_STREQ(c.fileName, PathFileName2(c.path));
  EXPECT_STREQ(c.withoutExtension, PathWithoutExtension(c.path));
}

INSTANTIATE_TEST_SUITE_P(Paths, PathSplitTest, ::testing::ValuesIn(kSplitCases));

TEST(PathBuffers, EachFunctionKeepsItsOwnBuffer) {
  // All six results are held until the last call has been made, so two functions sharing a buffer
  // would show up as a wrong text.
  const char* first = PathFileName("C:\\a\\eins.txt");
  const char* second = PathFileName2("C:\\b\\zwei.doc");
  const char* directory = PathDirectory("C:\\c\\drei.dat");
  const char* stem = PathStem("C:\\d\\vier.log");
  const char* extension = PathExtension("C:\\e\\fuenf.ini");
  const char* without = PathWithoutExtension("C:\\f\\sechs.bak");
  EXPECT_STREQ("eins.txt", first);
  EXPECT_STREQ("zwei.doc", second);
  EXPECT_STREQ("C:\\c", directory);
  EXPECT_STREQ("vier", stem);
  EXPECT_STREQ("ini", extension);
  EXPECT_STREQ("C:\\f\\sechs", without);
  // The next call of the same function overwrites its buffer.
  EXPECT_EQ(first, PathFileName("x.y"));
  // The old pointer now shows the new text; a caller who needs a result for longer has to copy it.
  EXPECT_STREQ("x.y", first);
}

TEST(PathBuffers, RootDirectoryBecomesUsableWithAppendRootBackslash) {
  char directory[PathCapacity];
  // The result is copied out first, because the backslash is to be added to a buffer of the
  // caller's own.
  std::strcpy(directory, PathDirectory("C:\\kunde.txt"));
  EXPECT_STREQ("C:", directory);
  AppendRootBackslash(directory);
  EXPECT_STREQ("C:\\", directory);
}

// ---- Drive letter, upper-casing, root completion -----------------------------------------------

struct DriveLetterCase {
  const char* path;
  char letter;
};

// What counts is a colon in second place, not a letter before it: "1:" gives 1, while "C\:" has
// its colon third and gives none.
const DriveLetterCase kDriveLetterCases[] = {
    {"", '\0'},
    {"c", '\0'},
    {"c:\\x", 'C'},
    {"D:", 'D'},
    {"d:daten", 'D'},
    {"1:", '1'},
    {"\\\\Server\\Freigabe", '\0'},
    {"C\\:", '\0'},
    {"/tmp", '\0'},
    {"\xE4:", '\xE4'},  // only a-z are upper-cased
};

class PathDriveLetterTest : public ::testing::TestWithParam<DriveLetterCase> {};

TEST_P(PathDriveLetterTest, ReturnsTheUpperCasedDesignator) {
  EXPECT_EQ(GetParam().letter, PathDriveLetter(GetParam().path));
}

INSTANTIATE_TEST_SUITE_P(Paths, PathDriveLetterTest, ::testing::ValuesIn(kDriveLetterCases));

struct OneEntryCase {
  const char* path;
  bool namesOne;
};

// The dot and the blank matter only at the very end, so T:\da.ten\bericht passes. A path that ends
// in a separator has an empty last part and names no entry.
const OneEntryCase kOneEntryCases[] = {
    {"T:\\daten\\bericht.txt", true},
    {"bericht", true},
    {"T:/daten/bericht.txt", true},
    {"", false},
    {"T:\\daten\\*.txt", false},
    {"T:\\daten\\bericht?.txt", false},
    {"T:\\daten\\a<b", false},
    {"T:\\daten\\\"x\"", false},
    {"T:\\daten\\a|b", false},
    {"T:\\daten\\bericht.", false},  // a final dot: "no extension" to the search
    {"T:\\daten\\bericht ", false},
    {"T:\\daten\\", false},
    {"T:\\daten/", false},
    {"T:\\da.ten\\bericht", true},
};

class NamesOneEntryTest : public ::testing::TestWithParam<OneEntryCase> {};

TEST_P(NamesOneEntryTest, TellsPathsThatNameOneEntry) {
  EXPECT_EQ(GetParam().namesOne, NamesOneEntry(GetParam().path)) << GetParam().path;
}

INSTANTIATE_TEST_SUITE_P(Paths, NamesOneEntryTest, ::testing::ValuesIn(kOneEntryCases));

struct UpperCaseCase {
  const char* text;
  // Differs from the result only in the umlauts: a to z are changed in the caller's own text,
  // umlauts only in the returned copy.
  const char* callerAfter;  // the caller's text after the call
  const char* result;
};

// The texts are Latin-1 bytes. The literals break off after \xDF because a hex escape takes in
// every hex digit that follows, and the e would become part of it.
const UpperCaseCase kUpperCaseCases[] = {
    {"Gr\xF6\xDF"
     "e",
     "GR\xF6\xDF"
     "E",
     "GR\xD6\xDF"
     "E"},  // Größe
    {"\xE4\xF6\xFC\xC4\xD6\xDC", "\xE4\xF6\xFC\xC4\xD6\xDC", "\xC4\xD6\xDC\xC4\xD6\xDC"},
    {"\xE9\xDF\xE0", "\xE9\xDF\xE0", "\xE9\xDF\xE0"},  // é ß à stay
    {"abc xyz-09_\\", "ABC XYZ-09_\\", "ABC XYZ-09_\\"},
    {"", "", ""},
};

class UpperCaseGermanTest : public ::testing::TestWithParam<UpperCaseCase> {};

TEST_P(UpperCaseGermanTest, UpperCasesCallerTextAndUmlautsInTheCopy) {
  char text[64];
  // The function writes to its argument, so it must not be given the literal from the table.
  std::strcpy(text, GetParam().text);
  EXPECT_STREQ(GetParam().result, UpperCaseGerman(text));
  EXPECT_STREQ(GetParam().callerAfter, text);
}

INSTANTIATE_TEST_SUITE_P(Paths, UpperCaseGermanTest, ::testing::ValuesIn(kUpperCaseCases));

struct RootCase {
  const char* path;
  const char* after;
};

// Just two characters with a colon second are completed; D:x is too long, DE has no colon and ":"
// is too short.
const RootCase kRootCases[] = {
    {"D:", "D:\\"}, {"d:", "d:\\"}, {"D:\\", "D:\\"}, {"D:x", "D:x"},           {"DE", "DE"},
    {"D", "D"},     {"", ""},       {":", ":"},       {"\\\\S\\F", "\\\\S\\F"},
};

class AppendRootBackslashTest : public ::testing::TestWithParam<RootCase> {};

TEST_P(AppendRootBackslashTest, CompletesOnlyABareDesignator) {
  char path[16];
  std::strcpy(path, GetParam().path);
  AppendRootBackslash(path);
  EXPECT_STREQ(GetParam().after, path);

  // The bounded form needs a fresh copy, since the first call may already have completed the path.
  char bounded[16];
  std::strcpy(bounded, GetParam().path);
  AppendRootBackslash(bounded, sizeof bounded);
  EXPECT_STREQ(GetParam().after, bounded);
}

INSTANTIATE_TEST_SUITE_P(Paths, AppendRootBackslashTest, ::testing::ValuesIn(kRootCases));

TEST(AppendRootBackslashBounded, LeavesABufferWithoutRoomUnchanged) {
  // The finished text needs four bytes with its terminator. Told 3, the function must leave "D:"
  // and the # alone; told 4, it may use the last byte.
  char exact[4] = {'D', ':', '\0', '#'};
  AppendRootBackslash(exact, 3);
  EXPECT_STREQ("D:", exact);
  EXPECT_EQ('#', exact[3]);
  AppendRootBackslash(exact, 4);
  EXPECT_STREQ("D:\\", exact);
}

// ---- Limits: parts and results are cut to 599 characters, nothing is written beyond ----------

constexpr std::size_t kGuard = 16;
constexpr char kGuardByte = '#';

// A path buffer with guard bytes behind its 600 characters.
struct GuardedPath {
  char bytes[PathCapacity + kGuard];
  // The front is filled too, so strlen finds an end there only if the function has written a
  // terminator.
  GuardedPath() { std::memset(bytes, kGuardByte, sizeof bytes); }
  bool GuardIntact() const {
    for (std::size_t i = PathCapacity; i < sizeof bytes; ++i) {
      if (bytes[i] != kGuardByte) return false;
    }
    return true;
  }
};

struct LengthCase {
  std::size_t length;    // length of the part under test
  std::size_t expected;  // length kept
};

// A buffer of 600 bytes holds 599 characters and the terminator, so 600 is the first length that
// loses one.
const LengthCase kPartLengths[] = {{598, 598}, {599, 599}, {600, 599}, {601, 599}, {2000, 599}};

class PathPartLimitTest : public ::testing::TestWithParam<LengthCase> {};

TEST_P(PathPartLimitTest, SplitCutsEachPartAndStaysInsideTheBuffers) {
  const std::size_t n = GetParam().length;
  const std::size_t kept = GetParam().expected;
  const std::string part(n, 'p');
  // Each path makes one part n long and keeps the others at one character: path 0 has the long
  // directory, path 1 the stem and path 2 the extension.
  const std::string paths[] = {part + "\\s.e", "d\\" + part + ".e", "d\\s." + part};
  for (int which = 0; which < 3; ++which) {
    GuardedPath directory, stem, extension;
    SplitPath(paths[which].c_str(), directory.bytes, stem.bytes, extension.bytes);
    const std::size_t lengths[] = {std::strlen(directory.bytes), std::strlen(stem.bytes),
                                   std::strlen(extension.bytes)};
    const std::size_t otherLengths[] = {1, 1, 1};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(i == which ? kept : otherLengths[i], lengths[i]) << "path " << which;
    }
    EXPECT_TRUE(directory.GuardIntact() && stem.GuardIntact() && extension.GuardIntact());
  }
}

TEST_P(PathPartLimitTest, ComposedResultsAreCutTo599) {
  const std::size_t n = GetParam().length;
  const std::string stem(n, 's');
  const std::string path = "C:\\dir\\" + stem + ".txt";
  const std::string fullName = stem + ".txt";
  const std::string fullWithout = "C:\\dir\\" + stem;
  // The joined text is cut, not just its parts. A stem of 598 fits by itself, but with .txt it
  // makes 602 characters, and the 599 that are kept end in the dot.
  EXPECT_EQ(fullName.substr(0, PathCapacity - 1), PathFileName(path.c_str()));
  EXPECT_EQ(fullName.substr(0, PathCapacity - 1), PathFileName2(path.c_str()));
  EXPECT_EQ(fullWithout.substr(0, PathCapacity - 1), PathWithoutExtension(path.c_str()));
  EXPECT_EQ(stem.substr(0, PathCapacity - 1), PathStem(path.c_str()));
  EXPECT_STREQ("txt", PathExtension(path.c_str()));
  EXPECT_STREQ("C:\\dir", PathDirectory(path.c_str()));
}

INSTANTIATE_TEST_SUITE_P(Paths, PathPartLimitTest, ::testing::ValuesIn(kPartLengths));

TEST(PathLimits, ExtensionOfAnOverlongPathIsStillFound) {
  // The split looks at the whole path, so only the directory is cut.
  const std::string path = std::string(1000, 'd') + "\\name.ext";
  // The name starts after 1001 characters, so a split that worked on a copy cut to 599 would find
  // neither separator nor dot.
  EXPECT_STREQ("name.ext", PathFileName(path.c_str()));
  EXPECT_EQ(PathCapacity - 1, std::strlen(PathDirectory(path.c_str())));
}

// The copy has a larger limit than the path parts: 2999 characters and a terminator.
const LengthCase kUpperCaseLengths[] = {
    {2998, 2998}, {2999, 2999}, {3000, 2999}, {3001, 2999}, {6000, 2999}};

class UpperCaseGermanLimitTest : public ::testing::TestWithParam<LengthCase> {};

TEST_P(UpperCaseGermanLimitTest, CopyIsCutCallerTextIsUpperCasedWhole) {
  std::string text(GetParam().length, 'a');
  // The umlaut comes last to show where the copy ends. At length 3000 it is cut off and the copy
  // ends in A, while the caller's text is still upper-cased up to it.
  text.back() = '\xE4';
  const char* result = UpperCaseGerman(text.data());
  EXPECT_EQ(GetParam().expected, std::strlen(result));
  EXPECT_EQ(std::string(GetParam().length - 1, 'A') + "\xE4", text);
  // The umlaut at the very end survives only when the whole text fits.
  const bool whole = GetParam().expected == GetParam().length;
  EXPECT_EQ(whole ? '\xC4' : 'A', result[std::strlen(result) - 1]);
}

INSTANTIATE_TEST_SUITE_P(Paths, UpperCaseGermanLimitTest, ::testing::ValuesIn(kUpperCaseLengths));

}  // namespace
