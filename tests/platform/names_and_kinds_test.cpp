// FindFirstNamesAndKinds: the same entries in the same order as FindFirst, with the directory and
// link bits right, for walks that need nothing more.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/platform/platform.h"
#include "tests/testing/drive_fixture.h"
#include "tests/testing/wine.h"

namespace {

using namespace support::platform;
namespace fs = std::filesystem;

class NamesAndKinds : public testing_support::MappedDriveTest {};

struct Entry {
  std::string name;
  std::uint32_t kind;  // the directory and reparse-point bits
};

// The opening function is a parameter, so both kinds of search run through the same loop and
// differ in nothing else. A search that cannot be opened gives an empty list.
std::vector<Entry> Search(FindHandle (*first)(const char*, FindRecord*), const char* pattern) {
  std::vector<Entry> entries;
  FindRecord record;
  const FindHandle search = first(pattern, &record);
  if (search == InvalidFindHandle) return entries;
  // The opening call has already filled the record with the first entry, so it is stored before
  // FindNext is asked for another; 0 means one was found.
  do {
    entries.push_back({record.name, record.attrib & (AttrDirectory | AttrReparsePoint)});
  } while (FindNext(search, &record) == 0);
  FindClose(search);
  return entries;
}

void ExpectSameEntries(const char* pattern) {
  const std::vector<Entry> full = Search(FindFirst, pattern);
  const std::vector<Entry> light = Search(FindFirstNamesAndKinds, pattern);
  // Must stop the function on a mismatch, because the loop below indexes both lists by the length
  // of the first.
  ASSERT_EQ(full.size(), light.size()) << pattern;
  for (std::size_t i = 0; i < full.size(); ++i) {
    EXPECT_EQ(full[i].name, light[i].name) << pattern << " " << i;
    EXPECT_EQ(full[i].kind, light[i].kind) << pattern << " " << full[i].name;
  }
}

TEST_F(NamesAndKinds, AgreeWithTheFullSearch) {
  temp.Write("d/b.txt", "x");
  temp.Write("d/A.txt", "x");
  temp.Write("d/empty.dat");
  temp.MakeDir("d/sub");
  temp.MakeDir("d/Sub2");
  ASSERT_TRUE(SetFileAttributes("T:\\d\\b.txt", AttrReadOnly | AttrHidden));
  ASSERT_TRUE(SetFileAttributes("T:\\d\\sub", AttrHidden));
  // Covers a full listing, the `*.*` form, an extension, a path in other case than on disk, and a
  // pattern that matches nothing.
  for (const char* pattern :
       {"T:\\d\\*", "T:\\d\\*.*", "T:\\d\\*.txt", "T:\\D\\SUB*", "T:\\d\\x*"}) {
    ExpectSameEntries(pattern);
  }
  // Two equally incomplete lists would also agree, so the count is fixed here: three files, two
  // folders and the two dot entries.
  const std::vector<Entry> light = Search(FindFirstNamesAndKinds, "T:\\d\\*");
  ASSERT_EQ(light.size(), 7u) << "with . and ..";
  EXPECT_EQ(Search(FindFirstNamesAndKinds, "T:\\absent\\*").size(), 0u);
}

// A link is a link whatever it leads to; one that leads to a folder is a directory as well.
TEST_F(NamesAndKinds, LinksShowWhatTheyLeadTo) {
  SKIP_UNDER_WINE("CreateSymbolicLinkA makes no link, so a folder cannot hold one");
  temp.Write("d/file.txt", "x");
  temp.MakeDir("d/folder");
  fs::create_symlink(Posix("d/file.txt"), Posix("d/to-file"));
  fs::create_directory_symlink(Posix("d/folder"), Posix("d/to-folder"));
  fs::create_symlink(Posix("d/nothing"), Posix("d/dangling"));
  ExpectSameEntries("T:\\d\\*");
  // States the expected bits outright, since the comparison above would pass if both searches were
  // wrong alike. The dangling link has no target that could add the directory bit.
  for (const Entry& entry : Search(FindFirstNamesAndKinds, "T:\\d\\*")) {
    if (entry.name == "to-folder") {
      EXPECT_EQ(entry.kind, AttrDirectory | AttrReparsePoint);
    } else if (entry.name == "to-file" || entry.name == "dangling") {
      EXPECT_EQ(entry.kind, AttrReparsePoint);
    }
  }
}

}  // namespace
