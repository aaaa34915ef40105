// The platform's directory search beside `find` on the same warm tree, and the cost of looking
// up a name that is missing from a large folder.
//
// Run (release build configured with -DSUPPORT_BUILD_BENCH=ON):
//   cmake --build build -j2 --target find_bench && build/bench/find_bench
// The tree (one folder of 20,000 files; 50,000 files in 200 folders) is made once in a fresh
// folder under $TMPDIR (else /tmp) and removed at the end. Each listing benchmark times the
// library's FindFirst/FindNext pass and `find DIR -printf '%s %T@ %p\n' > /dev/null` in turn and
// prints both times and their ratio (lib_per_find: below 1 means faster than find), and the
// ratio of the processor times (cpu_lib_per_find), which a busy machine disturbs less.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/foundation/file_access.h"
#include "support/listing/directory_listing.h"
#include "support/platform/platform.h"
#if __has_include("support/platform/posix/name_index.h")
#include "support/platform/posix/name_index.h"
#include "support/platform/posix/stored_bits_cache.h"
#define BENCH_HAS_KEPT_NAMES 1
#endif

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace platform = support::platform;

constexpr int kFlatFiles = 20000;
constexpr int kTreeFolders = 200;
constexpr int kFilesPerFolder = 250;

void MakeFile(const std::string& path, int size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const std::string content(static_cast<std::size_t>(size), 'x');
  if (::write(fd, content.data(), content.size()) < 0) std::perror(path.c_str());
  ::close(fd);
}

// The tree, made on first use and removed when the program ends.
class Tree {
 public:
  static const Tree& Get() {
    static Tree tree;
    return tree;
  }
  std::string flat;
  std::string tree;
  std::vector<std::string> folders;

 private:
  Tree() {
    // No drive table of the machine's user takes part: Z: is "/", every POSIX path works.
    ::setenv("BRELVANT_DRIVES", "/nonexistent/brelvant-drives", 1);
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/brelvant-find-bench-XXXXXX";
    root_ = ::mkdtemp(pattern.data()) ? pattern : "";
    flat = root_ + "/flat";
    tree = root_ + "/tree";
    ::mkdir(flat.c_str(), 0755);
    ::mkdir(tree.c_str(), 0755);
    for (int i = 0; i < kFlatFiles; ++i) {
      MakeFile(flat + "/File" + std::to_string(i) + ".txt", i % 64);
    }
    for (int d = 0; d < kTreeFolders; ++d) {
      const std::string folder = tree + "/dir" + std::to_string(d);
      ::mkdir(folder.c_str(), 0755);
      folders.push_back(folder);
      for (int i = 0; i < kFilesPerFolder; ++i) {
        MakeFile(folder + "/item" + std::to_string(i) + ".dat", i % 64);
      }
    }
    WarmUp();
  }
  // A warm tree: not being written to (its times older than the file system's granularity),
  // and read once by both sides.
  void WarmUp() const;
  ~Tree() {
    std::error_code ignored;
    if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
  }
  std::string root_;
};

// One pass of the library's search over a folder; the number of entries seen.
long ListFolder(const std::string& folder) {
  platform::FindRecord record;
  const platform::FindHandle handle = platform::FindFirst((folder + "/*").c_str(), &record);
  if (handle == platform::InvalidFindHandle) return 0;
  long count = 0;
  std::uint64_t sizes = 0;
  do {
    ++count;
    sizes += record.size + static_cast<std::uint32_t>(record.timeWrite);
  } while (platform::FindNext(handle, &record) == 0);
  platform::FindClose(handle);
  benchmark::DoNotOptimize(sizes);
  return count;
}

// `find DIR -printf '%s %T@ %p\n' > /dev/null`, started without a shell; the processor time it
// took (user and system), in seconds.
double RunFind(const std::string& directory) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  std::string program = "find";
  std::string dir = directory;
  std::string format = "-printf";
  std::string text = "%s %T@ %p\n";
  char* argv[] = {program.data(), dir.data(), format.data(), text.data(), nullptr};
  pid_t child = 0;
  double processorTime = 0;
  if (posix_spawnp(&child, "find", &actions, nullptr, argv, environ) == 0) {
    int status = 0;
    struct rusage usage {};
    ::wait4(child, &status, 0, &usage);
    processorTime = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  }
  posix_spawn_file_actions_destroy(&actions);
  return processorTime;
}

// The processor time this process has used, in seconds.
double ProcessorSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double Seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

// The first search of a process: no folder names and no attributes kept yet.
void ForgetWhatIsKept() {
#ifdef BENCH_HAS_KEPT_NAMES
  support::platform::posix::ForgetFolderNames();
  support::platform::posix::ForgetStoredBits();
#endif
}

