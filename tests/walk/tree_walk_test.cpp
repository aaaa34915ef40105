// The tree walker on real trees in a temporary folder mapped as drive T:. The walk is traced as
// a list of events, so order, depth and what was (not) entered are checked in one comparison.
#include "support/walk/tree_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/platform/platform.h"
#include "support/platform/test_hooks.h"
#include "tests/testing/drive_fixture.h"
#include "tests/testing/links.h"
#include "tests/testing/wine.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using support::platform::AttrDirectory;
using support::platform::AttrReparsePoint;
using support::platform::FindRecord;
using support::walk::FolderProblem;
using support::walk::SkippedFolder;
using support::walk::WalkFolder;
using support::walk::WalkLimits;
using support::walk::WalkResult;
using support::walk::WalkStep;
using support::walk::WalkTree;

const char* ProblemName(FolderProblem problem) {
  switch (problem) {
    case FolderProblem::PathTooLong: return "too-long";
    case FolderProblem::TooDeep: return "too-deep";
    case FolderProblem::NameNotUsable: return "bad-name";
    case FolderProblem::Unreadable: return "unreadable";
    case FolderProblem::OutOfMemory: return "no-memory";
    case FolderProblem::NoHandleLeft: return "no-handle";
    case FolderProblem::ProtectedRoot: return "protected";
  }
  return "?";
}

// Records every call as one line: "enter T:\A 1 [a.txt B]", "before B", "leave T:\A", ...
class TracingVisitor : public support::walk::TreeVisitor {
 public:
  WalkStep EnterFolder(const WalkFolder& folder) override {
    std::string line =
        "enter " + std::string(folder.path) + " " + std::to_string(folder.depth) + " [";
    for (std::int32_t i = 0; i < folder.count; ++i) {
      line += (i ? " " : "") + std::string(folder.entries[i].name);
      if (folder.entries[i].attrib & AttrReparsePoint) line += "@";
    }
    trace.push_back(line + "]");
    return Answer(folder.path);
  }
  WalkStep BeforeSubfolder(const WalkFolder&, const FindRecord& entry) override {
    trace.push_back("before " + std::string(entry.name));
    return Answer(entry.name);
  }
  WalkStep AfterSubfolder(const WalkFolder&, const FindRecord& entry) override {
    trace.push_back("after " + std::string(entry.name));
    return WalkStep::Continue;
  }
  WalkStep LeaveFolder(const WalkFolder& folder) override {
    trace.push_back("leave " + std::string(folder.path));
    return WalkStep::Continue;
  }
  void FolderSkipped(const SkippedFolder& skipped) override {
    trace.push_back(std::string("skip ") + (skipped.parentPath ? skipped.parentPath : "(root)") +
                    " " + skipped.name + " " + std::to_string(skipped.depth) + " " +
                    ProblemName(skipped.problem));
  }

  std::vector<std::string> trace;
  std::string answerFor;
  WalkStep answer = WalkStep::Continue;

 private:
  WalkStep Answer(const std::string& what) const {
    return what == answerFor ? answer : WalkStep::Continue;
  }
};

class TreeWalkTest : public testing_support::MappedDriveTest {
 protected:
  // R holds r.txt and the folders A (a.txt, B with b.txt) and D (empty).
  void MakeSmallTree() {
    temp.Write("R/r.txt", "r");
    temp.Write("R/A/a.txt", "aa");
    temp.Write("R/A/B/b.txt", "bbb");
    temp.MakeDir("R/D");
  }
  std::vector<std::string> Walk(const std::string& root, const WalkLimits& limits = {}) {
    visitor.trace.clear();
    result = WalkTree(root.c_str(), visitor, limits);
    return visitor.trace;
  }
  TracingVisitor visitor;
  WalkResult result;
};

