// Calendar arithmetic over the largest distances a stamp allows: the time must not grow with the
// count of days or the span of years.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <limits>

#include "support/datetime/calendar.h"

namespace {

// Value-initialises the stamp, so every field other than the date starts at zero and each run gets
// the same input.
support::DateTimeStamp StampOn(std::uint16_t year, std::uint8_t month, std::uint8_t day) {
  support::DateTimeStamp stamp{};
  stamp.date = support::StampDate{year, month, day};
  return stamp;
}

// AddDays changes the stamp in place, so each iteration builds a fresh one; reusing it would pile
// up the shifts and move the start date. The timing therefore includes building the stamp.
void AddDaysByCount(benchmark::State& state) {
  const auto days = static_cast<std::int32_t>(state.range(0));
  for (auto _ : state) {
    support::DateTimeStamp stamp = StampOn(2007, 3, 5);
    support::AddDays(&stamp, days);
    benchmark::DoNotOptimize(stamp);
  }
}
// The last two counts are the ends of the int32 range, so the cast from the 64-bit argument loses
// nothing.
BENCHMARK(AddDaysByCount)
    ->Arg(1)
    ->Arg(365)
    ->Arg(std::numeric_limits<std::int32_t>::max())
    ->Arg(std::numeric_limits<std::int32_t>::min());

void DaysBetweenBySpan(benchmark::State& state) {
  const support::StampDate from{1, 1, 1};
  const support::StampDate to{static_cast<std::uint16_t>(state.range(0)), 12, 31};
  for (auto _ : state) benchmark::DoNotOptimize(support::DaysBetween(&from, &to));
}
// 65535 is the largest year the uint16 cast keeps; 65536 would wrap to 0.
BENCHMARK(DaysBetweenBySpan)->Arg(2)->Arg(2007)->Arg(65535);

void WeekdayOfYear(benchmark::State& state) {
  const support::StampDate date{static_cast<std::uint16_t>(state.range(0)), 7, 15};
  for (auto _ : state) benchmark::DoNotOptimize(support::Weekday(&date));
}
BENCHMARK(WeekdayOfYear)->Arg(2005)->Arg(65535);

}  // namespace
