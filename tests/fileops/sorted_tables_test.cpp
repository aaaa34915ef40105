// The sorted process-wide tables, filled from real folders on drive T: (a temporary folder).
#include "support/fileops/sorted_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/platform/platform.h"
#include "support/platform/test_hooks.h"
#include "tests/testing/drive_fixture.h"
#include "tests/testing/links.h"
#include "tests/testing/wine.h"

namespace {

namespace fs = std::filesystem;
using namespace support;
using Names = std::vector<std::string>;

class SortedTablesTest : public testing_support::MappedDriveTest {
 protected:
  void SetUp() override {
    MappedDriveTest::SetUp();
    CollectedCount = -7;
    CollectedBytes = -7;
    CollectionTruncated = false;
    for (int i = 0; i < kCollectionCapacity; ++i) {
      std::strcpy(CollectedNames[i], "old");
      std::strcpy(CollectedDirectories[i], "old");
      std::strcpy(SubdirectoryNames[i], "old");
      CollectedSizes[i] = 99;
    }
  }

  static std::vector<std::string> TakenNames(int from, int count) {
    return std::vector<std::string>(CollectedNames + from, CollectedNames + from + count);
  }
  static std::vector<std::string> Paths(int from, int count) {
    std::vector<std::string> paths;
    for (int i = from; i < from + count; ++i) {
      paths.push_back(std::string(CollectedDirectories[i]) + "|" + CollectedNames[i]);
    }
    return paths;
  }
  static std::vector<std::string> Subdirectories(int count) {
    return std::vector<std::string>(SubdirectoryNames, SubdirectoryNames + count);
  }
  void WriteFiles(const std::string& folder, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      // The names are UTF-8; taken as such, Windows too stores the letter itself, not its bytes.
      const std::string relative = folder + "/" + name;
      const fs::path file = temp.path() / fs::path(std::u8string(relative.begin(), relative.end()));
      fs::create_directories(file.parent_path());
      std::ofstream(file, std::ios::binary) << name;
    }
  }
};

