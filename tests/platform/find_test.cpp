// Directory search: wildcard rules, the fixed order, "." and "..", the record's fields and the
// full find record.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/platform/platform.h"
#include "tests/testing/drive_fixture.h"
#include "tests/testing/file_times.h"
#include "tests/testing/wine.h"

namespace {

using namespace support;
using namespace support::platform;
namespace platform = support::platform;

// Names come back in the order the search delivers them, so callers can check order and content
// together. A pattern whose FindFirst fails gives an empty list, which is how the tests below
// express "matches nothing".
std::vector<std::string> Names(const std::string& pattern) {
  std::vector<std::string> names;
  FindRecord record;
  const FindHandle handle = FindFirst(pattern.c_str(), &record);
  if (handle == InvalidFindHandle) return names;
  // FindFirst has already filled the record with the first match, so the name is taken before
  // FindNext overwrites it.
  do {
    names.push_back(record.name);
  } while (FindNext(handle, &record) == 0);
  FindClose(handle);
  return names;
}

class DirectorySearch : public testing_support::MappedDriveTest {
 protected:
  void SetUp() override {
    MappedDriveTest::SetUp();
    for (const char* name : {"x.tar.gz", "noext", "B.TXT", ".profil", "a.txt"}) {
      // Each file's content is its own name, so a.txt is 5 bytes long, the size that the record
      // test expects. The names are written out of order, so a sorted result cannot come from the
      // order of creation.
      temp.Write(std::string("list/") + name, name);
    }
    temp.MakeDir("list/Sub");
  }

  // A file named in UTF-8, which names the same file on either system.
  void Write(const std::string& utf8Relative) const {
    // Going through std::u8string makes the path read the bytes as UTF-8. Built from a plain
    // std::string, it would be read in the narrow encoding on Windows and could name another file.
    const std::filesystem::path file = temp.path() / std::filesystem::path(std::u8string(
                                                         utf8Relative.begin(), utf8Relative.end()));
    // An ofstream makes no folders, so the parent has to exist before the file is opened.
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << "";
  }