TEST_F(TreeWalkTest, VisitsEachFolderOnceDepthFirstInThePlatformsOrder) {
  MakeSmallTree();
  const std::vector<std::string> expected = {
      "enter T:\\R 0 [A D r.txt]",
      "before A",
      "enter T:\\R\\A 1 [a.txt B]",
      "before B",
      "enter T:\\R\\A\\B 2 [b.txt]",
      "leave T:\\R\\A\\B",
      "after B",
      "leave T:\\R\\A",
      "after A",
      "before D",
      "enter T:\\R\\D 1 []",
      "leave T:\\R\\D",
      "after D",
      "leave T:\\R",
  };
  EXPECT_EQ(expected, Walk("T:\\R"));
  EXPECT_EQ(4, result.foldersEntered);
  EXPECT_EQ(0, result.foldersSkipped);
  EXPECT_FALSE(result.stopped);
}

TEST_F(TreeWalkTest, EntriesCarryTheSearchRecord) {
  MakeSmallTree();
  struct SizeVisitor : support::walk::TreeVisitor {
    WalkStep EnterFolder(const WalkFolder& folder) override {
      for (std::int32_t i = 0; i < folder.count; ++i) {
        const FindRecord& entry = folder.entries[i];
        seen += std::string(entry.name) + "=" + std::to_string(entry.size) +
                ((entry.attrib & AttrDirectory) ? "d" : "f") + (entry.timeWrite > 0 ? "t " : "- ");
      }
      return WalkStep::Continue;
    }
    std::string seen;
  } sizes;
  WalkTree("T:\\R", sizes);
  EXPECT_EQ("A=0dt D=0dt r.txt=1ft a.txt=2ft B=0dt b.txt=3ft ", sizes.seen);
}

// The root may be given with or without its separator; the paths formed never double it.
TEST_F(TreeWalkTest, RootFormsGiveSinglySeparatedPaths) {
  temp.Write("x.txt");
  temp.Write("S/y.txt");
  for (const std::string root : {"T:", "T:\\", "T:/"}) {
    const std::vector<std::string> trace = Walk(root);
    ASSERT_EQ(6u, trace.size()) << root;
    EXPECT_EQ("enter " + root + " 0 [S x.txt]", trace[0]);
    EXPECT_EQ("enter T:" + root.substr(2) + (root.size() == 2 ? "\\" : "") + "S 1 [y.txt]",
              trace[2]);
  }
}

TEST_F(TreeWalkTest, LinksAreEntriesButNeverEntered) {
  SKIP_UNDER_WINE("CreateSymbolicLinkA makes no link, so a tree cannot hold one");
  MakeSmallTree();
  temp.Write("outside/secret.txt");
  testing_support::MakeDirectoryLink(Posix("R"), Posix("R/A/loop"));        // back to the top
  testing_support::MakeDirectoryLink(Posix("outside"), Posix("R/D/away"));  // out of the tree
  testing_support::MakeFileLink(Posix("R/r.txt"), Posix("R/D/file-link"));
  const std::vector<std::string> trace = Walk("T:\\R");
  const std::vector<std::string> expected = {
      "enter T:\\R 0 [A D r.txt]",
      "before A",
      "enter T:\\R\\A 1 [a.txt B loop@]",
      "before B",
      "enter T:\\R\\A\\B 2 [b.txt]",
      "leave T:\\R\\A\\B",
      "after B",
      "leave T:\\R\\A",
      "after A",
      "before D",
      "enter T:\\R\\D 1 [away@ file-link@]",
      "leave T:\\R\\D",
      "after D",
      "leave T:\\R",
  };
  EXPECT_EQ(expected, trace);
  EXPECT_EQ(4, result.foldersEntered);
}

TEST_F(TreeWalkTest, LinkedRootIsWalkedButNothingBelowItThroughLinks) {
  SKIP_UNDER_WINE("CreateSymbolicLinkA makes no link, so a tree cannot hold one");
  // The root itself is what the caller named; only links met during the walk are not followed.
  temp.Write("real/x.txt");
  testing_support::MakeDirectoryLink(Posix("real"), Posix("named"));
  EXPECT_EQ((std::vector<std::string>{"enter T:\\named 0 [x.txt]", "leave T:\\named"}),
            Walk("T:\\named"));
}

