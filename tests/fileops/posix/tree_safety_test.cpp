// The tree operations (copies, purges, removals, listings, tables) faced with what a Linux folder
// may hold and a Windows one may not, and with texts that name no tree or cannot be looked at:
// file names holding '\' or ':', names that differ only in case, "" / "." / "..", folders that
// cannot be listed, texts at the platform's path limit. Nothing outside the trees given may be
// read, written or removed, and no result may say "done" while it is not.
//
// Linux only: Windows names hold no '\' or ':', no two names of a folder differ only in case,
// and the unreadable folders are made by switching a child process to the user "nobody".
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/fileops/directories.h"
#include "support/fileops/sorted_tables.h"
#include "support/fileops/tree_copy.h"
#include "support/listing/directory_listing.h"
#include "support/platform/platform.h"
#include "tests/testing/drive_fixture.h"
#include "tests/testing/listing_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace support;
using testing_support::DirText;
using Names = std::vector<std::string>;

class TreeSafetyTest : public testing_support::MappedDriveTest {
 protected:
  // Every entry below the folder, files as "name=content", sorted; empty when it is missing.
  Names Tree(const std::string& relative) const {
    Names found;
    if (!fs::exists(Posix(relative))) return found;
    for (const auto& entry : fs::recursive_directory_iterator(Posix(relative))) {
      std::string name = fs::relative(entry.path(), Posix(relative)).string();
      if (fs::is_regular_file(entry.path())) name += "=" + temp.Read(relative + "/" + name);
      found.push_back(name);
    }
    std::sort(found.begin(), found.end());
    return found;
  }
};

// ---- Names that would lead out of the folder they lie in -----------------------------------

// On Linux "..\x.txt" is one name; joined into a Windows path it names x.txt beside the folder.
const char* const kUnusableNames[] = {"..\\x.txt", "a\\..\\..\\x.txt", "C:x.txt", "x:y"};

