// Tree copy, purge, listing and directory paths side by side with cp(1), rm(1), find(1) and
// mkdir(1) on the same warm trees, with the ratios printed at the end:
//   - `cp -a` against CopyTreeFiles and CopyTree of 20,000 files of 4 KiB in 100 folders
//     (goal: at most 1.1 times cp);
//   - `rm -rf` against PurgeTree with removeRoot of such a tree (goal: at most 1.05 times rm);
//   - `find -printf` against ListTreeFiles of such a tree (goal: at most 1.1 times find);
//   - the time per file at 50,000 files against 5,000 (goal: within 1.1);
//   - `cp -a` against CopyTreeFiles into a missing target of 2,000, 4,000 and 8,000 files all in
//     the top folder (the target's own folder is filled by the copy: the time per file must not
//     grow with the folder);
//   - CreateDirectoryPath of 2,000 nested paths against `mkdir -p`, and RemoveDirectoryTree of
//     the made tree against `rm -rf`.
// Every tree a step consumes is made again, untimed, before the step. Trees live under the
// system's temporary folder and are removed at the end.
//
//   cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DSUPPORT_BUILD_BENCH=ON
//   cmake --build build-bench -j2 --target trees_bench && build-bench/bench/trees_bench
//   build-bench/bench/trees_bench --interleaved=5   (the ratios to cp and rm alone, each round
//                                                    taking the tool and the library in turn)
//   build-bench/bench/trees_bench --interleaved=5 --growth   (and the time per file at 50,000
//                                                    files against 5,000, measured alike)
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/fileops/directories.h"
#include "support/fileops/tree_copy.h"
#include "support/listing/directory_listing.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

fs::path& Base() {
  static fs::path base = [] {
    std::string pattern = (fs::temp_directory_path() / "trees-bench-XXXXXX").string();
    return fs::path(::mkdtemp(pattern.data()));
  }();
  return base;
}

// `files` files of 4 KiB in 100 folders (10 groups of 10), at base/name.
std::string SourceTree(int files) {
  static std::map<int, std::string> made;
  auto found = made.find(files);
  if (found != made.end()) return found->second;
  const fs::path root = Base() / ("src" + std::to_string(files));
  const std::string block(4096, 'x');
  for (int i = 0; i < files; ++i) {
    const int folder = i % 100;
    const fs::path dir =
        root / ("g" + std::to_string(folder / 10)) / ("d" + std::to_string(folder));
    if (i < 100) fs::create_directories(dir);
    std::ofstream(dir / ("f" + std::to_string(i) + ".dat"), std::ios::binary) << block;
  }
  return made[files] = root.string();
}

// `files` files of 4 KiB all in one folder, at base/flat<files>.
std::string FlatSourceTree(int files) {
  static std::map<int, std::string> made;
  auto found = made.find(files);
  if (found != made.end()) return found->second;
  const fs::path root = Base() / ("flat" + std::to_string(files));
  fs::create_directories(root);
  const std::string block(4096, 'x');
  for (int i = 0; i < files; ++i) {
    std::ofstream(root / ("f" + std::to_string(i) + ".dat"), std::ios::binary) << block;
  }
  return made[files] = root.string();
}

int Run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  int status = -1;
  if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) == 0) {
    ::waitpid(child, &status, 0);
  }
  return status;
}

std::string Target() { return (Base() / "target").string(); }

void RemoveTarget() {
  std::error_code ignored;
  fs::remove_all(Target(), ignored);
}

struct DirText {
  explicit DirText(const std::string& text) {
    std::snprintf(buffer, sizeof buffer, "%s", text.c_str());
  }
  char buffer[600];
};

