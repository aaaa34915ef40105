// The orders of a scan: key lines, ties, long keys, and agreement with placing the smallest
// remaining key line again and again.
#include "support/listing/listing_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/testing/listing_fixture.h"

namespace {

using namespace support;
using testing_support::DirText;
using Strings = std::vector<std::string>;

class ListingOrder : public testing_support::ListingTest {
 protected:
  // Reset comes before the mode is set, because a reset listing is back at SortNone and would lose
  // it. It also drops the previous scan's entries, so one test can call this several times in a
  // loop. An empty list takes the files of every extension.
  Strings FilesIn(const std::string& folder, std::int32_t mode, const char* list = "") {
    listing.Reset();
    listing.sortMode = mode;
    DirText dir("T:\\" + folder);
    listing.ListFilesByExtensions(dir, list);
    return Names();
  }
};

// The mode is a plain number, so a case can also use values that name no particular order, such as
// 7.
struct OrderCase {
  const char* what;
  std::int32_t mode;
  std::vector<std::pair<std::string, std::string>> files;  // name, content
  Strings expected;
};
// GoogleTest finds this overload by the argument's type and shows the label for a failed case
// instead of the raw bytes of the struct.
void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.what; }

// The fixture is already a test class, so the parameter comes in through WithParamInterface rather
// than TestWithParam.
class Orders : public ListingOrder, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(Orders, PlaceFilesByTheirKeyLines) {
  std::filesystem::create_directories(temp.path() / "o");
  for (const auto& [name, content] : GetParam().files) {
    // The names are UTF-8; taken as such, Windows too stores the letter itself, not its bytes.
    const std::u8string utf8(name.begin(), name.end());
    // The stream is a temporary, so the file is closed and complete before the scan reads its
    // size. Binary mode keeps the length exact, which the size case depends on.
    std::ofstream(temp.path() / "o" / std::filesystem::path(utf8), std::ios::binary) << content;
  }
  EXPECT_EQ(FilesIn("o", GetParam().mode), GetParam().expected);
}

// In the size case the lengths are 9, 10 and 100. As bare text "10" and "100" would come before
// "9"; filled to "0000000009", "0000000010" and "0000000100" they sort as numbers. A name without
// an extension leads in extension order because blanks sort below letters. The umlaut is read back
// as the single byte E4, which lies above Z when bytes are compared unsigned.
INSTANTIATE_TEST_SUITE_P(
    Modes, Orders,
    ::testing::Values(
        OrderCase{"extension first",
                  1,
                  {{"kunde.txt", ""}, {"brief.doc", ""}, {"liesmich", ""}},
                  {"liesmich", "brief.doc", "kunde.txt"}},
        OrderCase{"case ignored", 1, {{"B.TXT", ""}, {"a.txt", ""}}, {"a.txt", "B.TXT"}},
        OrderCase{"size zero-filled",
                  3,
                  {{"n", "123456789"}, {"h", std::string(100, 'x')}, {"t", "0123456789"}},
                  {"n", "t", "h"}},
        OrderCase{"stem before extension",
                  0,
                  {{"zz1.a", ""}, {"zz.a", ""}, {"abc.a", ""}, {"ab.z", ""}},
                  {"ab.z", "abc.a", "zz.a", "zz1.a"}},
        OrderCase{"other modes like name",
                  7,
                  {{"zz1.a", ""}, {"zz.a", ""}, {"abc.a", ""}, {"ab.z", ""}},
                  {"ab.z", "abc.a", "zz.a", "zz1.a"}},
        OrderCase{"umlaut after Z",
                  0,
                  {{"\xC3\xA4pfel.txt", ""}, {"zebra.txt", ""}},
                  {"zebra.txt", "\xE4pfel.txt"}},
        OrderCase{"umlaut after Z by extension",
                  1,
                  {{"\xC3\xA4pfel.txt", ""}, {"zebra.txt", ""}},
                  {"zebra.txt", "\xE4pfel.txt"}},
        OrderCase{"found order", 4, {{"b", ""}, {"C", ""}, {"a", ""}}, {"a", "b", "C"}}));

