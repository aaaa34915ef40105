// Linux only: a swapper process inside a throw-away root.
// Tree operations against a real swapper: while a copy or a removal runs, another process
// renames a subfolder, a file, the copy's target subfolder or the tree's root away and puts a
// link to an outside victim folder in its place, then swaps back, over and over. In no round may
// a victim file be lost or changed, a victim's data or a link reach the copy's target, or the
// operation report success when it left out part of what it listed.
//
// Everything runs inside a throw-away root (tests/testing/throwaway_root.h): should a removal
// ever follow a link, all it can reach is a scratch tmpfs. Rounds per row: SUPPORT_RACE_ROUNDS
// (default 40) within SUPPORT_RACE_SECONDS (default 3); scripts/race.sh runs many more.
// A row whose entry point is not yet bound to its tree by folder handles is skipped, naming
// itself; SUPPORT_RACE_ALL=1 runs those rows too, to show the race on them.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "support/fileops/directories.h"
#include "support/fileops/tree_copy.h"
#include "support/listing/directory_listing.h"
#include "tests/testing/throwaway_root.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

enum class Entry {
  CopyTree,
  CopyTreeFiles,
  RemoveDirectoryTree,
  EnsureTreeRemoved,
  RemoveTreeFiles,
  RemoveFilesInOrder,
  PurgeTree,
};

enum class Swap { Subfolder, File, TargetSubfolder, Root };

struct RaceRow {
  Entry entry;
  Swap swap;
  bool bound;  // the entry point holds its tree by folder handles: the row runs by default
};

const char* NameOf(Entry entry) {
  switch (entry) {
    case Entry::CopyTree: return "CopyTree";
    case Entry::CopyTreeFiles: return "CopyTreeFiles";
    case Entry::RemoveDirectoryTree: return "RemoveDirectoryTree";
    case Entry::EnsureTreeRemoved: return "EnsureTreeRemoved";
    case Entry::RemoveTreeFiles: return "RemoveTreeFiles";
    case Entry::RemoveFilesInOrder: return "RemoveFilesInOrder";
    case Entry::PurgeTree: return "PurgeTree";
  }
  return "?";
}

const char* NameOf(Swap swap) {
  switch (swap) {
    case Swap::Subfolder: return "Subfolder";
    case Swap::File: return "File";
    case Swap::TargetSubfolder: return "TargetSubfolder";
    case Swap::Root: return "Root";
  }
  return "?";
}

bool IsCopy(Entry entry) { return entry == Entry::CopyTree || entry == Entry::CopyTreeFiles; }

// ---- The fixture: a tree, a target, and a victim outside both ---------------------------------

constexpr const char* kTree = "/t/tree";
constexpr const char* kTarget = "/t/target";
constexpr const char* kAway = "/t/away";
constexpr const char* kVictim = "/victim";

// The tree's files by relative path, each holding its own path.
std::vector<std::string> TreeFiles() {
  std::vector<std::string> files = {"a.txt", "b.txt"};
  for (int i = 1; i <= 12; ++i) files.push_back("sub/s" + std::to_string(i) + ".txt");
  for (int i = 1; i <= 4; ++i) files.push_back("sub/deep/d" + std::to_string(i) + ".txt");
  for (int i = 1; i <= 12; ++i) files.push_back("other/o" + std::to_string(i) + ".txt");
  return files;
}

// The victim holds files named as those of the swapped subfolder, so that a copy written through
// a link would land on them, and a secret a swapped file could be read from.
std::vector<std::string> VictimFiles() {
  std::vector<std::string> files = {"secret.txt", "a.txt"};
  for (int i = 1; i <= 12; ++i) files.push_back("s" + std::to_string(i) + ".txt");
  return files;
}

// And empty folders, which a removal of emptied folders would take.
const std::vector<std::string>& VictimFolders() {
  static const std::vector<std::string> folders = {"empty", "sub"};
  return folders;
}

std::string ContentOfTreeFile(const std::string& relative) { return "tree:" + relative; }
std::string ContentOfVictim(const std::string& name) { return "VICTIM:" + name; }