TEST_F(TreeWalkTest, MissingRootIsReportedNotEntered) {
  EXPECT_EQ((std::vector<std::string>{"skip (root) T:\\nothing 0 unreadable"}),
            Walk("T:\\nothing"));
  EXPECT_EQ(0, result.foldersEntered);
  EXPECT_EQ(1, result.foldersSkipped);
}

TEST_F(TreeWalkTest, EmptyDriveRootIsEnteredWithNoEntries) {
  EXPECT_EQ((std::vector<std::string>{"enter T:\\ 0 []", "leave T:\\"}), Walk("T:\\"));
}

TEST_F(TreeWalkTest, FileAsRootIsUnreadable) {
  temp.Write("plain.txt");
  EXPECT_EQ((std::vector<std::string>{"skip (root) T:\\plain.txt 0 unreadable"}),
            Walk("T:\\plain.txt"));
}

// Nested folders of 9-character names: "T:\deep" is 7 characters, each level adds 10.
TEST_F(TreeWalkTest, FolderBeyondThePathLimitIsReportedWithItsParent) {
  std::string posix = "deep";
  std::string drive = "T:\\deep";
  for (int level = 0; level < 30; ++level) {
    posix += "/" + std::string(9, static_cast<char>('a' + level % 26));
    drive += "\\" + std::string(9, static_cast<char>('a' + level % 26));
  }
  temp.MakeDir(posix);
  const std::vector<std::string> trace = Walk("T:\\deep");
  // Folder paths of up to 257 characters are entered: 7 + 10 * 25 = 257.
  EXPECT_EQ(26, result.foldersEntered);
  EXPECT_EQ(1, result.foldersSkipped);
  const std::string lastEntered = drive.substr(0, 257);
  const std::string expectedSkip = "skip " + lastEntered + " zzzzzzzzz 26 too-long";
  EXPECT_NE(std::find(trace.begin(), trace.end(), expectedSkip), trace.end()) << expectedSkip;
  // The folder that did not fit is still an entry of its parent, and the parent is left.
  EXPECT_NE(std::find(trace.begin(), trace.end(), "leave " + lastEntered), trace.end());
}

TEST_F(TreeWalkTest, CallersPathLimitAndDepthLimitAreReported) {
  MakeSmallTree();
  WalkLimits shortPaths;
  shortPaths.maxPathLength = 7;  // "T:\R\A" fits, "T:\R\A\B" does not
  std::vector<std::string> trace = Walk("T:\\R", shortPaths);
  EXPECT_NE(std::find(trace.begin(), trace.end(), "skip T:\\R\\A B 2 too-long"), trace.end());
  EXPECT_EQ(3, result.foldersEntered);

  WalkLimits shallow;
  shallow.maxDepth = 1;
  trace = Walk("T:\\R", shallow);
  EXPECT_NE(std::find(trace.begin(), trace.end(), "skip T:\\R\\A B 2 too-deep"), trace.end());
  EXPECT_EQ(3, result.foldersEntered);

  WalkLimits rootOnly;
  rootOnly.maxDepth = 0;
  trace = Walk("T:\\R", rootOnly);
  EXPECT_EQ(1, result.foldersEntered);
  EXPECT_EQ(2, result.foldersSkipped);
}

TEST_F(TreeWalkTest, OverlongRootIsRefusedNotCut) {
  const std::string root = "T:\\" + std::string(300, 'r');
  EXPECT_EQ((std::vector<std::string>{"skip (root) " + root + " 0 too-long"}), Walk(root));
}