TEST_F(ListingOrder, ByDateOldestFirstAndBefore1970First) {
  temp.Write("o/new.txt");
  temp.Write("o/old.txt");
  temp.Write("o/ancient.txt");
  SetTime("o/new.txt", 2000000000);
  SetTime("o/old.txt", 1000000000);
  // This is 1000 seconds before the start of 1970, so the key line begins with 1969 and sorts
  // below 2001 and 2033. Read as an unsigned count it would land last instead.
  SetTime("o/ancient.txt", -1000);
  EXPECT_EQ(FilesIn("o", SortByDate), (Strings{"ancient.txt", "old.txt", "new.txt"}));
}

TEST_F(ListingOrder, SubdirectoriesByNameOrByDate) {
  temp.MakeDir("o/b");
  temp.MakeDir("o/A");
  temp.MakeDir("o/c");
  // The times run exactly against the names, c then b then A, so neither order can pass for the
  // other.
  SetTime("o/b", 1000000000);
  SetTime("o/A", 1500000000);
  SetTime("o/c", 900000000);
  for (const std::int32_t mode : {0, 1, 3}) {
    listing.Reset();
    listing.sortMode = mode;
    DirText dir("T:\\o");
    listing.ListSubdirectories(dir);
    EXPECT_EQ(Names(), (Strings{"A", "b", "c"})) << mode;
  }
  listing.Reset();
  listing.sortMode = SortByDate;
  DirText dir("T:\\o");
  listing.ListSubdirectories(dir);
  EXPECT_EQ(Names(), (Strings{"c", "b", "A"}));
}

TEST_F(ListingOrder, EachExtensionOfAListIsOrderedOnItsOwn) {
  for (const char* name : {"b.doc", "a.doc", "d.txt", "c.txt"})
    temp.Write(std::string("o/") + name);
  // The list sets the order of the groups: both txt files come first, although one sort over all
  // four names would start with a.doc.
  EXPECT_EQ(FilesIn("o", SortByName, "txt,doc"), (Strings{"c.txt", "d.txt", "a.doc", "b.doc"}));
}

// Names that differ only in case, or only in blanks at the end of the stem, give equal key
// lines; each such file is still placed exactly once, in found order among its equals.
TEST_F(ListingOrder, EqualKeyLinesPlaceEveryEntryExactlyOnce) {
#ifdef _WIN32
  // Names that differ only in case are one and the same file there.
  const Strings names{"Mix.txt", "a.txt", "a .txt", "b.txt"};
#else
  const Strings names{"Mix.txt", "MIX.txt", "a.txt", "a .txt", "b.txt"};
#endif
  // Equal content gives equal sizes, so in the size mode too the paired names tie.
  for (const std::string& name : names) temp.Write("o/" + name, "x");
  listing.Reset();
  DirText dir("T:\\o");
  // Scanned right after a reset, this is the unsorted order that ties are measured against below.
  listing.ListFiles(dir);
  const Strings found = Names();
  for (const std::int32_t mode : {0, 1, 2, 3, 7, -3}) {
    const Strings placed = FilesIn("o", mode);
    ASSERT_EQ(placed.size(), names.size()) << mode;
    Strings sorted = placed;
    std::sort(sorted.begin(), sorted.end());
    // Equal names are neighbours once sorted. With the right count and no such pair, no entry was
    // placed twice at the cost of another.
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << mode;
    const auto position = [&](const std::string& n) {
      return std::find(placed.begin(), placed.end(), n) - placed.begin();
    };
    const auto foundPosition = [&](const std::string& n) {
      return std::find(found.begin(), found.end(), n) - found.begin();
    };
#ifndef _WIN32
    // Which of the two the file system reports first is not fixed, so the test only asks that both
    // orders agree.
    EXPECT_EQ(position("MIX.txt") < position("Mix.txt"),
              foundPosition("MIX.txt") < foundPosition("Mix.txt"))
        << mode;
#endif
    EXPECT_EQ(position("a.txt") < position("a .txt"),
              foundPosition("a.txt") < foundPosition("a .txt"))
        << mode;
  }
}

// Key lines beyond 299 characters are compared whole: two long extensions that differ only at
// their end still come out in their order.
TEST_F(ListingOrder, LongKeyLinesAreComparedWhole) {
  const std::string common(40, 'e');
  temp.Write("o/x." + common + "b");
  temp.Write("o/x." + common + "a");
  // The date leads the key line, so both files need the same time; otherwise it would decide
  // before the extensions are reached.
  SetTime("o/x." + common + "b", 1000000000);
  SetTime("o/x." + common + "a", 1000000000);
  std::string key;
  FormKeyLine(("x." + common + "a").c_str(), DateTimeStamp{}, 0, false, SortByDate, &key);
  // Makes sure the case really passes the 299 mark: 14 date digits, a blank, 255 for the stem, a
  // blank and 41 letters give 312, and only the last one differs.
  ASSERT_GT(key.size(), 299u);
  EXPECT_EQ(FilesIn("o", SortByDate), (Strings{"x." + common + "a", "x." + common + "b"}));
}