class UnusableNames : public TreeSafetyTest {
 protected:
  // src/S holds ok.txt, sub/ok2.txt, the four names and a folder "sub\..\..\y" (which the
  // walks never enter); src/x.txt and dst/x.txt lie outside.
  void SetUp() override {
    TreeSafetyTest::SetUp();
    temp.Write("src/S/ok.txt", "ok");
    temp.Write("src/S/sub/ok2.txt", "ok2");
    temp.MakeDir("src/S/sub\\..\\..\\y");
    for (const char* name : kUnusableNames) temp.Write(std::string("src/S/") + name, "inside");
    temp.Write("src/x.txt", "outside source");
    temp.Write("dst/x.txt", "outside target");
    temp.MakeDir("dst/T");
  }
  void ExpectOutsideUntouched(const std::string& what) const {
    EXPECT_EQ(temp.Read("src/x.txt"), "outside source") << what;
    EXPECT_EQ(temp.Read("dst/x.txt"), "outside target") << what;
    for (const std::string& entry : Tree("dst/T")) {
      EXPECT_EQ(entry.find("outside"), std::string::npos) << what << ": read outside: " << entry;
    }
    EXPECT_EQ(Entries(""), (Names{"dst", "src"})) << what;
    EXPECT_EQ(Entries("dst"), (Names{"T", "x.txt"})) << what;
    EXPECT_EQ(Entries("src"), (Names{"S", "x.txt"})) << what;
  }
  Names Entries(const std::string& relative) const {
    Names names;
    for (const auto& entry : fs::directory_iterator(Posix(relative))) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  Names UnusableLeft() const {
    Names left;
    for (const char* name : kUnusableNames) {
      if (Exists(std::string("src/S/") + name)) left.push_back(name);
    }
    return left;
  }
  const Names all_{std::begin(kUnusableNames), std::end(kUnusableNames)};
};

TEST_F(UnusableNames, CopiesLeaveThemOutAndSaySo) {
  const Names copied{"ok.txt=ok", "sub", "sub/ok2.txt=ok2"};
  EXPECT_EQ(CopyTree("T:\\src\\S\\*.*", "T:\\dst\\T"), 1);
  EXPECT_EQ(TreeWalkSkippedNames(), 4);
  EXPECT_EQ(Tree("dst/T"), copied);
  ExpectOutsideUntouched("CopyTree");
  fs::remove_all(Posix("dst/T"));

  DirectoryListing listing;
  DirText source("T:\\src\\S");
  DirText target("T:\\dst\\T");
  EXPECT_EQ(listing.CopyTreeFiles(source, target), 1);
  EXPECT_EQ(TreeWalkSkippedNames(), 4);
  EXPECT_EQ(Tree("dst/T"), copied);
  ExpectOutsideUntouched("CopyTreeFiles");
  EXPECT_EQ(UnusableLeft(), all_);
}

TEST_F(UnusableNames, RemovalsLeaveThemAndSaySo) {
  EXPECT_EQ(RemoveTreeFiles("T:\\src\\S", true, true), 1);
  EXPECT_EQ(TreeWalkSkippedNames(), 4);
  EXPECT_EQ(UnusableLeft(), all_);
  EXPECT_FALSE(Exists("src/S/ok.txt"));
  ExpectOutsideUntouched("RemoveTreeFiles");

  temp.Write("src/S/ok.txt", "ok");
  DirectoryListing listing;
  DirText root("T:\\src\\S");
  EXPECT_EQ(listing.PurgeTree(root, "", true), 1) << "ok.txt alone was selected";
  EXPECT_EQ(TreeWalkSkippedNames(), 4);
  EXPECT_EQ(UnusableLeft(), all_);
  EXPECT_FALSE(Exists("src/S/ok.txt"));
  ExpectOutsideUntouched("PurgeTree");

  temp.Write("src/S/ok.txt", "ok");
  EXPECT_EQ(RemoveFilesInOrder("T:\\src\\S"), 0);
  EXPECT_EQ(UnusableLeft(), all_);
  EXPECT_FALSE(Exists("src/S/ok.txt"));
  ExpectOutsideUntouched("RemoveFilesInOrder");
}

// What a listing or table shows, a host joins into paths: such names are never shown.
TEST_F(UnusableNames, ListingsAndTablesNeverShowThem) {
  struct Case {
    const char* what;
    std::function<Names(DirectoryListing&)> list;
    Names shown;
    int skipped;
  };
  const auto entries = [](DirectoryListing& listing) {
    Names names;
    for (int i = 0; i < listing.EntryCount(); ++i) names.emplace_back(listing.EntryName(i));
    return names;
  };
  const Case cases[] = {
      {"ListTreeFiles",
       [&](DirectoryListing& l) {
         DirText root("T:\\src\\S");
         l.ListTreeFiles(root);
         return entries(l);
       },
       {"ok.txt", "ok2.txt"},
       4},
      {"ListFilesByExtensions",
       [&](DirectoryListing& l) {
         DirText root("T:\\src\\S");
         l.ListFilesByExtensions(root, "");
         return entries(l);
       },
       {"ok.txt"},
       4},
      {"FirstFile",
       [](DirectoryListing& l) {
         DirText root("T:\\src\\S");
         Names names;
         for (bool found = l.FirstFile(root); found; found = l.NextFile()) {
           names.emplace_back(l.CurrentName());
         }
         return names;
       },
       {"ok.txt"},
       4},
      {"MeasureFiles",
       [](DirectoryListing& l) {
         DirText root("T:\\src\\S");
         return Names(static_cast<std::size_t>(l.MeasureFiles(root)), "?");
       },
       {"?"},
       4},
      {"ListTreeDirectories",
       [&](DirectoryListing& l) {
         DirText root("T:\\src\\S");
         l.ListTreeDirectories(root);
         return entries(l);
       },
       {"sub"},
       0},
      {"ListSubdirectories",
       [&](DirectoryListing& l) {
         DirText root("T:\\src\\S");
         l.ListSubdirectories(root);
         return entries(l);
       },
       {"sub"},
       1},
      {"FirstDirectory",
       [](DirectoryListing& l) {
         DirText root("T:\\src\\S");
         Names names;
         for (bool found = l.FirstDirectory(root); found; found = l.NextDirectory()) {
           names.emplace_back(l.CurrentName());
         }
         return names;
       },
       {"sub"},
       1},
      {"CollectTreeFiles",
       [](DirectoryListing&) {
         Names names;
         const int count = CollectTreeFiles("T:\\src\\S", "", 0);
         for (int i = 0; i < count; ++i) names.emplace_back(CollectedNames[i]);
         std::sort(names.begin(), names.end());
         return names;
       },
       {"ok.txt", "ok2.txt"},
       -1},
  };
  for (const Case& c : cases) {
    DirectoryListing listing;
    Names shown = c.list(listing);
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, c.shown) << c.what;
    if (c.skipped >= 0) {
      EXPECT_EQ(TreeWalkSkippedNames(), c.skipped) << c.what;
    }
  }
  ExpectOutsideUntouched("listings");
}

