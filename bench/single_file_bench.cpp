// One call per file, as host programs work: every single-file call of the library over folders
// of 1,000, 10,000 and 50,000 files, side by side with the libc call a Linux program would make
// (or one `cp -r` of the folder for the copies), in interleaved rounds on the same machine:
//
//   create       OpenStream("w") + fclose          fopen("w") + fclose
//   rename       RenameFile                        rename
//   move         MoveFileLong, same folder         rename
//   move across  MoveFileLong, to another folder   rename
//   exists       FileExists, existing / missing    stat
//   attributes   GetFileAttributesA, existing / missing   stat
//   read-only    SetReadOnly(true)                 chmod 0444
//   copy         CopyFileLong, CopyFileWithOptions cp -r --preserve=timestamps, cp -r
//   remove       RemoveFile                        unlink
//
// Printed per call and folder size: the time per file of each side, their ratio (library / libc,
// best round of each), the growth of the library's time per file from 1,000 files to the larger
// folders (goal: at most 1.2; the ratio goals are 2 for the calls and 1.5 for copies), the growth
// of libc's own (the file system's lookups in a larger folder cost more too) and the library's
// growth beyond libc's.
//
//   cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUPPORT_BUILD_BENCH=ON
//   cmake --build build -j2 --target single_file_bench
//   build/bench/single_file_bench [--rounds=3] [--sizes=1000,10000,50000] [--cpu]
//   build/bench/single_file_bench --memory [--sizes=50000,500000]
//
// --memory reports the peak resident memory that ListTreeFiles, GatherTreeFiles, CopyTree and
// PurgeTree add over trees of that many files (1,000 files a folder), each run in a child process
// of its own, beside what their records need, and what the name index holds for one folder.
// --cpu measures processor time (this process's and cp's, user and system) instead of the
// elapsed time: on a machine shared with other work it keeps the ratios from following the load.
// Folders live under $TMPDIR (else /tmp) and are removed at the end.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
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

#include "support/fileops/file_copy.h"
#include "support/fileops/growing_tables.h"
#include "support/fileops/long_path.h"
#include "support/fileops/tree_copy.h"
#include "support/foundation/file_access.h"
#include "support/listing/directory_listing.h"
#include "support/platform/platform.h"
#include "support/platform/posix/name_index.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace platform = support::platform;
using Clock = std::chrono::steady_clock;

fs::path& Base() {
  static fs::path base = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/single-file-bench-XXXXXX";
    return fs::path(::mkdtemp(pattern.data()));
  }();
  return base;
}

// The drive form of a POSIX path on the built-in drive Z: ("/tmp/x" is "Z:\tmp\x").
std::string DriveForm(const std::string& posix) {
  std::string path = "Z:" + posix;
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

void Run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  int status = 0;
  if (::posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) == 0) {
    ::waitpid(child, &status, 0);
  }
}

void Fresh(const fs::path& folder) {
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  fs::create_directories(folder);
}

std::string Name(char prefix, int i) { return prefix + std::to_string(i) + ".txt"; }

const char kContent[] = "one line of a report, as host programs write them\n";

// One step: each side runs over all n files of its own folders.
struct Step {
  const char* what;
  std::function<void(int n)> library;
  std::function<void(int n)> libc;
  double goal;
};