TEST_F(SortedTablesTest, PackedListSelectsByExtensionGroups) {
  WriteFiles("D", {"a.txt", "b.TXT", "c.doc", "d.bak", "noext", "e.tx"});
  temp.MakeDir("D/sub.txt");
  struct Case {
    const char* list;
    Names expected;
  };
  const Case cases[] = {
      {"", {"a.txt", "b.TXT", "c.doc", "d.bak", "e.tx", "noext"}},
      {"TX", {"a.txt", "b.TXT", "c.doc", "d.bak", "e.tx", "noext"}},  // under three: every file
      {"TXTDO", {"a.txt", "b.TXT"}},                                  // the tail is ignored
      {"DOCtxt", {"a.txt", "b.TXT", "c.doc"}},
      {"T?T", {"a.txt", "b.TXT"}},
      {"TX*", {"a.txt", "b.TXT", "e.tx"}},
      {"XYZ", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    const int taken = CollectFiles("T:\\D", c.list, 0);
    EXPECT_EQ(static_cast<int>(c.expected.size()), taken);
    EXPECT_EQ(taken, CollectedCount);
    EXPECT_EQ(c.expected, TakenNames(0, taken));
  }
  EXPECT_FALSE(CollectionTruncated);
}

TEST_F(SortedTablesTest, FilesAreSortedByStemThenExtension) {
  WriteFiles("D", {"ab.txt", "ab.doc", "A-B.txt", "a.txt", "z.txt", "\xC3\xA4x.txt", ".hidden"});
  EXPECT_EQ(7, CollectFiles("T:\\D", "", 0));
  // The blank-filled stem puts A before A-B; the empty stem of .hidden first; Ä after Z.
  EXPECT_EQ((Names{".hidden", "a.txt", "A-B.txt", "ab.doc", "ab.txt", "z.txt", "\xE4x.txt"}),
            TakenNames(0, 7));
  // Each file holds its own name, so the sizes tell the names apart.
  EXPECT_EQ(5u, CollectedSizes[1]);
  EXPECT_EQ(7u, CollectedSizes[2]);
  EXPECT_EQ(5 + 7 + 6 + 6 + 5 + 7 + 7, CollectedBytes);  // ä is two bytes in the POSIX name
}

// Linux allows names that differ only in case; both are files and both are taken, side by side.
TEST_F(SortedTablesTest, EqualKeysAreAllTakenSideBySide) {
  SKIP_ON_WINDOWS("names that differ only in case are one and the same file there");
  WriteFiles("D", {"Mix.txt", "MIX.txt", "b.doc"});
  EXPECT_EQ(3, CollectFiles("T:\\D", "", 0));
  const Names names = TakenNames(0, 3);
  EXPECT_EQ("b.doc", names[0]);
  EXPECT_EQ((Names{"MIX.txt", "Mix.txt"}), TakenNames(1, 2));
  // A group named twice takes each file twice; the two entries lie side by side.
  EXPECT_EQ(5, CollectFiles("T:\\D", "TXTDOCTXT", 0));
  EXPECT_EQ((Names{"b.doc", "MIX.txt", "MIX.txt", "Mix.txt", "Mix.txt"}), TakenNames(0, 5));
}

TEST_F(SortedTablesTest, StartIndexContinuesAndTruncationIsReported) {
  std::vector<std::string> names;
  for (int i = 0; i < 15; ++i) names.push_back("f" + std::to_string(10 + i) + ".txt");
  WriteFiles("D", names);
  EXPECT_EQ(10, CollectFiles("T:\\D", "TXT", 1990));
  EXPECT_TRUE(CollectionTruncated);
  EXPECT_EQ(10, CollectedCount);
  EXPECT_EQ("old", std::string(CollectedNames[1989]));
  EXPECT_EQ(Names(names.begin(), names.begin() + 10), TakenNames(1990, 10));
  EXPECT_EQ(-7 + 10 * 7, CollectedBytes);  // a start above 0 keeps adding

  CollectionTruncated = false;
  EXPECT_EQ(15, CollectFiles("T:\\D", "TXT", 0));
  EXPECT_FALSE(CollectionTruncated);
  EXPECT_EQ(15 * 7, CollectedBytes);
}

TEST_F(SortedTablesTest, FullTableTakesNothingAndSaysWhetherFilesWereLeftOut) {
  WriteFiles("D", {"a.txt"});
  EXPECT_EQ(0, CollectFiles("T:\\D", "DOC", kCollectionCapacity));
  EXPECT_FALSE(CollectionTruncated);
  EXPECT_EQ(0, CollectFiles("T:\\D", "TXT", kCollectionCapacity));
  EXPECT_TRUE(CollectionTruncated);
  EXPECT_EQ("old", std::string(CollectedNames[kCollectionCapacity - 1]));
}

TEST_F(SortedTablesTest, RefusedCallsTakeNothingAndChangeNothing) {
  WriteFiles("D", {"a.txt"});
  temp.MakeDir(std::string(250, 'x'));
  struct Case {
    std::string directory, list;
    int start;
  };
  const Case cases[] = {
      {"T:\\D", "TXT", -1},
      {"T:\\D", "TXT", kCollectionCapacity + 1},
      {"T:\\D", std::string(99, 'T') + "TXT", 0},  // 102 characters: more than 33 groups
      {"T:\\D", "..\\TXT", 0},
      {"T:\\D", "TXT/..", 0},
      {"T:\\D", "X..TXT", 0},
      {"T:\\" + std::string(250, 'x') + "\\abcdef", "", 0},  // 260 characters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list + " " + std::to_string(c.start));
    CollectedCount = -7;
    EXPECT_EQ(0, CollectFiles(c.directory.c_str(), c.list.c_str(), c.start));
    EXPECT_EQ(0, CollectedCount);
    CollectedCount = -7;
    EXPECT_EQ(0, CollectTreeFiles(c.directory.c_str(), c.list.c_str(), c.start));
    EXPECT_EQ(0, CollectedCount);
    EXPECT_EQ(-7, CollectedBytes);
    EXPECT_EQ("old", std::string(CollectedNames[0]));
    EXPECT_FALSE(CollectionTruncated);
  }
  EXPECT_EQ(0, CountFiles("T:\\D", "../"));
  // 99 characters is the longest list: 33 groups.
  EXPECT_EQ(1, CollectFiles("T:\\D", (std::string(96, 'Q') + "TXT").c_str(), 0));
}

// A group cannot reach beyond the folder asked for, whatever it holds.
TEST_F(SortedTablesTest, ExtensionsNeverSelectFilesOfAnotherFolder) {
  WriteFiles("D", {"a.txt"});
  WriteFiles("secret", {"key.txt"});
  WriteFiles("D/sub", {"inner.txt"});
  for (const char* list : {"\\..", "/..", "*\\*", "*/*", "./.", "TXT..\\"}) {
    EXPECT_EQ(0, CollectFiles("T:\\D", list, 0)) << list;
  }
  // Under three characters a list selects every file of the folder, and only those.
  for (const char* list : {"..", "*", "\\"}) {
    EXPECT_EQ(1, CollectFiles("T:\\D", list, 0)) << list;
    EXPECT_EQ("a.txt", std::string(CollectedNames[0]));
  }
}

TEST_F(SortedTablesTest, NamesThatDoNotFitTheirSlotAreLeftOutNotCut) {
  const std::string longest = std::string(195, 'n') + ".txt";  // 199 characters
  const std::string tooLong = std::string(196, 'o') + ".txt";  // 200 characters
#ifdef _WIN32
  const Names names{longest, tooLong};  // no Windows name holds a backslash
#else
  const Names names{longest, tooLong, "x\\y.txt"};
#endif
  WriteFiles("D", names);
  EXPECT_EQ(1, CollectFiles("T:\\D", "TXT", 0));
  EXPECT_EQ(longest, std::string(CollectedNames[0]));
  EXPECT_TRUE(CollectionTruncated);
  EXPECT_EQ(static_cast<int>(names.size()), CountFiles("T:\\D", "TXT"));
}

TEST_F(SortedTablesTest, MissingDirectoryTakesNothing) {
  EXPECT_EQ(0, CollectFiles("T:\\none", "", 0));
  EXPECT_EQ(0, CollectedCount);
  EXPECT_EQ(0, CollectTreeFiles("T:\\none", "", 0));
  EXPECT_EQ(0, CollectSubdirectories("T:\\none"));
  EXPECT_EQ("old", std::string(SubdirectoryNames[0]));
  EXPECT_EQ(0, CountFiles("T:\\none", ""));
  EXPECT_FALSE(CollectionTruncated);
}

// R: r.txt, B (b.txt, Inner/i.txt), a (a.txt), C (no matching file, D/d.txt).
class TreeCollectionTest : public SortedTablesTest {
 protected:
  void SetUp() override {
    SortedTablesTest::SetUp();
    WriteFiles("R", {"r.txt", "r.doc"});
    WriteFiles("R/B", {"b.txt"});
    WriteFiles("R/B/Inner", {"i.txt"});
    WriteFiles("R/a", {"a2.txt", "a1.txt"});
    WriteFiles("R/C", {"c.doc"});
    WriteFiles("R/C/D", {"d.txt"});
  }
};

TEST_F(TreeCollectionTest, PreOrderWithSubdirectoriesInNameOrder) {
  EXPECT_EQ(6, CollectTreeFiles("T:\\R", "TXT", 0));
  EXPECT_EQ(6, CollectedCount);
  EXPECT_EQ((Names{"T:\\R|r.txt", "T:\\R\\a|a1.txt", "T:\\R\\a|a2.txt", "T:\\R\\B|b.txt",
                   "T:\\R\\B\\Inner|i.txt", "T:\\R\\C\\D|d.txt"}),
            Paths(0, 6));
  EXPECT_EQ(5 + 6 + 6 + 5 + 5 + 5, CollectedBytes);
  EXPECT_FALSE(CollectionTruncated);
}

TEST_F(TreeCollectionTest, RootFormsAndAStartWithoutOwnFiles) {
  EXPECT_EQ(1, CollectTreeFiles("T:\\R\\C", "TXT", 0));
  EXPECT_EQ((Names{"T:\\R\\C\\D|d.txt"}), Paths(0, 1));
  EXPECT_EQ(5, CollectedBytes);
  EXPECT_EQ(1, CollectTreeFiles("T:\\R\\C\\", "TXT", 3));
  EXPECT_EQ("T:\\R\\C\\D", std::string(CollectedDirectories[3]));  // never a doubled separator
  EXPECT_EQ(10, CollectedBytes);
}

TEST_F(TreeCollectionTest, SubdirectoryOrderKeepsUmlautsAsTheyAre) {
  WriteFiles("U/\xC3\xA4x", {"1.txt"});
  WriteFiles("U/\xC3\x84y", {"2.txt"});
  WriteFiles("U/zz", {"3.txt"});
  EXPECT_EQ(3, CollectTreeFiles("T:\\U", "", 0));
  EXPECT_EQ((Names{"3.txt", "2.txt", "1.txt"}), TakenNames(0, 3));  // z, then Ä (196), then ä (228)
  EXPECT_EQ(3, CollectSubdirectories("T:\\U"));
  EXPECT_EQ((Names{"zz", "\xC4y", "\xE4x"}), Subdirectories(3));
}

TEST_F(TreeCollectionTest, LinksAreNeverEntered) {
  SKIP_UNDER_WINE("CreateSymbolicLinkA makes no link, so a tree cannot hold one");
  WriteFiles("outside", {"o.txt"});
  testing_support::MakeDirectoryLink(Posix("R"), Posix("R/B/loop"));
  testing_support::MakeDirectoryLink(Posix("outside"), Posix("R/away"));
  testing_support::MakeFileLink(Posix("outside/o.txt"), Posix("R/linked.txt"));
  EXPECT_EQ(7, CollectTreeFiles("T:\\R", "TXT", 0));
  // The link to a file is a file of R; nothing of "outside" or of the loop is collected twice.
  EXPECT_EQ((Names{"T:\\R|linked.txt", "T:\\R|r.txt", "T:\\R\\a|a1.txt", "T:\\R\\a|a2.txt",
                   "T:\\R\\B|b.txt", "T:\\R\\B\\Inner|i.txt", "T:\\R\\C\\D|d.txt"}),
            Paths(0, 7));
  EXPECT_EQ(3, CollectSubdirectories("T:\\R"));
  EXPECT_EQ((Names{"a", "B", "C"}), Subdirectories(3));
}

TEST_F(TreeCollectionTest, TruncationOnlyWhenAFileIsLeftOut) {
  // Six matching files: a start of 1994 fills the table exactly.
  EXPECT_EQ(6, CollectTreeFiles("T:\\R", "TXT", 1994));
  EXPECT_FALSE(CollectionTruncated);
  EXPECT_EQ(5, CollectTreeFiles("T:\\R", "TXT", 1995));
  EXPECT_TRUE(CollectionTruncated);
  EXPECT_EQ("T:\\R\\B\\Inner|i.txt", Paths(1999, 1)[0]);
}

TEST_F(TreeCollectionTest, FolderBeyondThePathLimitIsReported) {
  std::string deep = "R/C";
  while (deep.size() < 260) deep += "/" + std::string(40, 'q');
  WriteFiles(deep, {"deep.txt"});
  EXPECT_EQ(6, CollectTreeFiles("T:\\R", "TXT", 0));
  EXPECT_TRUE(CollectionTruncated);
}

TEST_F(SortedTablesTest, SubdirectoriesSortedWithoutLinksAndCountLeftAlone) {
  for (const char* name : {"beta", "Alpha", "gamma", "Delta"})
    temp.MakeDir(std::string("S/") + name);
  WriteFiles("S", {"file.txt"});
  // Under Wine the link is not made (CreateSymbolicLinkA only reports success); the rest holds.
  testing_support::MakeDirectoryLink(Posix("S/beta"), Posix("S/link"));
  EXPECT_EQ(4, CollectSubdirectories("T:\\S"));
  EXPECT_EQ((Names{"Alpha", "beta", "Delta", "gamma"}), Subdirectories(4));
  EXPECT_EQ("old", std::string(SubdirectoryNames[4]));
  EXPECT_EQ(-7, CollectedCount);
  EXPECT_FALSE(CollectionTruncated);
}

TEST_F(SortedTablesTest, CountFilesCountsPerGroup) {
  WriteFiles("D", {"a.txt", "b.txt", "c.doc"});
  temp.MakeDir("D/dir.txt");
  EXPECT_EQ(3, CountFiles("T:\\D", ""));
  EXPECT_EQ(2, CountFiles("T:\\D", "TXT"));
  EXPECT_EQ(5, CountFiles("T:\\D", "TXTDOCTXT"));
  EXPECT_EQ(-7, CollectedCount);
  EXPECT_EQ("old", std::string(CollectedNames[0]));
}

// Every block the collection obtains fails once in turn: the collection then takes fewer files
// (never a wrong or doubled one) and says so.
TEST_F(TreeCollectionTest, MemoryFailureAtEveryAllocationIsReported) {
  ASSERT_EQ(6, CollectTreeFiles("T:\\R", "TXT", 0));
  const Names complete = Paths(0, 6);
  for (int failing = 1;; ++failing) {
    CollectionTruncated = false;
    support::platform::FailNthAllocation(failing);
    const int taken = CollectTreeFiles("T:\\R", "TXT", 0);
    support::platform::FailNthAllocation(0);
    if (taken == 6 && !CollectionTruncated) break;  // no allocation left to fail
    SCOPED_TRACE(failing);
    EXPECT_LT(taken, 6);
    EXPECT_TRUE(CollectionTruncated);
    // What was taken is a part of the complete collection, in its order.
    auto next = complete.begin();
    for (const std::string& path : Paths(0, taken)) {
      next = std::find(next, complete.end(), path);
      ASSERT_NE(next, complete.end()) << path;
      ++next;
    }
    ASSERT_LT(failing, 100);
  }
}

}  // namespace