// ---- Names that differ only in case ----------------------------------------------------------

// The target follows the case-free rule and holds one spelling: the first in name order ("MIX"
// before "Mix", "DIR" before "Dir") is copied, the other is left out and the copy says so.
TEST_F(TreeSafetyTest, CaseTwinsAreLeftOutNeverWrittenOver) {
  temp.Write("S/Mix.txt", "Mix");
  temp.Write("S/MIX.txt", "MIX");
  temp.Write("S/Dir/a.txt", "Dir");
  temp.Write("S/DIR/a.txt", "DIR");
  temp.Write("S/other.txt", "other");
  const Names expected{"DIR", "DIR/a.txt=DIR", "MIX.txt=MIX", "other.txt=other"};
  EXPECT_EQ(CopyTree("T:\\S\\*.*", "T:\\out"), 1);
  EXPECT_EQ(TreeWalkSkippedNames(), 1);
  EXPECT_EQ(TreeWalkSkippedFolders(), 1);
  EXPECT_EQ(Tree("out"), expected);
  DirectoryListing listing;
  DirText source("T:\\S");
  DirText target("T:\\out2");
  EXPECT_EQ(listing.CopyTreeFiles(source, target), 1);
  EXPECT_EQ(Tree("out2"), expected);
  // The source keeps both spellings.
  EXPECT_EQ(Tree("S"), (Names{"DIR", "DIR/a.txt=DIR", "Dir", "Dir/a.txt=Dir", "MIX.txt=MIX",
                              "Mix.txt=Mix", "other.txt=other"}));
}

// ---- Texts that name no tree ---------------------------------------------------------------

// The working directory is top/mid/work, every level a scratch folder: "", ".", ".." and the
// like name no tree to purge or remove, whatever lies there. Result as for a missing directory.
TEST_F(TreeSafetyTest, DotTextsNameNoTreeToRemove) {
  const Names files{"top/t.txt", "top/mid/m.txt", "top/mid/work/w.txt", "top/mid/work/sub/s.txt"};
  const Names folders{"top/mid/empty", "top/mid/work/empty"};
  for (const std::string& file : files) temp.Write(file, "x");
  for (const std::string& folder : folders) temp.MakeDir(folder);
  ChangeInto("top/mid/work");
  ASSERT_EQ(platform::ChangeDirectory("T:\\top\\mid\\work"), 0);
  const char* const texts[] = {"", ".", "..", ".\\", "..\\", "./..", "..\\..", ".\\.\\.."};
  const char* const specifications[] = {"..\\*.*", ".\\*.*", "*.*", "..\\..\\*.txt",
                                        "*.txt",   "..\\*",  ""};
  const auto expectAllThere = [&](const std::string& what) {
    for (const std::string& file : files) EXPECT_TRUE(Exists(file)) << what << ": " << file;
    for (const std::string& folder : folders) EXPECT_TRUE(Exists(folder)) << what << ": " << folder;
  };
  for (const char* text : texts) {
    const std::string shown = std::string("\"") + text + "\"";
    DirectoryListing listing;
    DirText root(text);
    EXPECT_EQ(listing.PurgeTree(root, "", true), 0) << "PurgeTree " << shown;
    expectAllThere("PurgeTree " + shown);
    EXPECT_EQ(RemoveTreeFiles(text, true, true), 0) << "RemoveTreeFiles " << shown;
    expectAllThere("RemoveTreeFiles " + shown);
    DirText removed(text);
    EXPECT_TRUE(RemoveDirectoryTree(removed)) << "RemoveDirectoryTree " << shown;
    expectAllThere("RemoveDirectoryTree " + shown);
    EXPECT_EQ(EnsureTreeRemoved(text), 0) << "EnsureTreeRemoved " << shown;
    expectAllThere("EnsureTreeRemoved " + shown);
    EXPECT_EQ(RemoveFilesInOrder(text), 0) << "RemoveFilesInOrder " << shown;
    expectAllThere("RemoveFilesInOrder " + shown);
  }
  for (const char* specification : specifications) {
    EXPECT_EQ(RemoveTreeFiles(specification, true, true), 0) << specification;
    expectAllThere(std::string("RemoveTreeFiles ") + specification);
  }
  // An absolute text ending in "." names its folder as usual.
  EXPECT_EQ(RemoveTreeFiles("T:\\top\\mid\\work\\sub\\.", true, true), 0);
  EXPECT_FALSE(Exists("top/mid/work/sub"));
}

