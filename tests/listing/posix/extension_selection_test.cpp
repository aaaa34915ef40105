// One selection rule for every operation that picks files by extension: what a listing with a
// list shows is what a count counts, a purge removes and a copy copies, and a list (or a mask)
// holding a character the platform's search refuses is refused by all of them alike. Linux only:
// the names hold characters Windows keeps out of names.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/fileops/growing_tables.h"
#include "support/fileops/sorted_tables.h"
#include "support/fileops/tree_copy.h"
#include "tests/testing/listing_fixture.h"

namespace {

using NameList = std::vector<std::string>;
namespace fs = std::filesystem;

// D: names a search by extension treats differently, in one folder without subfolders.
const char* const kFiles[] = {"u.a<b",     "v.x|y", "w.txt", "W2.TXT",
                              "x.txt.bak", "y.tat", "z.doc", "noext"};

class ExtensionSelection : public testing_support::ListingTest {
 protected:
  void SetUp() override {
    ListingTest::SetUp();
    Build("D");
  }
  void Build(const std::string& folder) {
    fs::remove_all(Posix(folder));
    for (const char* name : kFiles) temp.Write(folder + "/" + name, name);
  }
  NameList Files(const std::string& folder) const {
    NameList found;
    if (!fs::exists(Posix(folder))) return found;
    for (const auto& entry : fs::directory_iterator(Posix(folder))) {
      if (entry.is_regular_file()) found.push_back(entry.path().filename().string());
    }
    std::sort(found.begin(), found.end());
    return found;
  }
  NameList Listed(const char* list) {
    char directory[] = "T:\\D";
    listing.Reset();
    listing.ListFilesByExtensions(directory, list);
    NameList names = ListingTest::Names();
    std::sort(names.begin(), names.end());
    return names;
  }
  // The names a purge with the list removes from a fresh D.
  NameList Purged(const char* list) {
    Build("D");
    char root[] = "T:\\D";
    listing.PurgeTree(root, list);
    const NameList left = Files("D");
    NameList gone;
    for (const char* name : kFiles) {
      if (!std::binary_search(left.begin(), left.end(), std::string(name))) gone.push_back(name);
    }
    std::sort(gone.begin(), gone.end());
    Build("D");
    return gone;
  }
  NameList Copied(const char* list, int* result) {
    fs::remove_all(Posix("out"));
    char source[] = "T:\\D";
    char target[] = "T:\\out";
    *result = listing.CopyTreeFiles(source, target, list);
    return Files("out");
  }
};

// The lists here read the same as comma lists and as packed three-character groups.
TEST_F(ExtensionSelection, ListingCountPurgeAndCopyTakeTheSameNames) {
  for (const char* list : {"txt", "t?t", "doc", "bak", "a<b", "x|y"}) {
    const NameList listed = Listed(list);
    EXPECT_EQ(static_cast<std::int32_t>(listed.size()), support::CountFiles("T:\\D", list)) << list;
    EXPECT_EQ(static_cast<std::int32_t>(listed.size()), support::CollectFiles("T:\\D", list, 0))
        << list;
    EXPECT_EQ(listed, Purged(list)) << list;
    int result = 0;
    EXPECT_EQ(listed, Copied(list, &result)) << list;
    char tree[] = "T:\\D";
    EXPECT_EQ(static_cast<int>(listed.size()), listing.ListTreeFiles(tree, list)) << list;
  }
}

// The search refuses "D\*.a<b" and "D\*.x|y": every operation refuses such a list or mask, and
// nothing is touched.
TEST_F(ExtensionSelection, ACharacterTheSearchRefusesIsRefusedEverywhere) {
  for (const char* list : {"a<b", "x|y", "txt,a<b", "a:b"}) {
    EXPECT_EQ(0, static_cast<int>(Listed(list).size())) << list;
    char directory[] = "T:\\D";
    EXPECT_EQ(0, listing.MeasureFiles(directory, list)) << list;
    EXPECT_EQ(0, listing.ListTreeFiles(directory, list)) << list;
    EXPECT_EQ(0, listing.PurgeTree(directory, list)) << list;
    EXPECT_EQ(Files("D").size(), std::size(kFiles)) << list << ": a purge removed files";
    int result = 0;
    EXPECT_EQ(NameList{}, Copied(list, &result)) << list;
    EXPECT_EQ(1, result) << list << ": a refused copy reported success";
  }
  for (const char* packed : {"a<b", "x|y", "txta<b", "a:b"}) {
    EXPECT_EQ(0, support::CountFiles("T:\\D", packed)) << packed;
    EXPECT_EQ(0, support::CollectFiles("T:\\D", packed, 0)) << packed;
  }
  for (const char* mask : {"*.a<b", "u.a<b", "*.x|y", "*<"}) {
    const std::string specification = std::string("T:\\D\\") + mask;
    EXPECT_EQ(1, support::CopyTree(specification.c_str(), "T:\\out")) << mask;
    EXPECT_FALSE(Exists("out")) << mask;
    EXPECT_EQ(1, support::RemoveTreeFiles(specification.c_str(), false, false)) << mask;
    EXPECT_EQ(Files("D").size(), std::size(kFiles)) << mask << ": a removal took files";
  }
}

}  // namespace