// A POSIX folder may hold characters no Windows name holds; joined into a path, "x\y" would
// name the folder y inside x.
TEST_F(TreeWalkTest, FolderWhoseNameWouldRedirectThePathIsNotEntered) {
  SKIP_ON_WINDOWS("no Windows name holds a backslash: only a POSIX folder can");
  temp.Write("R/x\\y/inside.txt");
  temp.Write("R/x/y/other.txt");
  const std::vector<std::string> trace = Walk("T:\\R");
  EXPECT_EQ("enter T:\\R 0 [x x\\y]", trace[0]);
  EXPECT_NE(std::find(trace.begin(), trace.end(), "skip T:\\R x\\y 1 bad-name"), trace.end());
  for (const std::string& line : trace) EXPECT_EQ(line.find("inside"), std::string::npos) << line;
}

TEST_F(TreeWalkTest, VisitorSteersTheWalk) {
  MakeSmallTree();
  visitor.answerFor = "A";
  visitor.answer = WalkStep::SkipSubfolders;
  std::vector<std::string> trace = Walk("T:\\R");
  EXPECT_EQ(
      (std::vector<std::string>{"enter T:\\R 0 [A D r.txt]", "before A", "after A", "before D",
                                "enter T:\\R\\D 1 []", "leave T:\\R\\D", "after D", "leave T:\\R"}),
      trace);

  visitor.answerFor = "T:\\R\\A";  // SkipSubfolders from EnterFolder: A is read, B is not
  trace = Walk("T:\\R");
  EXPECT_EQ(trace[2], "enter T:\\R\\A 1 [a.txt B]");
  EXPECT_EQ(trace[3], "leave T:\\R\\A");

  visitor.answerFor = "B";
  visitor.answer = WalkStep::Stop;
  trace = Walk("T:\\R");
  EXPECT_EQ("before B", trace.back());
  EXPECT_TRUE(result.stopped);
}

TEST_F(TreeWalkTest, VisitorMayReorderTheDescent) {
  MakeSmallTree();
  struct Reversing : TracingVisitor {
    void ArrangeSubfolders(const WalkFolder&, std::int32_t* order, std::int32_t count) override {
      std::reverse(order, order + count);
    }
  } reversing;
  WalkTree("T:\\R", reversing);
  EXPECT_EQ("before D", reversing.trace[1]);
  EXPECT_EQ("before A", reversing.trace[5]);
}

// The walk's own memory comes from the platform's local memory: a folder whose entries cannot be
// held is reported and not entered with part of its entries.
TEST_F(TreeWalkTest, FolderWhoseEntriesCannotBeHeldIsReportedWhole) {
  for (int i = 0; i < 100; ++i) temp.Write("R/f" + std::to_string(i) + ".txt");
  temp.Write("R/sub/one.txt");
  for (int failing = 1; failing <= 5; ++failing) {
    support::platform::FailNthAllocation(failing);
    const std::vector<std::string> trace = Walk("T:\\R");
    support::platform::FailNthAllocation(0);
    if (failing == 5) {
      EXPECT_EQ(2, result.foldersEntered);  // nothing more is obtained
    } else if (failing <= 3) {  // the root's blocks: 64 entries, 128 entries, its subfolder list
      EXPECT_EQ((std::vector<std::string>{"skip (root) T:\\R 0 no-memory"}), trace) << failing;
    } else {  // the subfolder's one block of entries
      EXPECT_NE(std::find(trace.begin(), trace.end(), "skip T:\\R sub 1 no-memory"), trace.end());
      EXPECT_EQ(1, result.foldersEntered);
    }
  }
}

// Does to the tree, once the root has been read, what another process could do between the
// read and the descent.
class SwappingVisitor : public TracingVisitor {
 public:
  std::function<void()> afterRootRead;
  WalkStep EnterFolder(const WalkFolder& folder) override {
    if (folder.depth == 0 && afterRootRead) afterRootRead();
    return TracingVisitor::EnterFolder(folder);
  }
};