// RemoveFilesInOrder lists and removes in the same folder: "" names none, so nothing goes, not
// even a file of the working directory that shares its name with one of the drive's root.
TEST_F(TreeSafetyTest, FilesInOrderRemoveOnlyWhatTheyListed) {
  temp.Write("shared.txt", "root");
  temp.Write("proj/shared.txt", "proj");
  temp.Write("proj/own.txt", "own");
  ASSERT_EQ(platform::ChangeDirectory("T:\\proj"), 0);
  ASSERT_EQ(platform::SelectDrive('T' - 'A' + 1), 0);
  EXPECT_EQ(RemoveFilesInOrder(""), 0);
  EXPECT_EQ(Tree("proj"), (Names{"own.txt=own", "shared.txt=proj"}));
  EXPECT_EQ(temp.Read("shared.txt"), "root");
  EXPECT_EQ(RemoveFilesInOrder("T:\\proj"), 0);
  EXPECT_EQ(Tree("proj"), Names{});
  EXPECT_EQ(temp.Read("shared.txt"), "root");
}

// ---- Folders that cannot be listed ---------------------------------------------------------

// Runs `operation` in a child switched to the user "nobody"; its exit code, or -1.
int AsNobody(const std::function<int()>& operation) {
  const pid_t child = ::fork();
  if (child == 0) {
    const bool switched = ::setgroups(0, nullptr) == 0 && ::setresgid(65534, 65534, 65534) == 0 &&
                          ::setresuid(65534, 65534, 65534) == 0;
    ::_exit(switched ? operation() : 121);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A folder of mode 000 or 300 cannot be listed by its owner "nobody": it is no empty folder.
// Each operation is skipped over it, counts it, and says that not everything was done.
TEST_F(TreeSafetyTest, FoldersThatCannotBeListedAreNeverTakenForEmpty) {
  if (::geteuid() != 0) GTEST_SKIP() << "switching to the user nobody needs root";
  struct Case {
    const char* what;
    std::function<int()> operation;  // result * 10 + TreeWalkSkippedFolders()
    int expected;
  };
  const auto coded = [](int result) { return result * 10 + TreeWalkSkippedFolders(); };
  const Case cases[] = {
      {"CopyTree", [&] { return coded(CopyTree("T:\\nb\\S\\*.*", "T:\\nb\\out")); }, 12},
      {"CopyTreeFiles",
       [&] {
         DirectoryListing listing;
         DirText source("T:\\nb\\S");
         DirText target("T:\\nb\\out");
         return coded(listing.CopyTreeFiles(source, target));
       },
       12},
      {"RemoveTreeFiles", [&] { return coded(RemoveTreeFiles("T:\\nb\\S", false, false)); }, 12},
      {"RemoveTreeFiles, folders too",
       [&] { return coded(RemoveTreeFiles("T:\\nb\\S", true, true)); }, 12},
      // The purge's result is the number of files it selected: the two it could see.
      {"PurgeTree",
       [&] {
         DirectoryListing listing;
         DirText root("T:\\nb\\S");
         return coded(listing.PurgeTree(root, "", true));
       },
       22},
  };
  ASSERT_EQ(::chmod(temp.str().c_str(), 0755), 0);
  for (const Case& c : cases) {
    fs::remove_all(Posix("nb"));
    for (const char* file :
         {"nb/S/a.txt", "nb/S/b.txt", "nb/S/closed/c.txt", "nb/S/listless/l.txt"}) {
      temp.Write(file, file);
    }
    for (const auto& entry : fs::recursive_directory_iterator(Posix("nb"))) {
      ASSERT_EQ(::chown(entry.path().c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(::chown(Posix("nb").c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(Posix("nb/S/closed").c_str(), 0), 0);
    ASSERT_EQ(::chmod(Posix("nb/S/listless").c_str(), 0300), 0);
    EXPECT_EQ(AsNobody(c.operation), c.expected) << c.what;
    EXPECT_TRUE(Exists("nb/S/closed/c.txt")) << c.what;
    EXPECT_TRUE(Exists("nb/S/listless/l.txt")) << c.what;
    ::chmod(Posix("nb/S/closed").c_str(), 0755);
    ::chmod(Posix("nb/S/listless").c_str(), 0755);
  }
}

// ---- Texts at the platform's path limit ----------------------------------------------------

// A text of exactly `length` characters naming the folder T:\<name>, padded with "\." and "/.".
// The folder's name is chosen by the parity of the length.
std::string FolderName(std::size_t length) { return length % 2 == 0 ? "R" : "Ro"; }
std::string PaddedText(std::size_t length) {
  std::string text = "T:\\" + FolderName(length);
  for (bool slash = false; text.size() < length; slash = !slash) text += slash ? "/." : "\\.";
  return text;
}

// The platform refuses a path of 260 characters or more, so existence checks answer "missing"
// there. No operation may then say the tree is gone, copied or missing while it is still there.
TEST_F(TreeSafetyTest, ResultsAtThePathLimitAgreeWithTheTree) {
  const std::size_t lengths[] = {259, 260, 299, 300, 499, 500, 599, 600};
  struct Operation {
    const char* what;
    bool withFiles;
    // Runs on the text; true when the result says the tree is gone (or copied whole).
    std::function<bool(const std::string&)> saysDone;
  };
  const Operation operations[] = {
      {"RemoveDirectoryTree", false,
       [](const std::string& text) {
         DirText buffer(text);
         return RemoveDirectoryTree(buffer);
       }},
      {"EnsureTreeRemoved", false,
       [](const std::string& text) { return EnsureTreeRemoved(text.c_str()) == 0; }},
      {"RemoveTreeFiles", true,
       [](const std::string& text) { return RemoveTreeFiles(text.c_str(), true, true) == 0; }},
      // 0 says "no such directory" unless a folder was skipped (then: none of its files seen).
      {"PurgeTree", true,
       [](const std::string& text) {
         DirectoryListing listing;
         DirText buffer(text);
         return listing.PurgeTree(buffer, "", true) == 0 && TreeWalkSkippedFolders() == 0;
       }},
  };
  for (const std::size_t length : lengths) {
    const std::string text = PaddedText(length);
    ASSERT_EQ(text.size(), length);
    const std::string folder = FolderName(length);
    for (const Operation& operation : operations) {
      temp.MakeDir(folder + "/a/b");
      temp.MakeDir(folder + "/c");
      if (operation.withFiles) {
        temp.Write(folder + "/f.txt", "f");
        temp.Write(folder + "/a/g.txt", "g");
      }
      const bool saysGone = operation.saysDone(text);
      const bool gone = !Exists(folder);
      EXPECT_FALSE(saysGone && !gone) << operation.what << " at " << length << " says gone";
      if (operation.what != std::string("PurgeTree")) {
        EXPECT_FALSE(!saysGone && gone) << operation.what << " at " << length;
      }
      fs::remove_all(Posix(folder));
    }
  }
  // Copies: 0 only when every file arrived.
  for (const std::size_t length : lengths) {
    const std::string text = PaddedText(length);
    const std::string folder = FolderName(length);
    temp.Write(folder + "/f.txt", "f");
    temp.Write(folder + "/a/g.txt", "g");
    const Names whole{"a", "a/g.txt=g", "f.txt=f"};
    EXPECT_EQ(CopyTree(text.c_str(), "T:\\copy") == 0, Tree("copy") == whole)
        << "CopyTree at " << length;
    fs::remove_all(Posix("copy"));
    DirectoryListing listing;
    DirText source(text);
    DirText target("T:\\copy");
    EXPECT_EQ(listing.CopyTreeFiles(source, target) == 0, Tree("copy") == whole)
        << "CopyTreeFiles at " << length;
    fs::remove_all(Posix("copy"));
    fs::remove_all(Posix(folder));
  }
}

}  // namespace
