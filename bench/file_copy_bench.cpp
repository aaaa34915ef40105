// One file of 512 MiB (warm in the page cache) copied by `cp` and by the library, side by side:
// CopyFileLong, CopyFileWithOptions with times and attributes, and CopyFileLong with both paths
// long (more than 255 characters, reached from inside their folders).
//
// A second benchmark copies a folder of 5,000 files of 1 KiB file by file with CopyFileLong,
// beside one `cp -r` of the folder: the cost of one copy, as a tree copy pays it.
//
// Run (release build configured with -DSUPPORT_BUILD_BENCH=ON):
//   cmake --build build -j2 --target file_copy_bench && build/bench/file_copy_bench
// The file is made once in a fresh folder under $TMPDIR (else /tmp) and removed at the end;
// BENCH_COPY_MIB sets another size. Each iteration times `cp SOURCE TARGET` and the library's
// copy in turn (the target removed before each, outside the timing); the time shown is the
// library's, and the counters give both and lib_per_cp, the ratio of the two wall-clock times
// (below 1: faster than cp).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "support/fileops/file_copy.h"
#include "support/platform/platform.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSmallFiles = 5000;

// The drive form of a POSIX path on the built-in drive Z: ("/tmp/x" is "Z:\tmp\x").
std::string DriveForm(const std::string& posix) {
  std::string path = "Z:" + posix;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

class Files {
 public:
  static const Files& Get() {
    static Files files;
    return files;
  }
  std::string source, target, longSource, longTarget;
  std::size_t bytes = 0;
  // Many small files for the cost of one copy: the folder and its files' names.
  std::string smallFolder, smallCopy;
  std::vector<std::string> smallNames;

  ~Files() {
    const std::string command = "rm -rf '" + root_ + "'";
    if (!root_.empty() && std::system(command.c_str()) != 0) std::perror("rm");
  }

 private:
  Files() {
    ::setenv("BRELVANT_DRIVES", "/nonexistent/brelvant-drives", 1);
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/brelvant-copy-bench-XXXXXX";
    root_ = ::mkdtemp(pattern.data()) ? pattern : "";
    const char* mib = std::getenv("BENCH_COPY_MIB");
    bytes = static_cast<std::size_t>(mib ? std::atol(mib) : 512) << 20;
    source = root_ + "/source.bin";
    target = root_ + "/target.bin";
    // Two folders whose drive forms are about 240 characters, so both file paths are long.
    std::string deepA = root_ + "/" + std::string(100, 'a');
    std::string deepB = root_ + "/" + std::string(100, 'b');
    ::mkdir(deepA.c_str(), 0755);
    ::mkdir(deepB.c_str(), 0755);
    while (DriveForm(deepA).size() < 230) {
      deepA += "/" + std::string(std::min<std::size_t>(60, 240 - DriveForm(deepA).size()), 'c');
      deepB += "/" + std::string(std::min<std::size_t>(60, 240 - DriveForm(deepB).size()), 'd');
      ::mkdir(deepA.c_str(), 0755);
      ::mkdir(deepB.c_str(), 0755);
    }
    longSource = deepA + "/" + std::string(30, 's') + ".bin";
    longTarget = deepB + "/" + std::string(30, 't') + ".bin";
    Fill(source);
    Fill(longSource);
    smallFolder = root_ + "/small";
    smallCopy = root_ + "/small-copy";
    ::mkdir(smallFolder.c_str(), 0755);
    const std::string content(1024, 'x');
    for (int i = 0; i < kSmallFiles; ++i) {
      smallNames.push_back("file" + std::to_string(i) + ".txt");
      const std::string path = smallFolder + "/" + smallNames.back();
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd >= 0 && ::write(fd, content.data(), content.size()) < 0) std::perror(path.c_str());
      if (fd >= 0) ::close(fd);
    }
  }
  void Fill(const std::string& path) const {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::string block(1 << 20, '\0');
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 31 + i / 4099);
    for (std::size_t done = 0; fd >= 0 && done < bytes; done += block.size()) {
      if (::write(fd, block.data(), block.size()) < 0) std::perror(path.c_str());
    }
    if (fd >= 0) ::close(fd);
  }
  std::string root_;
};