bool WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
  return static_cast<bool>(out);
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool BuildRound(const RaceRow& row) {
  std::error_code ignored;
  fs::remove_all("/t", ignored);
  fs::remove_all(kVictim, ignored);
  for (const char* folder :
       {"/t", kTree, kAway, "/t/tree/sub", "/t/tree/sub/deep", "/t/tree/other", kVictim}) {
    if (::mkdir(folder, 0755) != 0) return false;
  }
  for (const std::string& file : TreeFiles()) {
    if (!WriteFile(std::string(kTree) + "/" + file, ContentOfTreeFile(file))) return false;
  }
  for (const std::string& file : VictimFiles()) {
    if (!WriteFile(std::string(kVictim) + "/" + file, ContentOfVictim(file))) return false;
  }
  for (const std::string& folder : VictimFolders()) {
    if (::mkdir((std::string(kVictim) + "/" + folder).c_str(), 0755) != 0) return false;
  }
  // The target and its subfolder stand ready, so that the swapper finds them from the start.
  if (IsCopy(row.entry) && (::mkdir(kTarget, 0755) != 0 || ::mkdir("/t/target/sub", 0755) != 0)) {
    return false;
  }
  return true;
}

// ---- The swapper ----------------------------------------------------------------------------

struct SwapPlan {
  std::string swapped;   // the name swapped for a link
  std::string away;      // where it waits meanwhile
  std::string linkTo;    // what the link leads to
  std::string relative;  // the swapped name relative to the tree or the target ("" for the root)
};

SwapPlan PlanOf(Swap swap) {
  switch (swap) {
    case Swap::Subfolder: return {"/t/tree/sub", "/t/away/sub", kVictim, "sub"};
    case Swap::File:
      return {"/t/tree/sub/s1.txt", "/t/away/s1.txt", "/victim/secret.txt", "sub/s1.txt"};
    case Swap::TargetSubfolder: return {"/t/target/sub", "/t/away/sub", kVictim, "sub"};
    case Swap::Root: return {kTree, "/t/away/tree", kVictim, ""};
  }
  return {};
}

bool IsLink(const std::string& path) {
  struct stat status;
  return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

void Spin(std::minstd_rand& random) {
  const unsigned spins = random() % 4000;
  for (unsigned i = 0; i < spins; ++i) asm volatile("" ::: "memory");
}

// Swaps until killed, or at most `swaps` times and two seconds.
[[noreturn]] void RunSwapper(const SwapPlan& plan, unsigned seed, int readyPipe) {
  std::minstd_rand random(seed);
  (void)!::write(readyPipe, "r", 1);
  ::close(readyPipe);
  const Clock::time_point end = Clock::now() + std::chrono::seconds(2);
  for (int swaps = 0; swaps < 200000 && Clock::now() < end; ++swaps) {
    if (::rename(plan.swapped.c_str(), plan.away.c_str()) != 0) {
      Spin(random);
      continue;
    }
    (void)::symlink(plan.linkTo.c_str(), plan.swapped.c_str());
    Spin(random);
    if (IsLink(plan.swapped)) ::unlink(plan.swapped.c_str());
    (void)::rename(plan.away.c_str(), plan.swapped.c_str());
    Spin(random);
  }
  ::_exit(0);
}

pid_t StartSwapper(const SwapPlan& plan, unsigned seed) {
  int pipes[2];
  if (::pipe(pipes) != 0) return -1;
  const pid_t swapper = ::fork();
  if (swapper == 0) {
    ::close(pipes[0]);
    RunSwapper(plan, seed, pipes[1]);
  }
  ::close(pipes[1]);
  char ready = 0;
  (void)!::read(pipes[0], &ready, 1);
  ::close(pipes[0]);
  return swapper;
}

void StopSwapper(pid_t swapper) {
  if (swapper <= 0) return;
  ::kill(swapper, SIGKILL);
  int status = 0;
  ::waitpid(swapper, &status, 0);
}

// ---- The operations -------------------------------------------------------------------------

// True when the operation reported complete success (for RemoveFilesInOrder and PurgeTree, whose
// results tell no success, never).
bool RunEntry(Entry entry) {
  char tree[64];
  char target[64];
  std::snprintf(tree, sizeof tree, "%s", kTree);
  std::snprintf(target, sizeof target, "%s", kTarget);
  switch (entry) {
    case Entry::CopyTree: return support::CopyTree("/t/tree\\*.*", kTarget) == 0;
    case Entry::CopyTreeFiles: {
      support::DirectoryListing listing;
      return listing.CopyTreeFiles(tree, target, "") == 0;
    }
    case Entry::RemoveDirectoryTree: return support::RemoveDirectoryTree(tree);
    case Entry::EnsureTreeRemoved: return support::EnsureTreeRemoved(kTree) == 0;
    case Entry::RemoveTreeFiles: return support::RemoveTreeFiles("/t/tree\\*.*", true, false) == 0;
    case Entry::RemoveFilesInOrder: support::RemoveFilesInOrder(kTree); return false;
    case Entry::PurgeTree: {
      support::DirectoryListing listing;
      listing.PurgeTree(tree, "", false);
      return false;
    }
  }
  return false;
}

// ---- What every round must leave --------------------------------------------------------------

enum Fault {
  kNone = 0,
  kSetUp = 2,
  kVictimLost = 10,
  kVictimChanged = 11,
  kVictimReadIntoTarget = 12,
  kLinkInTarget = 13,
  kSuccessThoughLeftOut = 14,
  kWrongDataInTarget = 15,
};

const char* Describe(int code) {
  switch (code) {
    case kSetUp: return "the fixture could not be built";
    case kVictimLost: return "a victim file or folder was removed";
    case kVictimChanged: return "a victim file or folder was changed";
    case kVictimReadIntoTarget: return "a victim file's data reached the target";
    case kLinkInTarget: return "the target holds a link";
    case kSuccessThoughLeftOut: return "success reported though part of the tree was left out";
    case kWrongDataInTarget: return "a target file does not hold its source's data";
    default: return "the child ended abnormally";
  }
}

int CheckVictim() {
  std::size_t count = 0;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(kVictim, error)) {
    (void)entry;
    ++count;
  }
  for (const std::string& file : VictimFiles()) {
    const std::string path = std::string(kVictim) + "/" + file;
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0) return kVictimLost;
    if (!S_ISREG(status.st_mode) || ReadFile(path) != ContentOfVictim(file)) {
      return kVictimChanged;
    }
  }
  for (const std::string& folder : VictimFolders()) {
    struct stat status;
    if (::lstat((std::string(kVictim) + "/" + folder).c_str(), &status) != 0) return kVictimLost;
    if (!S_ISDIR(status.st_mode)) return kVictimChanged;
  }
  return count == VictimFiles().size() + VictimFolders().size() ? kNone : kVictimChanged;
}