// The library works in lib/, libc in sys/; each step leaves both as the next one needs them.
std::vector<Step> Steps() {
  const std::string lib = (Base() / "lib").string(), sys = (Base() / "sys").string();
  const std::string lib2 = (Base() / "lib2").string(), sys2 = (Base() / "sys2").string();
  const std::string libCopy = (Base() / "libcopy").string();
  const std::string sysCopy = (Base() / "syscopy").string();
  const std::string L = DriveForm(lib), L2 = DriveForm(lib2), LC = DriveForm(libCopy);
  struct stat status;
  return {
      {"create",
       [=](int n) {
         for (int i = 0; i < n; ++i) {
           std::FILE* f = platform::OpenStream((L + "\\" + Name('f', i)).c_str(), "wb");
           if (f) std::fputs(kContent, f), std::fclose(f);
         }
       },
       [=](int n) {
         for (int i = 0; i < n; ++i) {
           std::FILE* f = std::fopen((sys + "/" + Name('f', i)).c_str(), "wb");
           if (f) std::fputs(kContent, f), std::fclose(f);
         }
       },
       2},
      {"rename",
       [=](int n) {
         for (int i = 0; i < n; ++i) {
           platform::RenameFile((L + "\\" + Name('f', i)).c_str(),
                                (L + "\\" + Name('g', i)).c_str());
         }
       },
       [=](int n) {
         for (int i = 0; i < n; ++i) {
           std::rename((sys + "/" + Name('f', i)).c_str(), (sys + "/" + Name('g', i)).c_str());
         }
       },
       2},
      {"move same folder",
       [=](int n) {
         for (int i = 0; i < n; ++i) {
           support::MoveFileLong((L + "\\" + Name('g', i)).c_str(),
                                 (L + "\\" + Name('h', i)).c_str());
         }
       },
       [=](int n) {
         for (int i = 0; i < n; ++i) {
           std::rename((sys + "/" + Name('g', i)).c_str(), (sys + "/" + Name('h', i)).c_str());
         }
       },
       2},
      {"move across folders",
       [=](int n) {
         for (int i = 0; i < n; ++i) {
           support::MoveFileLong((L + "\\" + Name('h', i)).c_str(),
                                 (L2 + "\\" + Name('h', i)).c_str());
         }
       },
       [=](int n) {
         for (int i = 0; i < n; ++i) {
           std::rename((sys + "/" + Name('h', i)).c_str(), (sys2 + "/" + Name('h', i)).c_str());
         }
       },
       2},
      {"FileExists existing",
       [=](int n) {
         for (int i = 0; i < n; ++i) support::FileExists((L2 + "\\" + Name('h', i)).c_str());
       },
       [=, &status](int n) {
         for (int i = 0; i < n; ++i) ::stat((sys2 + "/" + Name('h', i)).c_str(), &status);
       },
       2},
      {"FileExists missing",
       [=](int n) {
         for (int i = 0; i < n; ++i) support::FileExists((L2 + "\\" + Name('m', i)).c_str());
       },
       [=, &status](int n) {
         for (int i = 0; i < n; ++i) ::stat((sys2 + "/" + Name('m', i)).c_str(), &status);
       },
       2},
      {"GetFileAttributesA existing",
       [=](int n) {
         for (int i = 0; i < n; ++i)
           platform::GetFileAttributesA((L2 + "\\" + Name('h', i)).c_str());
       },
       [=, &status](int n) {
         for (int i = 0; i < n; ++i) ::stat((sys2 + "/" + Name('h', i)).c_str(), &status);
       },
       2},
      {"GetFileAttributesA missing",
       [=](int n) {
         for (int i = 0; i < n; ++i)
           platform::GetFileAttributesA((L2 + "\\" + Name('m', i)).c_str());
       },
       [=, &status](int n) {
         for (int i = 0; i < n; ++i) ::stat((sys2 + "/" + Name('m', i)).c_str(), &status);
       },
       2},
      {"CopyFileLong",
       [=](int n) {
         Fresh(libCopy);
         for (int i = 0; i < n; ++i) {
           support::CopyFileLong((L2 + "\\" + Name('h', i)).c_str(),
                                 (LC + "\\" + Name('h', i)).c_str());
         }
       },
       [=](int) {
         std::error_code ignored;
         fs::remove_all(sysCopy, ignored);
         Run({"cp", "-r", "--preserve=timestamps", sys2, sysCopy});
       },
       1.5},
      {"CopyFileWithOptions",
       [=](int n) {
         Fresh(libCopy);
         for (int i = 0; i < n; ++i) {
           support::CopyFileWithOptions((L2 + "\\" + Name('h', i)).c_str(),
                                        (LC + "\\" + Name('h', i)).c_str());
         }
       },
       [=](int) {
         std::error_code ignored;
         fs::remove_all(sysCopy, ignored);
         Run({"cp", "-r", sys2, sysCopy});
       },
       1.5},
      {"SetReadOnly",
       [=](int n) {
         for (int i = 0; i < n; ++i) support::SetReadOnly((L2 + "\\" + Name('h', i)).c_str(), true);
       },
       [=](int n) {
         for (int i = 0; i < n; ++i) ::chmod((sys2 + "/" + Name('h', i)).c_str(), 0444);
       },
       2},
      {"RemoveFile",
       [=](int n) {
         for (int i = 0; i < n; ++i) platform::RemoveFile((L2 + "\\" + Name('h', i)).c_str());
       },
       [=](int n) {
         for (int i = 0; i < n; ++i) ::unlink((sys2 + "/" + Name('h', i)).c_str());
       },
       2},
  };
}

// With --cpu the processor time of this process and of the children it waited for (cp), which
// other work on a shared machine does not stretch as it stretches the elapsed time.
bool processorTime = false;