// One copy per iteration into the target, which is removed again outside the timing.
template <class Copy>
void TimeCopies(benchmark::State& state, Copy copy) {
  for (auto _ : state) {
    if (!copy()) state.SkipWithError("copy failed");
    state.PauseTiming();
    RemoveTarget();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

bool CopyWithCp(const std::string& source) { return Run({"cp", "-a", source, Target()}) == 0; }

bool CopyWithCopyTreeFiles(const std::string& source) {
  support::DirectoryListing listing;
  DirText from(source);
  DirText to(Target());
  return listing.CopyTreeFiles(from.buffer, to.buffer) == 0;
}

void CpA(benchmark::State& state) {
  const std::string source = SourceTree(static_cast<int>(state.range(0)));
  TimeCopies(state, [&] { return CopyWithCp(source); });
}

void CopyTreeFiles(benchmark::State& state) {
  const std::string source = SourceTree(static_cast<int>(state.range(0)));
  TimeCopies(state, [&] { return CopyWithCopyTreeFiles(source); });
}

void CopyTree(benchmark::State& state) {
  const std::string source = SourceTree(static_cast<int>(state.range(0))) + "/*.*";
  TimeCopies(state, [&] { return support::CopyTree(source.c_str(), Target().c_str()) == 0; });
}

int RunFind(const std::string& root) {
  const char* argv[] = {"find", root.c_str(), "-printf", "%s %T@ %p\n", nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  int status = -1;
  if (posix_spawnp(&child, "find", &actions, nullptr, const_cast<char**>(argv), environ) == 0) {
    ::waitpid(child, &status, 0);
  }
  posix_spawn_file_actions_destroy(&actions);
  return status;
}

bool ListWithListTreeFiles(const std::string& source, int files) {
  support::DirectoryListing listing;
  DirText root(source);
  return listing.ListTreeFiles(root.buffer) == files;
}

void FindPrintf(benchmark::State& state) {
  const std::string source = SourceTree(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(RunFind(source));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void ListTreeFiles(benchmark::State& state) {
  const int files = static_cast<int>(state.range(0));
  const std::string source = SourceTree(files);
  for (auto _ : state) {
    if (!ListWithListTreeFiles(source, files)) state.SkipWithError("wrong count");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Into a missing target, all files in its top folder.
void CpAFlat(benchmark::State& state) {
  const std::string source = FlatSourceTree(static_cast<int>(state.range(0)));
  TimeCopies(state, [&] { return CopyWithCp(source); });
}

void CopyTreeFilesFlat(benchmark::State& state) {
  const std::string source = FlatSourceTree(static_cast<int>(state.range(0)));
  TimeCopies(state, [&] { return CopyWithCopyTreeFiles(source); });
}

void RmRf(benchmark::State& state) {
  const std::string source = SourceTree(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    Run({"cp", "-a", source, Target()});
    state.ResumeTiming();
    Run({"rm", "-rf", Target()});
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void PurgeTree(benchmark::State& state) {
  const std::string source = SourceTree(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    Run({"cp", "-a", source, Target()});
    state.ResumeTiming();
    support::DirectoryListing listing;
    DirText root(Target());
    if (listing.PurgeTree(root.buffer, true) != state.range(0)) state.SkipWithError("purge");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// 2,000 paths four levels deep below 20 first levels.
std::vector<std::string> NestedPaths() {
  std::vector<std::string> paths;
  for (int i = 0; i < 2000; ++i) {
    paths.push_back(Target() + "/a" + std::to_string(i % 20) + "/b" + std::to_string(i % 200) +
                    "/c" + std::to_string(i % 1000) + "/d" + std::to_string(i));
  }
  return paths;
}

void MkdirP(benchmark::State& state) {
  std::vector<std::string> args = {"mkdir", "-p"};
  for (const std::string& path : NestedPaths()) args.push_back(path);
  for (auto _ : state) {
    Run(args);
    state.PauseTiming();
    RemoveTarget();
    state.ResumeTiming();
  }
}

void CreateDirectoryPath(benchmark::State& state) {
  const std::vector<std::string> paths = NestedPaths();
  for (auto _ : state) {
    for (const std::string& path : paths) {
      DirText text(path);
      if (!support::CreateDirectoryPath(text.buffer)) state.SkipWithError("not made");
    }
    state.PauseTiming();
    RemoveTarget();
    state.ResumeTiming();
  }
}

void MakeNested() {
  for (const std::string& path : NestedPaths()) fs::create_directories(path);
}

void RmRfEmpty(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    MakeNested();
    state.ResumeTiming();
    Run({"rm", "-rf", Target()});
  }
}

void RemoveDirectoryTree(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    MakeNested();
    state.ResumeTiming();
    DirText root(Target());
    if (!support::RemoveDirectoryTree(root.buffer)) state.SkipWithError("not removed");
  }
}

// The tree sizes: 20,000 files against the tools, 5,000 and 50,000 for the cost per file.
void TreeSizes(benchmark::internal::Benchmark* b) {
  b->Arg(5000)->Arg(20000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(5);
}

BENCHMARK(CpA)->Apply(TreeSizes);
BENCHMARK(CopyTreeFiles)->Apply(TreeSizes);
BENCHMARK(CopyTree)->Apply(TreeSizes);
BENCHMARK(FindPrintf)->Apply(TreeSizes);
BENCHMARK(ListTreeFiles)->Apply(TreeSizes);
BENCHMARK(CpAFlat)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(CopyTreeFilesFlat)
    ->Arg(2000)
    ->Arg(4000)
    ->Arg(8000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(RmRf)->Apply(TreeSizes);
BENCHMARK(PurgeTree)->Apply(TreeSizes);
BENCHMARK(MkdirP)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(CreateDirectoryPath)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(RmRfEmpty)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(RemoveDirectoryTree)->Unit(benchmark::kMillisecond)->Iterations(5);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.iterations > 0) {
        seconds[run.benchmark_name()] =
            run.real_accumulated_time / static_cast<double>(run.iterations);
      }
    }
  }
  std::map<std::string, double> seconds;
};

double Ratio(const RatioReporter& r, const std::string& a, const std::string& b) {
  const auto x = r.seconds.find(a);
  const auto y = r.seconds.find(b);
  if (x == r.seconds.end() || y == r.seconds.end() || y->second <= 0) return 0;
  return x->second / y->second;
}

void PrintRatio(const std::string& what, double ratio, double goal) {
  std::printf("%-52s %5.2fx  (goal <= %.2fx)%s\n", what.c_str(), ratio, goal,
              ratio <= goal ? "" : "  MISSED");
}

// A copy starts with the writes of the step before it on disk, so that neither side pays for the
// other's write-back. A removal does not: removing a tree whose blocks were written waits on
// the disk's journal, by seconds that vary from round to round far more than the tools differ,
// while removing one just made measures the work of the tool itself.
enum class Flush { First, No };

double Seconds(const std::function<void()>& step, Flush flush = Flush::First) {
  if (flush == Flush::First) ::sync();
  const auto start = std::chrono::steady_clock::now();
  step();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

using Best = std::map<std::string, double>;

// Keeps the fastest time of each step.
void Keep(Best& best, const std::string& what, double seconds) {
  const auto found = best.find(what);
  if (found == best.end() || seconds < found->second) best[what] = seconds;
}

// One round of every step on a tree of `files` files, the tool and the library in turn.
void TimeRound(int files, Best& best) {
  const std::string source = SourceTree(files);
  const auto keep = [&](const char* what, double seconds) { Keep(best, what, seconds); };
  RemoveTarget();
  keep("cp", Seconds([&] { CopyWithCp(source); }));
  RemoveTarget();
  keep("CopyTreeFiles", Seconds([&] { CopyWithCopyTreeFiles(source); }));
  RemoveTarget();
  keep("CopyTree",
       Seconds([&] { support::CopyTree((source + "/*.*").c_str(), Target().c_str()); }));
  RemoveTarget();
  Run({"cp", "-a", source, Target()});
  keep("rm", Seconds([&] { Run({"rm", "-rf", Target()}); }, Flush::No));
  Run({"cp", "-a", source, Target()});
  keep("PurgeTree", Seconds(
                        [&] {
                          support::DirectoryListing listing;
                          DirText root(Target());
                          listing.PurgeTree(root.buffer, true);
                        },
                        Flush::No));
  RemoveTarget();
  keep("find", Seconds([&] { RunFind(source); }, Flush::No));
  keep("ListTreeFiles", Seconds([&] { ListWithListTreeFiles(source, files); }, Flush::No));
}

// On a shared machine the load changes between two benchmarks run one after the other: here
// each round times the tool and the library in turn on the 20,000-file tree, and the fastest
// round of each is compared. With growth, each round also times every step on trees of 5,000 and
// 50,000 files, for the time per file of the larger against the smaller, the tools' own beside.
void InterleavedRatios(int rounds, bool growth) {
  Best best, small, large;
  for (int round = 0; round < rounds; ++round) {
    TimeRound(20000, best);
    if (growth) {
      TimeRound(5000, small);
      TimeRound(50000, large);
    }
  }
  std::printf("Fastest of %d interleaved rounds, 20,000 files (wall time):\n", rounds);
  for (const auto& [what, seconds] : best) std::printf("  %-14s %7.3f s\n", what.c_str(), seconds);
  PrintRatio("CopyTreeFiles / cp -a", best["CopyTreeFiles"] / best["cp"], 1.1);
  PrintRatio("CopyTree / cp -a", best["CopyTree"] / best["cp"], 1.1);
  PrintRatio("PurgeTree(removeRoot) / rm -rf", best["PurgeTree"] / best["rm"], 1.05);
  PrintRatio("ListTreeFiles / find -printf", best["ListTreeFiles"] / best["find"], 1.1);
  if (!growth) return;
  // The file system's own cost per file grows too (ext4's folders of 500 files against 50): the
  // tool doing the same work shows how much (find's own is flattered by its process start, which
  // weighs more at 5,000 files).
  const std::map<std::string, std::string> toolOf = {
      {"CopyTree", "cp"}, {"CopyTreeFiles", "cp"}, {"PurgeTree", "rm"}, {"ListTreeFiles", "find"}};
  const auto growthOf = [&](const std::string& what) {
    return (large[what] / 50000) / (small[what] / 5000);
  };
  std::printf("Time per file at 50,000 / at 5,000 files (fastest of %d rounds each):\n", rounds);
  for (const auto& [what, tool] : toolOf) {
    char label[96];
    std::snprintf(label, sizeof label, "%s (%s itself %.2fx)", what.c_str(), tool.c_str(),
                  growthOf(tool));
    PrintRatio(label, growthOf(what), 1.1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // --interleaved=N: only the ratios to cp and rm, from N rounds taking the two sides in turn;
  // --growth after it adds the time per file at 50,000 against 5,000 files, measured alike.
  if (argc >= 2 && std::strncmp(argv[1], "--interleaved=", 14) == 0) {
    const bool growth = argc == 3 && std::strcmp(argv[2], "--growth") == 0;
    InterleavedRatios(std::max(1, std::atoi(argv[1] + 14)), growth);
    std::error_code ignored;
    fs::remove_all(Base(), ignored);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  for (const int files : {5000, 20000, 50000}) SourceTree(files);
  for (const int files : {2000, 4000, 8000}) FlatSourceTree(files);
  RatioReporter r;
  benchmark::RunSpecifiedBenchmarks(&r);
  // The benchmark names carry the wrapper's "/iterations:5" suffix.
  const auto name = [](const std::string& base) { return base + "/iterations:5"; };
  std::printf("\nRatios on the same warm trees (wall time):\n");
  PrintRatio("CopyTreeFiles 20,000 files / cp -a",
             Ratio(r, name("CopyTreeFiles/20000"), name("CpA/20000")), 1.1);
  PrintRatio("CopyTree 20,000 files / cp -a", Ratio(r, name("CopyTree/20000"), name("CpA/20000")),
             1.1);
  PrintRatio("PurgeTree(removeRoot) 20,000 files / rm -rf",
             Ratio(r, name("PurgeTree/20000"), name("RmRf/20000")), 1.05);
  PrintRatio("ListTreeFiles 20,000 files / find -printf",
             Ratio(r, name("ListTreeFiles/20000"), name("FindPrintf/20000")), 1.1);
  for (const char* op : {"CopyTreeFiles", "CopyTree", "PurgeTree", "ListTreeFiles"}) {
    PrintRatio(std::string(op) + " per file at 50,000 / at 5,000",
               Ratio(r, name(std::string(op) + "/50000"), name(std::string(op) + "/5000")) / 10,
               1.1);
  }
  // The benchmarks of the flat folder run three iterations.
  const auto flat = [](const std::string& base) { return base + "/iterations:3"; };
  for (const char* files : {"2000", "4000", "8000"}) {
    PrintRatio(std::string("CopyTreeFiles, missing target, ") + files + " in one folder / cp -a",
               Ratio(r, flat(std::string("CopyTreeFilesFlat/") + files),
                     flat(std::string("CpAFlat/") + files)),
               1.2);
  }
  PrintRatio("CopyTreeFiles one folder, per file at 8,000 / at 2,000",
             Ratio(r, flat("CopyTreeFilesFlat/8000"), flat("CopyTreeFilesFlat/2000")) / 4, 1.2);
  std::printf("%-52s %5.2fx\n", "CreateDirectoryPath 2,000 paths / mkdir -p",
              Ratio(r, name("CreateDirectoryPath"), name("MkdirP")));
  std::printf("%-52s %5.2fx\n", "RemoveDirectoryTree / rm -rf (empty folders)",
              Ratio(r, name("RemoveDirectoryTree"), name("RmRfEmpty")));
  std::error_code ignored;
  fs::remove_all(Base(), ignored);
  return 0;
}
