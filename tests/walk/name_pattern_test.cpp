// A folder read once and split in memory by patterns must give what one platform search per
// pattern gives: the same names in the same order. Each case compares the two on a real folder.
#include "support/walk/name_pattern.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/platform/platform.h"
#include "tests/testing/drive_fixture.h"
#include "tests/testing/wine.h"

namespace {

using support::platform::FindRecord;
using support::walk::MatchesNamePattern;
using support::walk::NamePattern;

// Builds one folder of awkward names on the mapped drive T: and lists it in two ways. Search hands
// the pattern to the platform, while Filter lists everything with `*` and keeps the names the
// compiled pattern accepts. Both keep the order in which the platform reports names, so comparing
// the two vectors checks selection and order together.
class NamePatternTest : public testing_support::MappedDriveTest {
 protected:
  void SetUp() override {
    MappedDriveTest::SetUp();
    for (const char* name : {"a.txt", "B.TXT", "c.txt.bak", "noext", "a.tx", "ab.t", ".hidden",
                             "a b.txt", "\xC3\xA4x.txt", "\xC3\x84y.TXT", "x.tx1", "dot.", "..x",
                             "upper.\xC3\xA4\xC3\xB6\xC3\xBC", "v.1", "v.12"}) {
      temp.Write(std::string("F/") + name);
    }
    // A folder among the files, so both ways must also agree on directory entries.
    temp.MakeDir("F/sub.dir");
  }

  static std::vector<std::string> Search(const std::string& pattern) {
    std::vector<std::string> names;
    FindRecord record;
    const auto search = support::platform::FindFirst(pattern.c_str(), &record);
    // No match gives an empty list, which still compares equal when Filter keeps nothing.
    if (search == support::platform::InvalidFindHandle) return names;
    // FindFirst has already filled the record, so it is stored before FindNext overwrites it.
    do names.push_back(record.name);
    while (support::platform::FindNext(search, &record) == 0);
    support::platform::FindClose(search);
    return names;
  }

  static std::vector<std::string> Filter(const std::string& pattern) {
    NamePattern compiled;
    // EXPECT, since ASSERT needs a function returning void.
    EXPECT_TRUE(compiled.Set(pattern.c_str()));
    std::vector<std::string> names;
    for (const std::string& name : Search("T:\\F\\*")) {
      if (compiled.Matches(name.c_str())) names.push_back(name);
    }
    return names;
  }
};

TEST_F(NamePatternTest, SplitsAFolderAsThePlatformSearchDoes) {
  // The expected names are not written out: whether `*.*` takes in `noext`, say, is the platform's
  // decision.
  for (const char* pattern :
       {"*",    "*.*",   "*.txt", "*.TXT", "*.t?t",          "*.tx?",          "*.?",
        "*.??", "*.t*",  "*.T*T", "a*",    "*.\xE4\xF6\xFC", "*.\xC4\xD6\xDC", "*.bak",
        "*x",   "?.txt", "v.*",   ".*",    "*.1*",           "*.*t",           "**"}) {
    SCOPED_TRACE(testing_support::Printable(pattern));
    EXPECT_EQ(Search(std::string("T:\\F\\") + pattern), Filter(pattern));
  }
}

TEST_F(NamePatternTest, SplitsAFolderAsThePlatformSearchDoesWithDotsAfterAStar) {
  // Skipping ends the whole test, so these patterns are kept apart from those that also run under
  // Wine.
  SKIP_UNDER_WINE("a pattern's final dots are dropped and `*.*.*` is read as `*`");
  for (const char* pattern : {"*.", "*..", "*.x.", "*.*.*"}) {
    SCOPED_TRACE(pattern);
    EXPECT_EQ(Search(std::string("T:\\F\\") + pattern), Filter(pattern));
  }
}

TEST_F(NamePatternTest, SplitsAFolderAsThePlatformSearchDoesForAStarBeforeAQuestionMark) {
  SKIP_UNDER_WINE("`*?` matches no name at all");
  EXPECT_EQ(Search("T:\\F\\*?"), Filter("*?"));
}

TEST(NamePattern, RefusesEmptyAndOverlongPatterns) {
  NamePattern pattern;
  EXPECT_FALSE(pattern.Set(""));
  EXPECT_FALSE(pattern.Matches("a"));
  // 400 stars would match "a" if cut short, so the next check shows that a refused pattern matches
  // nothing.
  EXPECT_FALSE(pattern.Set(std::string(400, '*').c_str()));
  EXPECT_FALSE(pattern.Matches("a"));
  EXPECT_FALSE(MatchesNamePattern("*", std::string(400, 'a').c_str()));
  EXPECT_TRUE(MatchesNamePattern("*", "a"));
}

}  // namespace