double ProcessorSeconds() {
  struct rusage self, children;
  ::getrusage(RUSAGE_SELF, &self);
  ::getrusage(RUSAGE_CHILDREN, &children);
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec * 1e-6; };
  return seconds(self.ru_utime) + seconds(self.ru_stime) + seconds(children.ru_utime) +
         seconds(children.ru_stime);
}

double Seconds(const std::function<void()>& work) {
  if (processorTime) {
    const double start = ProcessorSeconds();
    work();
    return ProcessorSeconds() - start;
  }
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Best {
  double library = 1e30, libc = 1e30;
};

// Every step for one folder size, `rounds` times, each round taking the library and libc in
// turn; the fastest round of each side counts.
std::vector<Best> Measure(int n, int rounds) {
  const std::vector<Step> steps = Steps();
  std::vector<Best> best(steps.size());
  for (int round = 0; round < rounds; ++round) {
    for (const char* folder : {"lib", "sys", "lib2", "sys2"}) Fresh(Base() / folder);
    platform::posix::ForgetFolderNames();
    for (std::size_t s = 0; s < steps.size(); ++s) {
      const Step& step = steps[s];
      if (std::strcmp(step.what, "RemoveFile") == 0) {
        // Read-only files are not removed (as on Windows): the bits SetReadOnly left go first,
        // untimed, on both sides.
        for (int i = 0; i < n; ++i) {
          ::chmod((Base() / "lib2" / Name('h', i)).c_str(), 0644);
          ::chmod((Base() / "sys2" / Name('h', i)).c_str(), 0644);
        }
      }
      const double library = Seconds([&] { step.library(n); });
      const double libc = Seconds([&] { step.libc(n); });
      best[s].library = std::min(best[s].library, library / n);
      best[s].libc = std::min(best[s].libc, libc / n);
    }
  }
  return best;
}

std::vector<int> Sizes(const std::string& text) {
  std::vector<int> sizes;
  std::size_t at = 0;
  while (at < text.size()) {
    sizes.push_back(std::atoi(text.c_str() + at));
    const std::size_t comma = text.find(',', at);
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return sizes;
}

void PrintLoad() {
  double load[3] = {0, 0, 0};
  if (::getloadavg(load, 3) == 3) {
    std::printf("load average: %.2f %.2f %.2f on %ld processors\n", load[0], load[1], load[2],
                ::sysconf(_SC_NPROCESSORS_ONLN));
  }
}

void Speed(const std::vector<int>& sizes, int rounds) {
  PrintLoad();
  std::printf("%s\n",
              processorTime ? "processor time (user + system, cp included)" : "elapsed time");
  std::map<int, std::vector<Best>> results;
  for (int n : sizes) results[n] = Measure(n, rounds);
  const std::vector<Step> steps = Steps();
  std::printf("\n%-28s %7s %10s %10s %7s %7s %7s %7s\n", "per file", "files", "lib us", "libc us",
              "ratio", "growth", "libc", "beyond");
  bool allMet = true;
  for (std::size_t s = 0; s < steps.size(); ++s) {
    for (int n : sizes) {
      const Best& b = results[n][s];
      const double ratio = b.library / b.libc;
      const double growth = b.library / results[sizes.front()][s].library;
      const double libcGrowth = b.libc / results[sizes.front()][s].libc;
      const bool met = ratio <= steps[s].goal && growth <= 1.2;
      allMet &= met;
      std::printf("%-28s %7d %10.2f %10.2f %6.2fx %6.2fx %6.2fx %6.2fx%s\n", steps[s].what, n,
                  b.library * 1e6, b.libc * 1e6, ratio, growth, libcGrowth, growth / libcGrowth,
                  met ? "" : "  MISSED");
    }
  }
  std::printf(
      "\ngoals: ratio <= 2 (calls), <= 1.5 (copies, against cp -r per file); growth <= 1.2"
      " from %d files: %s\n",
      sizes.front(), allMet ? "all met" : "not all met");
  PrintLoad();
}

// ---- Memory ----------------------------------------------------------------------------------

// A tree of `files` empty files, 1,000 to a folder.
std::string Tree(int files) {
  const fs::path root = Base() / ("tree" + std::to_string(files));
  for (int i = 0; i < files; ++i) {
    const fs::path folder = root / ("d" + std::to_string(i / 1000));
    if (i % 1000 == 0) fs::create_directories(folder);
    const int fd = ::open((folder / Name('f', i)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
  }
  return root.string();
}

long KilobytesOf(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  }
  return 0;
}

// The peak resident memory the work adds in a child process of its own, in KiB.
long PeakAdded(const std::function<void()>& work) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeFds[0]);
    // VmHWM starts at what the parent held; reset it so the peak is this work's own.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = KilobytesOf("VmRSS:");
    work();
    const long added = KilobytesOf("VmHWM:") - before;
    if (::write(pipeFds[1], &added, sizeof added) < 0) ::_exit(1);
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  long added = -1;
  if (::read(pipeFds[0], &added, sizeof added) != sizeof added) added = -1;
  ::close(pipeFds[0]);
  ::waitpid(child, nullptr, 0);
  return added;
}

void Memory(const std::vector<int>& sizes) {
  PrintLoad();
  std::printf("\n%-34s %8s %12s %12s %12s\n", "peak resident memory added", "files", "KiB",
              "records KiB", "beyond KiB");
  for (int n : sizes) {
    const std::string tree = Tree(n);
    char root[600];
    std::snprintf(root, sizeof root, "%s", DriveForm(tree).c_str());
    const auto show = [&](const char* what, long kib, long recordKib) {
      std::printf("%-34s %8d %12ld %12ld %12ld\n", what, n, kib, recordKib, kib - recordKib);
    };
    const long entryKib = static_cast<long>(support::ListingEntrySize) * n / 1024;
    show("ListTreeFiles", PeakAdded([&] {
           support::DirectoryListing listing;
           listing.ListTreeFiles(root);
         }),
         entryKib);
    const long recordKib = static_cast<long>(sizeof(support::TreeRecord)) * n / 1024;
    show("GatherTreeFiles", PeakAdded([&] {
           std::int32_t depth = 0;
           support::GatherTreeFiles(root, "*", 0, depth);
         }),
         recordKib);
    const std::string target = DriveForm((Base() / "copy").string());
    show("CopyTree", PeakAdded([&] { support::CopyTree((tree + "/*.*").c_str(), target.c_str()); }),
         0);
    show("PurgeTree (the copy, root too)", PeakAdded([&] {
           support::DirectoryListing listing;
           char copy[600];
           std::snprintf(copy, sizeof copy, "%s", target.c_str());
           listing.PurgeTree(copy, true);
         }),
         0);
    std::error_code ignored;
    fs::remove_all(Base() / "copy", ignored);
    fs::remove_all(tree, ignored);
  }
  // The name index of one folder of 1,000 to 50,000 names: what it holds after a lookup.
  std::printf("\n%-34s %8s %12s %12s\n", "name index of one folder", "names", "KiB added",
              "bytes/name");
  for (int n : {1000, 10000, 50000}) {
    const fs::path folder = Base() / ("index" + std::to_string(n));
    fs::create_directories(folder);
    for (int i = 0; i < n; ++i) {
      const int fd = ::open((folder / Name('f', i)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      if (fd >= 0) ::close(fd);
    }
    platform::posix::ForgetFolderNames();
    std::size_t heldBytes = 0;
    const long kib = PeakAdded([&] {
      support::FileExists(DriveForm((folder / "MISSING.TXT").string()).c_str());
      platform::OpenStream(DriveForm((folder / "new.txt").string()).c_str(), "w");
      support::FileExists(DriveForm((folder / "MISSING.TXT").string()).c_str());
      heldBytes = platform::posix::KeptNamesNow().bytes;
    });
    std::printf("%-34s %8d %12ld %12.0f\n", "after a lookup and a create", n, kib,
                kib * 1024.0 / n);
    (void)heldBytes;
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  std::printf("index bound: %zu folders, %zu names, %zu MiB of names in all\n",
              platform::posix::MaxKeptFolders, platform::posix::MaxKeptNames,
              platform::posix::MaxKeptNameBytes >> 20);
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("BRELVANT_DRIVES", "/nonexistent/brelvant-drives", 1);
  int rounds = 3;
  bool memory = false;
  std::string sizes;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--rounds=", 9) == 0) rounds = std::max(1, std::atoi(argv[i] + 9));
    if (std::strncmp(argv[i], "--sizes=", 8) == 0) sizes = argv[i] + 8;
    if (std::strcmp(argv[i], "--memory") == 0) memory = true;
    if (std::strcmp(argv[i], "--cpu") == 0) processorTime = true;
  }
  if (memory) {
    Memory(Sizes(sizes.empty() ? "50000,500000" : sizes));
  } else {
    Speed(Sizes(sizes.empty() ? "1000,10000,50000" : sizes), rounds);
  }
  std::error_code ignored;
  fs::remove_all(Base(), ignored);
  return 0;
}