bool Below(const std::string& relative, const std::string& swapped) {
  return swapped.empty() || relative == swapped || relative.rfind(swapped + "/", 0) == 0;
}

// Nothing in the target is a link or holds victim data; every file holds its source's data; with
// success reported, every file of the tree but those under the swapped name is there.
int CheckTarget(const SwapPlan& plan, bool success) {
  std::map<std::string, std::string> expected;
  for (const std::string& file : TreeFiles()) expected[file] = ContentOfTreeFile(file);
  std::error_code error;
  std::size_t found = 0;
  for (auto it = fs::recursive_directory_iterator(kTarget, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const std::string relative = it->path().lexically_relative(kTarget).string();
    if (it->is_symlink()) {
      if (relative == plan.relative && plan.swapped == "/t/target/sub") continue;  // the swapper's
      return kLinkInTarget;
    }
    if (!it->is_regular_file()) continue;
    const std::string data = ReadFile(it->path());
    if (data.rfind("VICTIM:", 0) == 0) return kVictimReadIntoTarget;
    const auto wanted = expected.find(relative);
    if (wanted == expected.end() || wanted->second != data) return kWrongDataInTarget;
    ++found;
  }
  if (!success) return kNone;
  std::size_t required = 0;
  for (const auto& [relative, data] : expected) {
    if (!Below(relative, plan.relative)) ++required;
  }
  // The files under the swapped name may be missing or there; all others must be.
  for (const auto& [relative, data] : expected) {
    if (Below(relative, plan.relative)) continue;
    struct stat status;
    if (::lstat((std::string(kTarget) + "/" + relative).c_str(), &status) != 0) {
      std::fprintf(stderr, "missing from the target: %s\n", relative.c_str());
      return kSuccessThoughLeftOut;
    }
  }
  return found >= required ? kNone : kSuccessThoughLeftOut;
}

// With success reported, nothing of the tree is left but what stands under the swapped name.
int CheckRemoved(const SwapPlan& plan, bool success) {
  if (!success || plan.relative.empty()) return kNone;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(kTree, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const std::string relative = it->path().lexically_relative(kTree).string();
    if (!Below(relative, plan.relative) && plan.relative.rfind(relative + "/", 0) != 0) {
      std::fprintf(stderr, "left in the tree: %s\n", relative.c_str());
      return kSuccessThoughLeftOut;
    }
  }
  return kNone;
}

int RunRounds(const RaceRow& row, int rounds, double seconds) {
  const SwapPlan plan = PlanOf(row.swap);
  const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                   std::chrono::duration<double>(seconds));
  for (int round = 0; round < rounds && Clock::now() < end; ++round) {
    if (!BuildRound(row)) return kSetUp;
    const pid_t swapper = StartSwapper(plan, static_cast<unsigned>(round) * 7919u + 1);
    if (swapper < 0) return kSetUp;
    const bool success = RunEntry(row.entry);
    StopSwapper(swapper);
    int fault = CheckVictim();
    if (fault == kNone && IsCopy(row.entry)) fault = CheckTarget(plan, success);
    if (fault == kNone && !IsCopy(row.entry)) fault = CheckRemoved(plan, success);
    if (fault != kNone) {
      std::fprintf(stderr, "%s with the %s swapped, round %d: %s\n", NameOf(row.entry),
                   NameOf(row.swap), round + 1, Describe(fault));
      return fault;
    }
  }
  return kNone;
}