double Seconds(const std::function<void()>& work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void RunCp(const std::string& from, const std::string& to, const char* option = nullptr) {
  const char* argv[] = {"cp", from.c_str(), to.c_str(), nullptr, nullptr};
  // With an option: cp OPTION FROM TO.
  if (option != nullptr) {
    argv[3] = argv[2];
    argv[2] = argv[1];
    argv[1] = option;
  }
  pid_t child = 0;
  if (::posix_spawnp(&child, "cp", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
    return;
  }
  int status = 0;
  ::waitpid(child, &status, 0);
}

// Times cp and the library's copy of the same file in turn.
void Compare(benchmark::State& state, const std::string& from, const std::string& to,
             const std::function<int()>& copy) {
  double cpSeconds = 0;
  double libSeconds = 0;
  for (auto _ : state) {
    ::unlink(to.c_str());
    cpSeconds += Seconds([&] { RunCp(from, to); });
    ::unlink(to.c_str());
    int result = -1;
    const double seconds = Seconds([&] { result = copy(); });
    libSeconds += seconds;
    if (result != support::CopyDone) state.SkipWithError("the copy failed");
    state.SetIterationTime(seconds);
  }
  ::unlink(to.c_str());
  const double n = static_cast<double>(state.iterations());
  state.counters["cp_ms"] = cpSeconds / n * 1e3;
  state.counters["lib_ms"] = libSeconds / n * 1e3;
  state.counters["lib_per_cp"] = libSeconds / cpSeconds;
  state.SetBytesProcessed(static_cast<std::int64_t>(Files::Get().bytes) * state.iterations());
}

void BM_CopyFileLong(benchmark::State& state) {
  const Files& files = Files::Get();
  const std::string source = DriveForm(files.source);
  const std::string target = DriveForm(files.target);
  Compare(state, files.source, files.target,
          [&] { return support::CopyFileLong(source.c_str(), target.c_str()); });
}

void BM_CopyFileWithOptionsAll(benchmark::State& state) {
  const Files& files = Files::Get();
  const std::string source = DriveForm(files.source);
  const std::string target = DriveForm(files.target);
  Compare(state, files.source, files.target, [&] {
    return support::CopyFileWithOptions(source.c_str(), target.c_str(), true, true, 0);
  });
}

void BM_CopyFileLongBothLong(benchmark::State& state) {
  const Files& files = Files::Get();
  const std::string source = DriveForm(files.longSource);
  const std::string target = DriveForm(files.longTarget);
  if (source.size() <= 255 || target.size() <= 255) {
    state.SkipWithError("the paths are not long");
    return;
  }
  Compare(state, files.longSource, files.longTarget,
          [&] { return support::CopyFileLong(source.c_str(), target.c_str()); });
}

void RemoveTree(const std::string& path) {
  const std::string command = "rm -rf '" + path + "'";
  if (std::system(command.c_str()) != 0) std::perror("rm");
}

// The cost of one copy: a folder of small files copied file by file with CopyFileLong (as a
// tree copy does), beside one `cp -r --preserve=timestamps` of the whole folder.
void BM_CopyFileLongSmallFiles(benchmark::State& state) {
  const Files& files = Files::Get();
  std::vector<std::string> sources, targets;
  for (const std::string& name : files.smallNames) {
    sources.push_back(DriveForm(files.smallFolder + "/" + name));
    targets.push_back(DriveForm(files.smallCopy + "/" + name));
  }
  double cpSeconds = 0;
  double libSeconds = 0;
  for (auto _ : state) {
    RemoveTree(files.smallCopy);
    cpSeconds += Seconds([&] { RunCp(files.smallFolder, files.smallCopy, "-r"); });
    RemoveTree(files.smallCopy);
    ::mkdir(files.smallCopy.c_str(), 0755);
    bool allDone = true;
    const double seconds = Seconds([&] {
      for (std::size_t i = 0; i < sources.size(); ++i) {
        allDone &=
            support::CopyFileLong(sources[i].c_str(), targets[i].c_str()) == support::CopyDone;
      }
    });
    libSeconds += seconds;
    if (!allDone) state.SkipWithError("a copy failed");
    state.SetIterationTime(seconds);
  }
  RemoveTree(files.smallCopy);
  const double n = static_cast<double>(state.iterations()) * kSmallFiles;
  state.counters["cp_us_per_file"] = cpSeconds / n * 1e6;
  state.counters["lib_us_per_file"] = libSeconds / n * 1e6;
  state.counters["lib_per_cp"] = libSeconds / cpSeconds;
}

}  // namespace

BENCHMARK(BM_CopyFileLongSmallFiles)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_CopyFileLong)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BM_CopyFileWithOptionsAll)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BM_CopyFileLongBothLong)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
