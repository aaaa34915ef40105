// The tables against the tool people would use instead, on the same warm tree: 50,000 files in
// 200 folders, walked by `find DIR -printf '%s %T@ %p\n'` and by the library.
//
// CollectTreeFiles keeps at most 2000 files, so the tree holds exactly 2000 ".dat" files among
// 48,000 ".txt" files: a collection with the list "DAT" reads and filters every one of the 50,000
// entries (one read per folder, split in memory) and takes and sorts 2000. GatherTreeFiles with
// the empty list appends all 50,000. Both are compared with find, and the bare walk (the platform's
// directory reading alone) shows what the tables add on top of it.
//
// The appends of a growing table are measured on their own at 10,000 and 100,000 entries: the
// time per append must stay the same (linear growth).
//
// After the Google Benchmark report, the program prints the ratios of the medians of its own
// runs, in processor time (the find process's and the library's), which a busy machine disturbs
// far less than wall time. Run: cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release
// -DSUPPORT_BUILD_BENCH=ON && cmake --build build-bench --target tables_bench &&
// build-bench/bench/tables_bench
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/fileops/gathered_append.h"
#include "support/fileops/growing_tables.h"
#include "support/fileops/sorted_tables.h"
#include "support/platform/drive_table.h"
#include "support/platform/platform.h"
#include "support/walk/tree_walk.h"

namespace {

namespace fs = std::filesystem;

constexpr int kTopFolders = 20;
constexpr int kLeafFolders = 10;      // per top folder: 200 folders holding files
constexpr int kFilesPerFolder = 250;  // 50,000 files
constexpr int kDatEvery = 25;         // 2000 ".dat" files
constexpr char kDrive[] = "B:\\tree";

fs::path benchRoot;

void BuildTree() {
  std::string pattern = (fs::temp_directory_path() / "brelvant-bench-XXXXXX").string();
  benchRoot = ::mkdtemp(pattern.data());
  int file = 0;
  for (int top = 0; top < kTopFolders; ++top) {
    for (int leaf = 0; leaf < kLeafFolders; ++leaf) {
      const fs::path folder =
          benchRoot / "tree" / ("top" + std::to_string(top)) / ("leaf" + std::to_string(leaf));
      fs::create_directories(folder);
      for (int i = 0; i < kFilesPerFolder; ++i, ++file) {
        const char* extension = file % kDatEvery == 0 ? ".dat" : ".txt";
        std::ofstream(folder / ("file" + std::to_string(file) + extension)) << file;
      }
    }
  }
  ::setenv("BRELVANT_DRIVES", (benchRoot / "no-drive-table").c_str(), 1);
  support::platform::ReloadDriveTable();
  support::platform::SetDriveMapping('B', support::platform::DriveKind::Fixed, benchRoot.c_str());
}

void RunFind() {
  const std::string command =
      "find '" + (benchRoot / "tree").string() + "' -printf '%s %T@ %p\\n' > /dev/null";
  if (std::system(command.c_str()) != 0) std::abort();
}

struct CountingVisitor : support::walk::TreeVisitor {
  support::walk::WalkStep EnterFolder(const support::walk::WalkFolder& folder) override {
    entries += folder.count;
    return support::walk::WalkStep::Continue;
  }
  std::int64_t entries = 0;
};

std::int64_t RunWalk() {
  CountingVisitor visitor;
  support::walk::WalkTree(kDrive, visitor);
  return visitor.entries;
}

void RunCollect() {
  if (support::CollectTreeFiles(kDrive, "DAT", 0) != 2000) std::abort();
}

void RunGather() {
  std::int32_t depth = 0;
  if (support::GatherTreeFiles(kDrive, "", 0, depth) !=
      kTopFolders * kLeafFolders * kFilesPerFolder) {
    std::abort();
  }
}

void RunAppends(std::int32_t n) {
  support::GatheredBlock table{};
  support::tables::BeginGatheredRun(table, sizeof(support::TreeRecord));
  support::TreeRecord record{};
  for (std::int32_t i = 0; i < n; ++i) {
    record.size = static_cast<std::uint32_t>(i);
    if (!support::tables::AppendGathered(table, &record)) std::abort();
  }
  support::platform::LocalFreeBlock(table.handle);
}

void Find(benchmark::State& state) {
  for (auto _ : state) RunFind();
}
void Walk(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(RunWalk());
}
void CollectTreeFiles(benchmark::State& state) {
  for (auto _ : state) RunCollect();
}
void GatherTreeFiles(benchmark::State& state) {
  for (auto _ : state) RunGather();
}
void Appends(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  for (auto _ : state) RunAppends(n);
  state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(Find)->Unit(benchmark::kMillisecond);
BENCHMARK(Walk)->Unit(benchmark::kMillisecond);
BENCHMARK(CollectTreeFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(GatherTreeFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(Appends)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// User and system time of this process, or of its finished children (find runs as one).
double CpuSeconds(int who) {
  struct rusage usage {};
  ::getrusage(who, &usage);
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

long MinorFaults() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// The machine is shared, so wall time says little; the processor time each side spends does.
double MedianCpuSeconds(const std::function<void()>& run, int who = RUSAGE_SELF, int times = 7) {
  std::vector<double> seconds;
  for (int i = 0; i < times; ++i) {
    const double start = CpuSeconds(who);
    run();
    seconds.push_back(CpuSeconds(who) - start);
  }
  std::sort(seconds.begin(), seconds.end());
  return seconds[seconds.size() / 2];
}

void PrintRatios() {
  const double find = MedianCpuSeconds(RunFind, RUSAGE_CHILDREN);
  const double walk = MedianCpuSeconds([] { RunWalk(); });
  const double collect = MedianCpuSeconds(RunCollect);
  const double gather = MedianCpuSeconds(RunGather);
  std::printf(
      "\nprocessor time (user + system), medians of 7 warm runs, 50,000 files in 200 folders:\n");
  std::printf("  find -printf        %8.1f ms\n", find * 1e3);
  std::printf("  bare walk           %8.1f ms  %.2fx find\n", walk * 1e3, walk / find);
  std::printf("  CollectTreeFiles    %8.1f ms  %.2fx find\n", collect * 1e3, collect / find);
  std::printf("  GatherTreeFiles     %8.1f ms  %.2fx find\n", gather * 1e3, gather / find);
  // glibc hands blocks above its mmap threshold out as fresh pages, which the kernel faults in
  // on first touch, and keeps smaller ones for reuse; that threshold grows with the blocks freed.
  // Fixed at 64 KiB, every block of both sizes is fresh memory, so both pay the same per page.
  ::mallopt(M_MMAP_THRESHOLD, 64 * 1024);
  for (const std::int32_t n : {10000, 100000}) {
    const long faultsBefore = MinorFaults();
    const double seconds = MedianCpuSeconds([n] { RunAppends(n); });
    const double faults = (MinorFaults() - faultsBefore) / 7.0;
    std::printf("%7d appends of %zu-byte TreeRecords: %6.1f ns each, %.2f page faults each\n", n,
                sizeof(support::TreeRecord), seconds * 1e9 / n, faults / n);
  }
}

}  // namespace

int main(int argc, char** argv) {
  BuildTree();
  RunFind();  // warm the tree
  RunWalk();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintRatios();
  std::error_code ignored;
  fs::remove_all(benchRoot, ignored);
  return 0;
}
