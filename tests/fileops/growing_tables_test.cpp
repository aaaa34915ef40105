// The growing process-wide tables, filled from real folders on drive T: (a temporary folder).
#include "support/fileops/growing_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/containers/record_array.h"
#include "support/fileops/sorted_tables.h"
#include "support/platform/platform.h"
#include "support/platform/test_hooks.h"
#include "tests/testing/drive_fixture.h"
#include "tests/testing/links.h"
#include "tests/testing/wine.h"

namespace {

namespace fs = std::filesystem;
using namespace support;
using Lines = std::vector<std::string>;

class GrowingTablesTest : public testing_support::MappedDriveTest {
 protected:
  void SetUp() override {
    MappedDriveTest::SetUp();
    CollectedCount = -7;
    CollectionTruncated = false;
  }

  static const TreeRecord& Record(int i) {
    return *reinterpret_cast<const TreeRecord*>(
        RecordAt(GatheredTable.data, i, sizeof(TreeRecord)));
  }
  // "directory|name|depth|d" per record: the facts a host reads, in the table's order.
  static Lines Records() {
    Lines lines;
    for (int i = 0; i < GatheredTable.count; ++i) {
      const TreeRecord& r = Record(i);
      lines.push_back(std::string(r.directory) + "|" + r.name + "|" + std::to_string(r.depth) +
                      (r.isDirectory ? "|d" : ""));
    }
    return lines;
  }
  static Lines Texts(const GatheredBlock& table) {
    Lines lines;
    for (int i = 0; i < table.count; ++i) {
      lines.push_back(reinterpret_cast<const char*>(RecordAt(table.data, i, table.width)));
    }
    return lines;
  }
  void WriteFiles(const std::string& folder, const Lines& names) {
    for (const std::string& name : names) {
      // The names are UTF-8; taken as such, Windows too stores the letter itself, not its bytes.
      const std::string relative = folder + "/" + name;
      const fs::path file = temp.path() / fs::path(std::u8string(relative.begin(), relative.end()));
      fs::create_directories(file.parent_path());
      std::ofstream(file, std::ios::binary) << name;
    }
  }
};

TEST_F(GrowingTablesTest, TreeRecordsArePreOrderInSearchOrder) {
  WriteFiles("d", {"x.txt"});
  WriteFiles("d/b", {"y.txt"});
  std::int32_t depth = 5;
  EXPECT_EQ(3, GatherTree("T:\\d", "", 0, depth));
  EXPECT_EQ(0, depth);
  EXPECT_EQ(3, CollectedCount);
  EXPECT_EQ((Lines{"T:\\d|x.txt|0", "T:\\d|b|0|d", "T:\\d\\b|y.txt|1"}), Records());
  for (int i = 0; i < 3; ++i) EXPECT_STREQ("T:\\d", Record(i).root);
  EXPECT_EQ(5u, Record(0).size);
  EXPECT_EQ(0u, Record(1).size);
  EXPECT_EQ(10, CollectedBytes);
  EXPECT_EQ(10.0, CollectedBytesReal);

  EXPECT_EQ(2, GatherTreeFiles("T:\\d", "", 0, depth));
  EXPECT_EQ((Lines{"T:\\d|x.txt|0", "T:\\d\\b|y.txt|1"}), Records());
}

// A folder's own files come first, then its subfolders, whatever the search's order.
TEST_F(GrowingTablesTest, FilesOfAFolderPrecedeItsSubfolders) {
  WriteFiles("d", {"z.txt"});
  WriteFiles("d/a", {"a.txt"});
  std::int32_t depth = 0;
  EXPECT_EQ(3, GatherTree("T:\\d", "TXT", 0, depth));
  EXPECT_EQ((Lines{"T:\\d|z.txt|0", "T:\\d|a|0|d", "T:\\d\\a|a.txt|1"}), Records());
}

TEST_F(GrowingTablesTest, StartWithoutFilesCountsDepthFromTheStart) {
  WriteFiles("d/b", {"y.txt"});
  WriteFiles("d/b/c", {"z.txt"});
  std::int32_t depth = 0;
  EXPECT_EQ(2, GatherTreeFiles("T:\\d", "TXT", 0, depth));
  EXPECT_EQ((Lines{"T:\\d\\b|y.txt|1", "T:\\d\\b\\c|z.txt|2"}), Records());
  EXPECT_EQ(0, depth);
  EXPECT_STREQ("T:\\d", Record(1).root);
}

TEST_F(GrowingTablesTest, ContinuingRunKeepsRootTotalsAndCallersDepth) {
  WriteFiles("one", {"a.txt"});
  WriteFiles("two/sub", {"b.txt"});
  std::int32_t depth = 0;
  ASSERT_EQ(1, GatherTreeFiles("T:\\one", "", 0, depth));
  depth = 3;
  EXPECT_EQ(1, GatherTreeFiles("T:\\two", "", 1, depth));
  EXPECT_EQ(3, depth);
  EXPECT_EQ((Lines{"T:\\one|a.txt|0", "T:\\two\\sub|b.txt|4"}), Records());
  EXPECT_STREQ("T:\\one", Record(1).root);
  EXPECT_EQ(10, CollectedBytes);
  EXPECT_EQ(1, CollectedCount);
}

TEST_F(GrowingTablesTest, FileNamesAndPathsContinueAndRestart) {
  WriteFiles("one", {"a.txt", "b.doc"});
  WriteFiles("two", {"c.txt"});
  EXPECT_EQ(1, GatherFileNames("T:\\one", "TXT", 0));
  EXPECT_EQ(1, GatherFileNames("T:\\two", "TXT", 1));
  EXPECT_EQ(1, CollectedCount);
  EXPECT_EQ((Lines{"a.txt", "c.txt"}), Texts(GatheredTable));
  EXPECT_EQ(10, CollectedBytes);
  EXPECT_EQ(2, GatherFileNames("T:\\one", "", 0));
  EXPECT_EQ((Lines{"a.txt", "b.doc"}), Texts(GatheredTable));
  EXPECT_EQ(2, GatherFilePaths("T:\\one\\", "", 0));
  EXPECT_EQ((Lines{"T:\\one\\a.txt", "T:\\one\\b.doc"}), Texts(GatheredTable));
}

TEST_F(GrowingTablesTest, StartIndexMustMatchTheTable) {
  WriteFiles("one", {"a.txt", "b.txt"});
  std::int32_t depth = 0;
  ASSERT_EQ(2, GatherFileNames("T:\\one", "", 0));
  const Lines held = Texts(GatheredTable);
  for (const std::int32_t start : {-1, 1, 3, 100}) {
    CollectedCount = -7;
    EXPECT_EQ(0, GatherFileNames("T:\\one", "", start)) << start;
    EXPECT_EQ(0, CollectedCount);
    EXPECT_EQ(held, Texts(GatheredTable));
  }
  // The right count but another width: a tree run cannot continue a table of names.
  EXPECT_EQ(0, GatherTreeFiles("T:\\one", "", 2, depth));
  EXPECT_EQ(held, Texts(GatheredTable));
  EXPECT_EQ(0, GatherFileNames("T:\\one", "..\\", 0));
  EXPECT_EQ(0, GatherFileNames(("T:\\" + std::string(260, 'l')).c_str(), "", 0));
  EXPECT_EQ(held, Texts(GatheredTable));
  EXPECT_FALSE(CollectionTruncated);
}

TEST_F(GrowingTablesTest, SubdirectoriesMakeANewTableOnlyWhenFound) {
  for (const char* name : {"b", "A", "c"}) temp.MakeDir(std::string("S/") + name);
  WriteFiles("S", {"f.txt"});
  temp.MakeDir("empty");
  // Under Wine the link is not made (CreateSymbolicLinkA only reports success); the rest holds.
  testing_support::MakeDirectoryLink(Posix("S/b"), Posix("S/link"));
  CollectedCount = 42;
  EXPECT_EQ(3, GatherSubdirectories("T:\\S"));
  EXPECT_EQ((Lines{"A", "b", "c"}), Texts(GatheredSubdirectories));
  EXPECT_EQ(0, GatherSubdirectories("T:\\empty"));
  EXPECT_EQ(0, GatherSubdirectories("T:\\missing"));
  EXPECT_EQ((Lines{"A", "b", "c"}), Texts(GatheredSubdirectories));
  EXPECT_EQ(42, CollectedCount);
}

TEST_F(GrowingTablesTest, LinksAreNeverEntered) {
  SKIP_UNDER_WINE("CreateSymbolicLinkA makes no link, so a tree cannot hold one");
  WriteFiles("outside", {"o.txt"});
  WriteFiles("R", {"r.txt"});
  testing_support::MakeDirectoryLink(Posix("R"), Posix("R/loop"));
  testing_support::MakeDirectoryLink(Posix("outside"), Posix("R/away"));
  testing_support::MakeFileLink(Posix("outside/o.txt"), Posix("R/file-link"));
  std::int32_t depth = 0;
  EXPECT_EQ(2, GatherTree("T:\\R", "", 0, depth));
  EXPECT_EQ((Lines{"T:\\R|file-link|0", "T:\\R|r.txt|0"}), Records());
}

TEST_F(GrowingTablesTest, EntriesThatDoNotFitAreLeftOutAndReported) {
  const std::string name = std::string(62, 'n') + ".txt";
  const std::string folder = "T:\\" + std::string(190, 'f');  // 193 + 1 + 66: 260 characters
#ifdef _WIN32
  const Lines names{name, "ok.txt"};  // no Windows name holds a backslash
#else
  const Lines names{name, "ok.txt", "x\\y.txt"};
#endif
  WriteFiles(std::string(190, 'f'), names);
  EXPECT_EQ(1, GatherFilePaths(folder.c_str(), "", 0));
  EXPECT_EQ((Lines{folder + "\\ok.txt"}), Texts(GatheredTable));
  EXPECT_TRUE(CollectionTruncated);
  CollectionTruncated = false;
  EXPECT_EQ(2, GatherFileNames(folder.c_str(), "", 0));  // a name of 66 fits; x\y never does
  EXPECT_EQ((Lines{name, "ok.txt"}), Texts(GatheredTable));
  EXPECT_EQ(names.size() == 3, CollectionTruncated);
}

// The block grows by doubling and is zero-filled beyond the count.
TEST_F(GrowingTablesTest, CapacityGrowsGeometricallyBehindTheCount) {
  Lines names;
  for (int i = 0; i < 100; ++i) names.push_back("f" + std::to_string(1000 + i) + ".txt");
  WriteFiles("many", names);
  EXPECT_EQ(100, GatherFileNames("T:\\many", "", 0));
  EXPECT_EQ(100, GatheredTable.count);
  EXPECT_EQ(128, GatheredTable.capacity);
  EXPECT_EQ(names, Texts(GatheredTable));
  const std::uint8_t* spare = RecordAt(GatheredTable.data, 100, GatheredTable.width);
  EXPECT_TRUE(
      std::all_of(spare, spare + 28 * GatheredTable.width, [](std::uint8_t b) { return b == 0; }));
}

// A failed append ends the call; the table keeps everything it held and the count says so.
TEST_F(GrowingTablesTest, FailedAppendKeepsEveryEntry) {
  Lines first, second;
  for (int i = 0; i < 16; ++i) first.push_back("a" + std::to_string(10 + i) + ".txt");
  for (int i = 0; i < 5; ++i) second.push_back("b" + std::to_string(10 + i) + ".txt");
  WriteFiles("one", first);
  WriteFiles("two", second);
  ASSERT_EQ(16, GatherFileNames("T:\\one", "", 0));
  ASSERT_EQ(16, GatheredTable.capacity);
  // Reading "two" takes one block for its entries; the second block asked for is the growth.
  support::platform::FailNthAllocation(2);
  EXPECT_EQ(0, GatherFileNames("T:\\two", "", 16));
  support::platform::FailNthAllocation(0);
  EXPECT_EQ(16, GatheredTable.capacity);
  EXPECT_EQ(0, CollectedCount);
  EXPECT_EQ(first, Texts(GatheredTable));
  EXPECT_TRUE(CollectionTruncated);
  // The run can go on from where it stands.
  EXPECT_EQ(5, GatherFileNames("T:\\two", "", 16));
  EXPECT_EQ(21, GatheredTable.count);
}

// Every allocation of a tree run fails once in turn: what the table holds is always a part of
// the complete run, in its order, counted truthfully.
TEST_F(GrowingTablesTest, MemoryFailureAtEveryAllocation) {
  for (int i = 0; i < 20; ++i)
    WriteFiles("R/s" + std::to_string(i % 3), {"f" + std::to_string(i) + ".txt"});
  WriteFiles("R", {"top.txt"});
  std::int32_t depth = 0;
  ASSERT_EQ(24, GatherTree("T:\\R", "", 0, depth));
  const Lines complete = Records();
  for (int failing = 1;; ++failing) {
    ASSERT_LT(failing, 200);
    CollectionTruncated = false;
    support::platform::FailNthAllocation(failing);
    const int appended = GatherTree("T:\\R", "", 0, depth);
    support::platform::FailNthAllocation(0);
    if (appended == 24 && !CollectionTruncated) break;
    SCOPED_TRACE(failing);
    EXPECT_TRUE(CollectionTruncated);
    EXPECT_EQ(appended, GatheredTable.count);
    EXPECT_EQ(appended, CollectedCount);
    EXPECT_EQ(0, depth);
    auto next = complete.begin();
    for (const std::string& line : Records()) {
      next = std::find(next, complete.end(), line);
      ASSERT_NE(next, complete.end()) << line;
      ++next;
    }
  }
}

// Sizes of 2 GiB and more: the 32-bit sum wraps, the double holds it; a file of 4 GiB and more
// reads as the largest 32-bit size.
TEST_F(GrowingTablesTest, LargeSizes) {
  temp.MakeDir("big");
  fs::resize_file(temp.Write("big/a.bin"), 0x60000000ull);  // 1.5 GiB, sparse
  fs::resize_file(temp.Write("big/b.bin"), 0x60000000ull);
  fs::resize_file(temp.Write("big/c.bin"), 5ull << 30);
  std::int32_t depth = 0;
  EXPECT_EQ(3, GatherTreeFiles("T:\\big", "", 0, depth));
  EXPECT_EQ(0x60000000u, Record(0).size);
  EXPECT_EQ(0xFFFFFFFFu, Record(2).size);
  EXPECT_EQ(3.0 * 0x20000000 * 2 + 0xFFFFFFFFu, CollectedBytesReal);
  EXPECT_EQ(static_cast<std::int32_t>(0xC0000000u + 0xFFFFFFFFu), CollectedBytes);
}

}  // namespace