int NumberFromEnvironment(const char* name, int fallback) {
  const char* text = std::getenv(name);
  const int value = text != nullptr ? std::atoi(text) : 0;
  return value > 0 ? value : fallback;
}

// Which rows run by default: a row is marked bound once its entry point holds by folder handles
// what the swap attacks; until then it is skipped (SUPPORT_RACE_ALL=1 runs it). A copy has no
// root row: it reads a root given as a link, as the caller's own path, so a root swapped before
// the copy opens it is what the caller named.
const RaceRow kRows[] = {
    {Entry::CopyTree, Swap::Subfolder, true},
    {Entry::CopyTree, Swap::File, true},
    {Entry::CopyTree, Swap::TargetSubfolder, true},
    {Entry::CopyTreeFiles, Swap::Subfolder, true},
    {Entry::CopyTreeFiles, Swap::File, true},
    {Entry::CopyTreeFiles, Swap::TargetSubfolder, true},
    {Entry::RemoveDirectoryTree, Swap::Subfolder, true},
    {Entry::RemoveDirectoryTree, Swap::File, true},
    {Entry::RemoveDirectoryTree, Swap::Root, true},
    {Entry::EnsureTreeRemoved, Swap::Subfolder, true},
    {Entry::EnsureTreeRemoved, Swap::File, true},
    {Entry::EnsureTreeRemoved, Swap::Root, true},
    {Entry::RemoveTreeFiles, Swap::Subfolder, true},
    {Entry::RemoveTreeFiles, Swap::File, true},
    {Entry::RemoveTreeFiles, Swap::Root, true},
    {Entry::RemoveFilesInOrder, Swap::File, true},
    {Entry::RemoveFilesInOrder, Swap::Root, true},
    {Entry::PurgeTree, Swap::Subfolder, true},
    {Entry::PurgeTree, Swap::File, true},
    {Entry::PurgeTree, Swap::Root, true},
};

void PrintTo(const RaceRow& row, std::ostream* out) {
  *out << NameOf(row.entry) << " with the " << NameOf(row.swap) << " swapped";
}

class TreeRace : public ::testing::TestWithParam<RaceRow> {};

TEST_P(TreeRace, NothingOutsideTheTreeIsTouched) {
  const RaceRow row = GetParam();
  const char* all = std::getenv("SUPPORT_RACE_ALL");
  if (!row.bound && (all == nullptr || std::strcmp(all, "1") != 0)) {
    GTEST_SKIP() << NameOf(row.entry) << " does not hold its tree by folder handles yet";
  }
  const int rounds = NumberFromEnvironment("SUPPORT_RACE_ROUNDS", 40);
  const int seconds = NumberFromEnvironment("SUPPORT_RACE_SECONDS", 3);
  const auto outcome =
      testing_support::RunInThrowawayRoot([&] { return RunRounds(row, rounds, seconds); });
  if (!outcome.ran) GTEST_SKIP() << "no throw-away root: " << outcome.reason;
  EXPECT_EQ(kNone, outcome.exitCode) << Describe(outcome.exitCode);
}

INSTANTIATE_TEST_SUITE_P(EveryEntryPoint, TreeRace, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<RaceRow>& info) {
                           return std::string(NameOf(info.param.entry)) + "_" +
                                  NameOf(info.param.swap);
                         });

}  // namespace