  // Serves tests that need the record itself. A failed search is reported with its pattern but
  // does not stop the test; the record starts zeroed so that its fields are never indeterminate.
  FindRecord First(const std::string& pattern) {
    FindRecord record{};
    const FindHandle handle = FindFirst(pattern.c_str(), &record);
    EXPECT_NE(handle, InvalidFindHandle) << pattern;
    FindClose(handle);
    return record;
  }
};

// An empty names list means that the pattern must match nothing.
struct PatternCase {
  const char* pattern;
  std::vector<std::string> names;
};
// GoogleTest finds this through the type's namespace and prints the pattern for a case instead of
// the struct's raw bytes.
void PrintTo(const PatternCase& c, std::ostream* os) { *os << c.pattern; }

class Wildcards : public DirectorySearch, public ::testing::WithParamInterface<PatternCase> {};

TEST_P(Wildcards, MatchWithoutRegardToCaseInTheFixedOrder) {
  // The std::string makes this a comparison of text; comparing the two const char pointers would
  // compare addresses.
  if (std::string(GetParam().pattern) == "*.") {
    SKIP_UNDER_WINE("*. matches every name, not only those without an extension");
  }
  if (std::string(GetParam().pattern) == "." || std::string(GetParam().pattern) == "..") {
    SKIP_UNDER_WINE("a pattern of . or .. finds the folder by its own name, or nothing");
  }
  if (std::string(GetParam().pattern) == "a.txt.") {
    SKIP_UNDER_WINE("a.txt. finds a.txt: trailing dots are stripped before the lookup");
  }
  EXPECT_EQ(Names(std::string("T:\\list\\") + GetParam().pattern), GetParam().names)
      << GetParam().pattern;
}

using V = std::vector<std::string>;
// The lists follow the upper-cased names: '.' (0x2E) precedes the letters, then A, B, N, S and X.
// "*.*" also takes names without a dot, such as noext, while "*." leaves out .profil, whose only
// dot comes first. "?" stands for one character, so here it finds "." but not "..".
INSTANTIATE_TEST_SUITE_P(
    Patterns, Wildcards,
    ::testing::Values(
        PatternCase{"*", V{".", "..", ".profil", "a.txt", "B.TXT", "noext", "Sub", "x.tar.gz"}},
        PatternCase{"*.*", V{".", "..", ".profil", "a.txt", "B.TXT", "noext", "Sub", "x.tar.gz"}},
        PatternCase{"*.", V{".", "..", "noext", "Sub"}}, PatternCase{"*.txt", V{"a.txt", "B.TXT"}},
        PatternCase{"*.TXT", V{"a.txt", "B.TXT"}}, PatternCase{"?.txt", V{"a.txt", "B.TXT"}},
        PatternCase{"x.*", V{"x.tar.gz"}}, PatternCase{"*.gz", V{"x.tar.gz"}},
        PatternCase{"*.profil", V{".profil"}}, PatternCase{"N*", V{"noext"}},
        PatternCase{"noext.*", V{"noext"}},  // ".*" also takes a name without extension
        PatternCase{"s?b", V{"Sub"}},
        PatternCase{"NOEXT", V{"noext"}},  // no wildcard: the one entry, as stored
        PatternCase{"b.txt", V{"B.TXT"}}, PatternCase{".", V{"."}}, PatternCase{"..", V{".."}},
        // A final dot asks for the name without an extension, with or without wildcards.
        PatternCase{"NOEXT.", V{"noext"}}, PatternCase{"sub.", V{"Sub"}},
        PatternCase{"n?ext.", V{"noext"}}, PatternCase{"a.txt.", V{}}, PatternCase{"?", V{"."}},
        PatternCase{"nothing*", V{}}, PatternCase{"missing.txt", V{}}, PatternCase{"a<.txt", V{}}));

TEST_F(DirectorySearch, SeparatorAtTheEndOrADriveRootMatchesNothing) {
  // Without a name after the last separator there is nothing to match: "T:\\list\\" finds nothing,
  // where "T:\\list\\*" lists the folder.
  for (const char* pattern : {"T:\\list\\", "T:/list/", "T:\\", "T:\\list\\Sub\\", "T:"}) {
    EXPECT_EQ(Names(pattern), V{}) << pattern;
  }
}

TEST_F(DirectorySearch, DriveRootListsNoDotEntries) {
  EXPECT_EQ(Names("T:\\*"), V{"list"});
  EXPECT_EQ(Names("T:\\*.*"), V{"list"});
#ifndef _WIN32  // there the folder's own path is a folder of another drive, with its dot entries
  EXPECT_EQ(Names(temp.str() + "/*"), V{"list"});
#endif
  // The ".." leads back to the drive root, and the dot entries are left out there just as when the
  // root is named directly.
  EXPECT_EQ(Names("T:\\list\\..\\*"), V{"list"});
  // The root lists no "." entry, so asking for it finds nothing, whereas the same pattern inside
  // list finds ".".
  EXPECT_EQ(Names("T:\\."), V{});
}

TEST_F(DirectorySearch, FixedOrderIsTheUpperCasedNameByteByByte) {
  // Created in an order unlike the result; ä (0xE4) sorts as Ä (0xC4), after '_' (0x5F).
  for (const char* name : {"ä", "_x", "Z", "b", "a1", "A"}) Write(std::string("order/") + name);
  // Upper-casing decides where '_' goes: 0x5F follows 'Z' (0x5A) but would precede 'a' (0x61) if
  // names were lower-cased. "A" comes before "a1" because it is a prefix of "A1". The parentheses
  // keep the commas in the braces from splitting the macro's arguments.
  EXPECT_EQ(Names("T:\\order\\*"), (V{".", "..", "A", "a1", "b", "Z", "_x", "\xE4"}));
}

TEST_F(DirectorySearch, NamesComeInTheCodePage) {
  Write("names/Größe.txt");
  Write("names/日.txt");
#ifdef _WIN32
  // There the file system orders by the Unicode name, in which 日 follows G.
  EXPECT_EQ(Names("T:\\names\\*.txt"), (V{"Gr\xF6\xDF"
                                          "e.txt",
                                          "?.txt"}));
#else
  // 日 has no character in the code page and shows as '?' (0x3F), which sorts before 'G' (0x47).
  EXPECT_EQ(Names("T:\\names\\*.txt"), (V{"?.txt",
                                          "Gr\xF6\xDF"
                                          "e.txt"}));
#endif
  // The pattern's \xD6 finds the stored \xF6, so case is ignored for letters beyond ASCII too. The
  // literals are split because 'e' is a hex digit and would otherwise be read as part of the \xDF
  // escape.
  EXPECT_EQ(Names("T:\\names\\gr\xD6\xDF"
                  "e.TXT"),
            V{"Gr\xF6\xDF"
              "e.txt"});
  // The name shown with "?" cannot be opened under it.
  EXPECT_EQ(platform::GetFileAttributesA("T:\\names\\?.txt"), InvalidAttributes);
}

TEST_F(DirectorySearch, RecordHoldsAttributesTimesAndSize) {
  testing_support::FileTimesRead times;
  // The expected times are read from the file apart from the search, so the record is compared
  // with an independent source.
  ASSERT_TRUE(testing_support::ReadFileTimes(Posix("list/a.txt"), &times));
  const FindRecord file = First("T:\\list\\A.TXT");
  EXPECT_STREQ(file.name, "a.txt");
  EXPECT_EQ(file.attrib, AttrArchive);
  EXPECT_EQ(file.size, 5u);
  EXPECT_EQ(file.timeWrite, times.write.seconds);
  EXPECT_EQ(file.timeAccess, times.access.seconds);
  // Where no birth time is available, the record says -1 rather than borrowing another of the
  // file's times.
  EXPECT_EQ(file.timeCreate, times.hasBirth ? TimeValue(times.birth.seconds) : TimeValue(-1));

  const FindRecord directory = First("T:\\list\\sub");
  EXPECT_STREQ(directory.name, "Sub");
  EXPECT_EQ(directory.attrib, AttrDirectory);
  EXPECT_EQ(directory.size, 0u);
  // "." sorts first, so the first record for "*" describes the folder itself.
  EXPECT_EQ(First("T:\\list\\*").attrib, AttrDirectory);  // "."
}

TEST_F(DirectorySearch, FileWithoutAttributesReportsZeroInTheRecordAndNormalInFindData) {
  SKIP_UNDER_WINE("the archive bit is always added: 0 reads back 0x20");
  ASSERT_TRUE(platform::SetFileAttributesA("T:\\list\\a.txt", 0));
  EXPECT_EQ(First("T:\\list\\a.txt").attrib, 0u);
  FindData data;
  ASSERT_TRUE(FindFirstData("T:\\list\\a.txt", &data));
  EXPECT_EQ(data.dwFileAttributes, AttrNormal);
}

TEST_F(DirectorySearch, SymbolicLinksAreReparsePoints) {
  SKIP_UNDER_WINE("CreateSymbolicLinkA makes no link");
  // The targets are relative and resolve from the folder holding the link, so "Sub" means
  // list/Sub.
  std::filesystem::create_directory_symlink("Sub", Posix("list/toDir"));
  std::filesystem::create_symlink("a.txt", Posix("list/toFile"));
  std::filesystem::create_symlink("gone", Posix("list/dangling"));
  const struct {
    const char* name;
    std::uint32_t attrib;
  } cases[] = {{"toDir", AttrReparsePoint | AttrDirectory},
               {"toFile", AttrReparsePoint | AttrArchive},
               {"dangling", AttrReparsePoint | AttrArchive}};
  // The record describes the link and not its target: toFile has size 0 although a.txt has 5
  // bytes, and dangling is listed although its target does not exist. Only the link to a folder
  // carries the directory bit.
  for (const auto& c : cases) {
    const FindRecord record = First(std::string("T:\\list\\") + c.name);
    EXPECT_EQ(record.attrib, c.attrib) << c.name;
    EXPECT_EQ(record.size, 0u) << c.name;
  }
  FindData data;
  ASSERT_TRUE(FindFirstData("T:\\list\\toDir", &data));
  EXPECT_EQ(data.dwReserved0, 0xA000000Cu);  // IO_REPARSE_TAG_SYMLINK
}

TEST_F(DirectorySearch, FindDataCarriesFullSizeAndFileTimes) {
  const std::string big = Posix("list/big.bin");
  // The file has to exist before resize_file can extend it.
  temp.Write("list/big.bin");
  std::filesystem::resize_file(big, 5ULL << 30);  // sparse: no disk space needed
  ASSERT_TRUE(
      testing_support::WriteFileTimes(big, {1000000000, 123456700}, {1200000000, 987654300}));

  FindData data;
  ASSERT_TRUE(FindFirstData("T:\\list\\BIG.BIN", &data));
  EXPECT_STREQ(data.cFileName, "big.bin");
  // 5 GiB is 5 * 2^30 = 2^32 + 2^30, which gives 1 in the high half and 2^30 in the low half.
  EXPECT_EQ(data.nFileSizeHigh, 1u);
  EXPECT_EQ(data.nFileSizeLow, 1u << 30);
  const auto ticks = [](const FILETIME& t) {
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    return (std::uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  // FILETIME counts 100 ns ticks from 1601, which is 11644473600 seconds before 1970. The
  // 123456700 ns written above become 1234567 ticks.
  EXPECT_EQ(ticks(data.ftLastAccessTime), (1000000000ULL + 11644473600ULL) * 10000000 + 1234567);
  EXPECT_EQ(ticks(data.ftLastWriteTime), (1200000000ULL + 11644473600ULL) * 10000000 + 9876543);
  testing_support::FileTimesRead times;
  ASSERT_TRUE(testing_support::ReadFileTimes(big, &times));
  if (times.hasBirth) {
    // The division drops the fraction of a second, because only whole seconds are compared.
    EXPECT_EQ(ticks(data.ftCreationTime) / 10000000 - 11644473600ULL,
              std::uint64_t(times.birth.seconds));
  } else {
    // A missing creation time is 0 here, unlike the -1 in FindRecord.
    EXPECT_EQ(ticks(data.ftCreationTime), 0u);
  }
  // The 32-bit record holds the largest size it can rather than a wrapped one.
  EXPECT_EQ(First("T:\\list\\big.bin").size, 0xFFFFFFFFu);
  EXPECT_FALSE(FindFirstData("T:\\list\\none*", &data));
}

TEST_F(DirectorySearch, HandlesEndAndUnknownHandlesFail) {
  FindRecord record;
  const FindHandle handle = FindFirst("T:\\list\\*.txt", &record);
  ASSERT_NE(handle, InvalidFindHandle);
  // Two files match, a.txt and B.TXT. FindFirst took one and this call takes the other, so the
  // next calls are past the end and keep giving -1.
  EXPECT_EQ(FindNext(handle, &record), 0);
  EXPECT_EQ(FindNext(handle, &record), -1);
  EXPECT_EQ(FindNext(handle, &record), -1);
  FindClose(handle);
  EXPECT_EQ(FindNext(handle, &record), -1);
  EXPECT_EQ(FindFirst("T:\\missing\\*", &record), InvalidFindHandle);
  EXPECT_EQ(FindFirst("T:\\list\\*", nullptr), InvalidFindHandle);
}

TEST_F(DirectorySearch, SearchesSeeNamesAsTheyWereWhenTheyStarted) {
  FindRecord record;
  const FindHandle handle = FindFirst("T:\\list\\*.txt", &record);
  ASSERT_NE(handle, InvalidFindHandle);
  // The search has delivered only a.txt so far, so B.TXT is removed before its turn comes.
  ASSERT_TRUE(std::filesystem::remove(Posix("list/B.TXT")));
  // The entry was taken when the search started; removing it meanwhile is no error.
  EXPECT_EQ(FindNext(handle, &record), 0);
  EXPECT_STREQ(record.name, "B.TXT");
  FindClose(handle);
}

}  // namespace
