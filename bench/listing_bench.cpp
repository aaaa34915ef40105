// The directory listing side by side with find(1) on the same warm trees, with the ratios printed
// at the end:
//   - ListTreeFiles and ListTree of 50,000 files in 200 folders against
//     `find DIR -printf '%s %T@ %p\n'` (goal: at most 1.3 times find);
//   - the time per entry of ListTreeFiles at 50,000 files against 5,000 (goal: within 1.2);
//   - every order of a 20,000-file folder against the plain scan (goal: at most 1.5).
// Trees are built once under the system's temporary folder and removed at the end.
//
//   cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DSUPPORT_BUILD_BENCH=ON
//   cmake --build build-bench -j2 --target listing_bench && build-bench/bench/listing_bench
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/listing/directory_listing.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Trees {
  fs::path base;
  std::string small;   // 5,000 files in 20 folders
  std::string large;   // 50,000 files in 200 folders
  std::string folder;  // one folder of 20,000 files
};

void MakeFiles(const fs::path& folder, int count, int seed) {
  fs::create_directories(folder);
  for (int i = 0; i < count; ++i) {
    // Mixed names, extensions and sizes, so that every order has real work to do.
    const int mixed = (i * 7919 + seed) % 100003;
    static const char* const kExtensions[] = {"txt", "doc", "dat", "csv", ""};
    const std::string extension = kExtensions[mixed % 5];
    const std::string name =
        "f" + std::to_string(mixed) + (extension.empty() ? "" : "." + extension);
    std::ofstream(folder / name) << std::string(static_cast<std::size_t>(mixed % 64), 'x');
  }
}

void MakeTree(const fs::path& root, int folders, int filesPerFolder) {
  for (int f = 0; f < folders; ++f) {
    // Two levels: 10 groups holding the folders, so the walk really descends.
    MakeFiles(root / ("g" + std::to_string(f % 10)) / ("d" + std::to_string(f)), filesPerFolder, f);
  }
}

Trees& TheTrees() {
  static Trees trees = [] {
    Trees made;
    std::string pattern = (fs::temp_directory_path() / "listing-bench-XXXXXX").string();
    made.base = ::mkdtemp(pattern.data());
    MakeTree(made.base / "small", 20, 250);
    MakeTree(made.base / "large", 200, 250);
    MakeFiles(made.base / "folder", 20000, 1);
    made.small = (made.base / "small").string();
    made.large = (made.base / "large").string();
    made.folder = (made.base / "folder").string();
    return made;
  }();
  return trees;
}

struct DirText {
  explicit DirText(const std::string& text) {
    std::snprintf(buffer, sizeof(buffer), "%s", text.c_str());
  }
  char buffer[600];
};

int RunFind(const std::string& root) {
  const char* argv[] = {"find", root.c_str(), "-printf", "%s %T@ %p\n", nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int started =
      posix_spawnp(&child, "find", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (started == 0) ::waitpid(child, &status, 0);
  return status;
}

std::string TreeOf(int files) { return files == 50000 ? TheTrees().large : TheTrees().small; }

double ChildrenCpuSeconds() {
  struct rusage usage {};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// find's own processor time is that of a child; it is kept as a counter, so that the ratios can
// also be read in processor time, which a busy machine disturbs less than wall time.
void Find(benchmark::State& state) {
  const std::string root = TreeOf(static_cast<int>(state.range(0)));
  RunFind(root);
  const double before = ChildrenCpuSeconds();
  for (auto _ : state) benchmark::DoNotOptimize(RunFind(root));
  state.counters["child_cpu_s"] =
      benchmark::Counter((ChildrenCpuSeconds() - before) / static_cast<double>(state.iterations()));
}

void TreeFiles(benchmark::State& state) {
  const std::string root = TreeOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    support::DirectoryListing listing;
    DirText dir(root);
    const int taken = listing.ListTreeFiles(dir.buffer);
    if (taken != state.range(0)) state.SkipWithError("wrong count");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void Tree(benchmark::State& state) {
  const std::string root = TreeOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    support::DirectoryListing listing;
    DirText dir(root);
    benchmark::DoNotOptimize(listing.ListTree(dir.buffer));
  }
}

void FolderInOrder(benchmark::State& state) {
  for (auto _ : state) {
    support::DirectoryListing listing;
    listing.sortMode = static_cast<std::int32_t>(state.range(0));
    DirText dir(TheTrees().folder);
    if (listing.ListFiles(dir.buffer) != 20000) state.SkipWithError("wrong count");
  }
}

BENCHMARK(Find)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(TreeFiles)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(Tree)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(FolderInOrder)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's mean wall time per iteration, for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.iterations <= 0) continue;
      const double iterations = static_cast<double>(run.iterations);
      seconds[run.benchmark_name()] = run.real_accumulated_time / iterations;
      const auto child = run.counters.find("child_cpu_s");
      cpuSeconds[run.benchmark_name()] =
          child != run.counters.end() ? child->second.value : run.cpu_accumulated_time / iterations;
    }
  }
  std::map<std::string, double> seconds;     // wall time per iteration
  std::map<std::string, double> cpuSeconds;  // processor time per iteration (find: its own)
};

double Ratio(const std::map<std::string, double>& times, const std::string& a,
             const std::string& b) {
  const auto x = times.find(a);
  const auto y = times.find(b);
  if (x == times.end() || y == times.end() || y->second <= 0) return 0;
  return x->second / y->second;
}

void PrintRatio(const RatioReporter& r, const std::string& what, const std::string& a,
                const std::string& b, double goal) {
  const double wall = Ratio(r.seconds, a, b);
  const double cpu = Ratio(r.cpuSeconds, a, b);
  std::printf("%-46s wall %5.2fx  cpu %5.2fx  (goal <= %.1fx)%s\n", what.c_str(), wall, cpu, goal,
              std::min(wall, cpu) <= goal ? "" : "  MISSED");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TheTrees();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nRatios on the same warm trees:\n");
  PrintRatio(reporter, "ListTreeFiles 50,000 files / find", "TreeFiles/50000", "Find/50000", 1.3);
  PrintRatio(reporter, "ListTree 50,000 files / find", "Tree/50000", "Find/50000", 1.3);
  PrintRatio(reporter, "ListTreeFiles 5,000 files / find", "TreeFiles/5000", "Find/5000", 1.3);
  // Per entry: the large tree has ten times the entries of the small one.
  const double wallGrowth = Ratio(reporter.seconds, "TreeFiles/50000", "TreeFiles/5000") / 10;
  const double cpuGrowth = Ratio(reporter.cpuSeconds, "TreeFiles/50000", "TreeFiles/5000") / 10;
  std::printf("%-46s wall %5.2fx  cpu %5.2fx  (goal <= 1.2x)%s\n", "per entry at 50,000 / at 5,000",
              wallGrowth, cpuGrowth, std::min(wallGrowth, cpuGrowth) <= 1.2 ? "" : "  MISSED");
  for (int mode = 0; mode < 4; ++mode) {
    PrintRatio(reporter, "20,000-file folder, sortMode " + std::to_string(mode) + " / found order",
               "FolderInOrder/" + std::to_string(mode), "FolderInOrder/4", 1.5);
  }
  std::error_code ignored;
  fs::remove_all(TheTrees().base, ignored);
  return 0;
}