TEST(CompareEntryNames, OrdersByStemThenExtensionIgnoringCase) {
  ListingEntry a{};
  ListingEntry b{};
  std::strcpy(a.name, "zz.a");
  // The stem ZZ is the beginning of ZZ1, and the shorter one goes first.
  std::strcpy(b.name, "ZZ1.a");
  EXPECT_EQ(CompareEntryNames(&a, &b), -1);
  EXPECT_EQ(CompareEntryNames(&b, &a), 1);
  std::strcpy(b.name, "ZZ.A");
  EXPECT_EQ(CompareEntryNames(&a, &b), 0);
}

TEST(KeyLines, HaveTheirFixedColumns) {
  DateTimeStamp stamp{{2007, 3, 5}, {14, 7, 9, 0}};
  std::string key;
  FormKeyLine("Kunde.txt", stamp, 42, false, SortBySize, &key);
  // Ten digits of size, a blank, the stem filled to 255, a blank and the extension filled to 8
  // make 275 characters. The string is reused, so each call has to replace the earlier key line,
  // not add to it.
  EXPECT_EQ(key, "0000000042 KUNDE" + std::string(250, ' ') + " TXT     ");
  FormKeyLine("Kunde.txt", stamp, 42, false, SortByDate, &key);
  EXPECT_EQ(key.substr(0, 21), "20070305140709 KUNDE ");
  FormKeyLine("Daten", stamp, 0, true, SortByExtension, &key);
  // A directory has only the stem column, even in extension order.
  EXPECT_EQ(key, "DATEN" + std::string(250, ' '));
  FormKeyLine("Daten", stamp, 0, true, SortNone, &key);
  // With empty key lines all entries tie, and a stable sort then leaves them as found.
  EXPECT_EQ(key, "");
}

// The stable sort gives the order of repeatedly taking the smallest remaining key line (the
// first in found order among equals), on many random names, sizes and times.
TEST_F(ListingOrder, AgreesWithRepeatedSmallestSelection) {
  // The fixed seed gives the same names, sizes and times on each run, so a failure can be
  // repeated.
  std::mt19937 random(8);
  const std::string letters = "abAB1 _.x";
  for (int i = 0; i < 150; ++i) {
    std::string name;
    const int length = 1 + static_cast<int>(random() % 6);
    for (int c = 0; c < length; ++c) name += letters[random() % letters.size()];
    // Windows drops blanks and dots at the end of a name, so such names get a letter at both ends.
    if (name.front() == ' ' || name.back() == ' ' || name.back() == '.') name = "n" + name + "n";
    temp.Write("o/" + name, std::string(random() % 5, 'x'));
    // Five sizes and three days over 150 files force many ties. Names may repeat and overwrite
    // each other, so later loops go by the number found, not by 150.
    SetTime("o/" + name, 1000000000 + static_cast<long>(random() % 3) * 86400);
  }
  DirText dir("T:\\o");
  listing.ListFiles(dir);
  std::vector<ListingEntry> found;
  // Entries are copied because FilesIn resets and refills the listing that Entry refers into.
  for (int i = 0; i < listing.EntryCount(); ++i) found.push_back(Entry(i));
  for (const std::int32_t mode : {0, 1, 2, 3, 9}) {
    std::vector<std::string> keys;
    for (const ListingEntry& entry : found) {
      keys.emplace_back();
      FormKeyLine(entry, mode, &keys.back());
    }
    std::vector<bool> taken(found.size());
    Strings expected;
    for (std::size_t round = 0; round < found.size(); ++round) {
      std::size_t best = found.size();
      for (std::size_t k = 0; k < found.size(); ++k) {
        // The strict comparison keeps the earlier of two equal key lines, which is what a stable
        // sort does. A best equal to the size means none is chosen yet.
        if (!taken[k] && (best == found.size() || keys[k] < keys[best])) best = k;
      }
      taken[best] = true;
      expected.emplace_back(found[best].name);
    }
    EXPECT_EQ(FilesIn("o", mode), expected) << mode;
  }
}

}  // namespace
