// What the record array's re-allocation on every change costs, and what the bulk load and the
// fixed-string sort cost, for a few sizes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "support/containers/record_array.h"

namespace {

constexpr std::uint32_t kRecordSize = 64;

std::vector<std::uint8_t> SampleRecord() { return std::vector<std::uint8_t>(kRecordSize, 0x5A); }

// Fills an array with n records by Grow and Set.
void Load(support::RecordArray* array, std::int32_t n, const std::uint8_t* record) {
  array->Grow(n, kRecordSize);
  for (std::int32_t i = 0; i < n; ++i) {
    array->Set(i, record);
  }
}

// One re-allocation per record: quadratic in n.
void BuildByAppend(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  const std::vector<std::uint8_t> record = SampleRecord();
  for (auto _ : state) {
    support::RecordArray array;
    array.SetRecordSize(kRecordSize);
    for (std::int32_t i = 0; i < n; ++i) {
      array.Append(record.data());
    }
    benchmark::DoNotOptimize(array.data);
  }
  state.SetComplexityN(n);
}
BENCHMARK(BuildByAppend)->RangeMultiplier(4)->Range(16, 1024)->Complexity();

// One re-allocation in all: linear in n.
void BuildByGrowAndSet(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  const std::vector<std::uint8_t> record = SampleRecord();
  for (auto _ : state) {
    support::RecordArray array;
    Load(&array, n, record.data());
    benchmark::DoNotOptimize(array.data);
  }
  state.SetComplexityN(n);
}
BENCHMARK(BuildByGrowAndSet)->RangeMultiplier(4)->Range(16, 1024)->Complexity();

// Insert at the front and Delete of the front record on an array of n records; each of them
// copies the whole array twice.
void InsertAtFrontThenDelete(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  const std::vector<std::uint8_t> record = SampleRecord();
  support::RecordArray array;
  Load(&array, n, record.data());
  for (auto _ : state) {
    array.Insert(0, record.data());
    array.Delete(0);
  }
  state.SetComplexityN(n);
}
BENCHMARK(InsertAtFrontThenDelete)->RangeMultiplier(4)->Range(16, 4096)->Complexity();

// Fresh unsorted tables of n names in slots of 261 bytes, sorted once per iteration.
void SortFixedStrings(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  constexpr std::int32_t kWidth = 261;
  std::vector<char> unsorted(static_cast<std::size_t>(n) * kWidth, '\0');
  for (std::int32_t i = 0; i < n; ++i) {
    // A scrambled order with mixed case, so that every pass has work to do.
    std::int32_t key = (i * 7919) % n;
    std::snprintf(support::RecordAt(unsorted.data(), i, kWidth), kWidth, "%sile%06d.txt",
                  key % 2 ? "F" : "f", static_cast<int>(key));
  }
  std::vector<char> table(unsorted.size());
  for (auto _ : state) {
    state.PauseTiming();
    table = unsorted;
    state.ResumeTiming();
    support::SortFixedStrings(table.data(), n, kWidth);
    benchmark::DoNotOptimize(table.data());
  }
  state.SetComplexityN(n);
}
BENCHMARK(SortFixedStrings)->RangeMultiplier(4)->Range(16, 1024)->Complexity();

}  // namespace