TEST_F(TreeWalkTest, ASubfolderSwappedAfterTheReadIsNeverEntered) {
  SKIP_UNDER_WINE("CreateSymbolicLinkA makes no link, so a tree cannot hold one");
  struct Swap {
    const char* what;
    bool asLink;  // else the outside folder itself is moved in
  };
  const std::vector<Swap> swaps = {{"a link to an outside folder", true},
                                   {"another folder", false}};
  for (const Swap& swap : swaps) {
    SCOPED_TRACE(swap.what);
    fs::remove_all(Posix("R"));
    fs::remove_all(Posix("A-away"));
    fs::remove_all(Posix("outside"));
    MakeSmallTree();
    temp.Write("outside/secret.txt", "s");
    SwappingVisitor swapping;
    swapping.afterRootRead = [&] {
      fs::rename(Posix("R/A"), Posix("A-away"));
      if (swap.asLink) {
        testing_support::MakeDirectoryLink(Posix("outside"), Posix("R/A"));
      } else {
        fs::rename(Posix("outside"), Posix("R/A"));
      }
    };
    WalkTree("T:\\R", swapping);
    const std::vector<std::string> expected = {
        "enter T:\\R 0 [A D r.txt]",
        "before A",
        "skip T:\\R A 1 unreadable",
        "after A",
        "before D",
        "enter T:\\R\\D 1 []",
        "leave T:\\R\\D",
        "after D",
        "leave T:\\R",
    };
    EXPECT_EQ(expected, swapping.trace);
  }
}

TEST_F(TreeWalkTest, ADriveRootIsRefusedByIdentityWhenAsked) {
  temp.MakeDir("R");
  WalkLimits refusing;
  refusing.refuseProtectedRoot = true;
  EXPECT_EQ((std::vector<std::string>{"skip (root) T:\\ 0 protected"}), Walk("T:\\", refusing));
  ASSERT_TRUE(MapLetter('Q', "R"));
  EXPECT_EQ((std::vector<std::string>{"skip (root) T:\\R 0 protected"}), Walk("T:\\R", refusing))
      << "the folder is another drive's root, whatever the path says";
  EXPECT_EQ((std::vector<std::string>{"enter T:\\ 0 [R]", "before R", "enter T:\\R 1 []",
                                      "leave T:\\R", "after R", "leave T:\\"}),
            Walk("T:\\"));
}

TEST_F(TreeWalkTest, ALinkedRootIsRefusedWhenTheWalkRemoves) {
  SKIP_UNDER_WINE("CreateSymbolicLinkA makes no link, so a tree cannot hold one");
  temp.Write("real/x.txt");
  testing_support::MakeDirectoryLink(Posix("real"), Posix("named"));
  WalkLimits removing;
  removing.rootLink = support::platform::RootLink::Refuse;
  EXPECT_EQ((std::vector<std::string>{"skip (root) T:\\named 0 unreadable"}),
            Walk("T:\\named", removing));
}

#ifndef _WIN32
// A process out of descriptors: the folders it cannot hold are reported, not dropped. Checked in
// a child process, whose descriptor limit is cut to the descriptors it holds once the root is
// read.
TEST_F(TreeWalkTest, FoldersWithoutAHandleLeftAreReportedNotDropped) {
  MakeSmallTree();
  const pid_t child = ::fork();
  if (child == 0) {
    SwappingVisitor starving;
    // One walk with descriptors to spare first: the undefined-behaviour checker verifies each
    // visitor type once, through a pipe, which a process without descriptors could not make.
    WalkTree("T:\\R", starving);
    starving.trace.clear();
    starving.afterRootRead = [] {
      const int lowest = ::dup(0);
      ::close(lowest);
      const rlimit limit{static_cast<rlim_t>(lowest), static_cast<rlim_t>(lowest)};
      if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(90);
    };
    const WalkResult walked = WalkTree("T:\\R", starving);
    const std::vector<std::string> expected = {
        "enter T:\\R 0 [A D r.txt]",
        "before A",
        "skip T:\\R A 1 no-handle",
        "after A",
        "before D",
        "skip T:\\R D 1 no-handle",
        "after D",
        "leave T:\\R",
    };
    if (starving.trace == expected && walked.foldersSkipped == 2) ::_exit(0);
    for (const std::string& line : starving.trace) std::fprintf(stderr, "  %s\n", line.c_str());
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif

}  // namespace