void Tree::WarmUp() const {
  ::usleep(200000);
  ListFolder(flat);
  for (const std::string& folder : folders) ListFolder(folder);
  RunFind(root_);
}

// One walk of the whole tree as a host lists it (ListTreeFiles, every file with its size and
// time); the number of entries listed.
long WalkTree(const std::string& root) {
  char text[600];
  std::snprintf(text, sizeof text, "%s", root.c_str());
  support::DirectoryListing listing;
  return listing.ListTreeFiles(text);
}

using Pass = long (*)(const std::string&);

// Times the library's pass (the benchmark's own time) and find's pass over the same folders,
// by the clock and by processor time (user and system; steadier on a busy machine).
void SideBySide(benchmark::State& state, const std::vector<std::string>& folders,
                const std::string& findRoot, bool cold = false, Pass pass = ListFolder) {
  double library = 0, libraryProcessor = 0;
  double tool = 0, toolProcessor = 0;
  long entries = 0;
  for (auto _ : state) {
    if (cold) ForgetWhatIsKept();
    const Clock::time_point start = Clock::now();
    const double processorStart = ProcessorSeconds();
    for (const std::string& folder : folders) entries += pass(folder);
    libraryProcessor += ProcessorSeconds() - processorStart;
    const double passTime = Seconds(start);
    library += passTime;
    state.SetIterationTime(passTime);
    const Clock::time_point findStart = Clock::now();
    toolProcessor += RunFind(findRoot);
    tool += Seconds(findStart);
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["lib_ms"] = library / runs * 1e3;
  state.counters["find_ms"] = tool / runs * 1e3;
  state.counters["lib_per_find"] = library / tool;
  state.counters["cpu_lib_per_find"] = libraryProcessor / toolProcessor;
  state.counters["entries"] = static_cast<double>(entries) / runs;
}

void FlatFolderBesideFind(benchmark::State& state) {
  const Tree& tree = Tree::Get();
  SideBySide(state, {tree.flat}, tree.flat);
}
BENCHMARK(FlatFolderBesideFind)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

void FlatFolderFirstSearchBesideFind(benchmark::State& state) {
  const Tree& tree = Tree::Get();
  SideBySide(state, {tree.flat}, tree.flat, true);
}
BENCHMARK(FlatFolderFirstSearchBesideFind)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);

void TreeOf200FoldersBesideFind(benchmark::State& state) {
  const Tree& tree = Tree::Get();
  SideBySide(state, tree.folders, tree.tree);
}
BENCHMARK(TreeOf200FoldersBesideFind)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

void TreeOf200FoldersFirstSearchBesideFind(benchmark::State& state) {
  const Tree& tree = Tree::Get();
  SideBySide(state, tree.folders, tree.tree, true);
}
BENCHMARK(TreeOf200FoldersFirstSearchBesideFind)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);

// The walk of a host's listing over the 200 folders, warm and as the first of a process.
void TreeOf200FoldersWalkBesideFind(benchmark::State& state) {
  const Tree& tree = Tree::Get();
  SideBySide(state, {tree.tree}, tree.tree, false, WalkTree);
}
BENCHMARK(TreeOf200FoldersWalkBesideFind)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);

void TreeOf200FoldersFirstWalkBesideFind(benchmark::State& state) {
  const Tree& tree = Tree::Get();
  SideBySide(state, {tree.tree}, tree.tree, true, WalkTree);
}
BENCHMARK(TreeOf200FoldersFirstWalkBesideFind)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);

// FileExists of a name missing from the 20,000-file folder: what every "does it exist yet"
// loop pays per turn.
void MissInLargeFolder(benchmark::State& state) {
  const Tree& tree = Tree::Get();
  const std::string missing = tree.flat + "/not-there-yet.txt";
  for (auto _ : state) benchmark::DoNotOptimize(support::FileExists(missing.c_str()));
}
BENCHMARK(MissInLargeFolder)->Unit(benchmark::kMicrosecond);

// The same for a name that is there under other letter case.
void CaseMissInLargeFolder(benchmark::State& state) {
  const Tree& tree = Tree::Get();
  const std::string other = tree.flat + "/FILE19999.TXT";
  for (auto _ : state) benchmark::DoNotOptimize(support::FileExists(other.c_str()));
}
BENCHMARK(CaseMissInLargeFolder)->Unit(benchmark::kMicrosecond);

// FileExists of a name that is there as given.
void HitInLargeFolder(benchmark::State& state) {
  const Tree& tree = Tree::Get();
  const std::string present = tree.flat + "/File19999.txt";
  for (auto _ : state) benchmark::DoNotOptimize(support::FileExists(present.c_str()));
}
BENCHMARK(HitInLargeFolder)->Unit(benchmark::kMicrosecond);

}  // namespace
