// Reading a whole text file and taking fields apart: each should grow with the size of its input
// only. ReadTextFile for 10k to 160k lines (per-line time should stay flat), ExpandChrEscapes and
// GetField for texts up to the field buffer's size.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/text/text_file.h"

namespace {

// A file of n lines of 12 characters under the system's temporary folder, removed at the end.
class LineFile {
 public:
  explicit LineFile(std::int64_t lines) {
    char pattern[] = "/tmp/brelvant-bench-XXXXXX";
    const int fd = ::mkstemp(pattern);
    if (fd >= 0) ::close(fd);
    path_ = pattern;
    std::ofstream out(path_, std::ios::binary);
    for (std::int64_t i = 0; i < lines; ++i) out << "line;" << (1000000 + i) << "\r\n";
  }
  ~LineFile() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

void ReadWholeFile(benchmark::State& state) {
  const LineFile file(state.range(0));
  std::vector<char> destination(static_cast<std::size_t>(state.range(0)) * 16 + 16);
  for (auto _ : state) {
    support::ReadTextFile(file.path().c_str(), destination.data(),
                          static_cast<std::uint32_t>(destination.size()), false);
    benchmark::DoNotOptimize(destination.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(ReadWholeFile)->RangeMultiplier(4)->Range(10000, 160000)->Unit(benchmark::kMillisecond);

void ExpandEscapes(benchmark::State& state) {
  std::string pattern;
  while (pattern.size() < static_cast<std::size_t>(state.range(0))) pattern += "ab(CHR 59)(x)";
  std::string text;
  for (auto _ : state) {
    text = pattern;
    benchmark::DoNotOptimize(support::ExpandChrEscapes(text.data()));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(ExpandEscapes)->RangeMultiplier(4)->Range(64, 2999);

void LastField(benchmark::State& state) {
  std::string text;
  while (text.size() < static_cast<std::size_t>(state.range(0))) text += "abc;";
  const auto last = static_cast<std::int32_t>(text.size() / 4 - 1);
  for (auto _ : state) benchmark::DoNotOptimize(support::GetField(text.c_str(), last, ';'));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(LastField)->RangeMultiplier(4)->Range(64, 2999);

}  // namespace
