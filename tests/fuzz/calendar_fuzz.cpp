// Calendar arithmetic and the time conversions on arbitrary stamps, breakdowns and offsets.
// Besides running clean under the sanitizers, moving a valid date and measuring the move must
// agree, and a weekday is always 0 to 6.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fuzzer/FuzzedDataProvider.h>

#include "support/datetime/calendar.h"
#include "support/datetime/stamp.h"

namespace {

// Aborts instead of using assert, so a broken rule stops the run in builds with NDEBUG too, and
// the fuzzer records the input that caused it.
void Check(bool condition) {
  if (!condition) std::abort();
}

// Copies raw input bytes over a zeroed record, so Record must be trivially copyable. When fewer
// bytes are left than the record needs, the remaining fields stay zero.
template <typename Record>
Record ConsumeRecord(FuzzedDataProvider& input) {
  Record record{};
  const auto bytes = input.ConsumeBytes<std::uint8_t>(sizeof record);
  // With the input used up the vector is empty and its data() may be null, which memcpy must not
  // be given even for a size of zero.
  if (!bytes.empty()) std::memcpy(&record, bytes.data(), bytes.size());
  return record;
}

// Fields take any int, such as month -5 or second 2000000000, so the conversions meet breakdowns
// no calendar would produce. tm_isdst stays 0.
std::tm ConsumeBreakdown(FuzzedDataProvider& input) {
  std::tm breakdown{};
  breakdown.tm_sec = input.ConsumeIntegral<int>();
  breakdown.tm_min = input.ConsumeIntegral<int>();
  breakdown.tm_hour = input.ConsumeIntegral<int>();
  breakdown.tm_mday = input.ConsumeIntegral<int>();
  breakdown.tm_mon = input.ConsumeIntegral<int>();
  breakdown.tm_year = input.ConsumeIntegral<int>();
  breakdown.tm_wday = input.ConsumeIntegral<int>();
  breakdown.tm_yday = input.ConsumeIntegral<int>();
  return breakdown;
}

// A valid date moved by `days` and still within the years a stamp can hold must measure `days`
// away from where it started, and come back when moved by -days.
void CheckMoveAgreesWithDistance(const support::DateTimeStamp& start, std::int32_t days) {
  using namespace support;
  if (start.date.year == 0 || !IsValidDate(&start.date)) return;
  // At least the years moved through: a year has at least 365 days.
  const std::int64_t roughYears = days / 365 + (days < 0 ? -1 : 1);
  // 400 days give 400 / 365 + 1 = 2 years, and -1 day gives -1, so a start in year 1 is skipped.
  // The range test below also keeps days far from INT32_MIN, which makes the later -days free of
  // overflow.
  const std::int64_t endYear = start.date.year + roughYears;
  if (endYear < 1 || endYear > 65535) return;
  DateTimeStamp moved = start;
  AddDays(&moved, days);
  Check(IsValidDate(&moved.date));
  Check(DaysBetween(&start.date, &moved.date) == days);
  // The remainder of a negative sum is negative in C++, hence the second step: weekday 2 moved by
  // -10 gives -8 % 7 = -1, then 6.
  Check(Weekday(&moved.date) == static_cast<int>(((Weekday(&start.date) + days) % 7 + 7) % 7));
  AddDays(&moved, -days);
  // Compares the whole record, so the time of day must come through both moves unchanged as well.
  Check(std::memcmp(&moved, &start, sizeof moved) == 0);
}

// Results are discarded, as only crashes and sanitizer reports count here. Each call reads the
// parameters and never an earlier output, so the order is free.
void ConvertEveryWay(const support::DateTimeStamp& stamp, const std::tm& breakdown,
                     const support::FILETIME& fileTime, const support::SYSTEMTIME& systemTime,
                     support::TimeValue value) {
  using namespace support;
  std::tm tmOut;
  TimeValue valueOut;
  SYSTEMTIME systemOut;
  FILETIME fileOut{};
  DateTimeStamp stampOut;
  TmFromTime(&tmOut, value);
  TmFromSystemTime(&tmOut, &systemTime);
  TmFromFileTime(&tmOut, &fileTime);
  TmFromStamp(&tmOut, &stamp);
  TimeFromTm(&valueOut, &breakdown);
  TimeFromStamp(&valueOut, &stamp);
  TimeFromSystemTime(&valueOut, &systemTime);
  SystemTimeFromTm(&systemOut, &breakdown);
  SystemTimeFromTime(&systemOut, value);
  SystemTimeFromFileTime(&systemOut, &fileTime);
  SystemTimeFromStamp(&systemOut, &stamp);
  FileTimeFromTm(&fileOut, &breakdown);
  FileTimeFromTime(&fileOut, value);
  FileTimeFromSystemTime(&fileOut, &systemTime);
  FileTimeFromStamp(&fileOut, &stamp);
  StampFromTm(&stampOut, &breakdown);
  StampFromTime(&stampOut, value);
  StampFromSystemTime(&stampOut, &systemTime);
  StampFromFileTime(&stampOut, &fileTime);
}

}  // namespace

// The order of the Consume calls decides which input bytes become which value; changing it gives
// saved inputs another meaning.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace support;
  FuzzedDataProvider input(data, size);
  const auto first = ConsumeRecord<DateTimeStamp>(input);
  const auto second = ConsumeRecord<DateTimeStamp>(input);
  const auto days = input.ConsumeIntegral<std::int32_t>();
  const auto seconds = input.ConsumeIntegral<std::int32_t>();

  DaysInMonth(&first.date);
  IsValidStamp(&first);
  // Swapping the dates must flip the sign, as in 5 and -5. INT32_MIN is exempt because its
  // opposite does not fit in 32 bits, and the cast keeps the negation itself from overflowing.
  Check(DaysBetween(&first.date, &second.date) ==
            -static_cast<std::int64_t>(DaysBetween(&second.date, &first.date)) ||
        DaysBetween(&first.date, &second.date) == INT32_MIN ||
        DaysBetween(&second.date, &first.date) == INT32_MIN);
  SecondsBetween(&first, &second);
  const int weekday = Weekday(&first.date);
  Check(weekday >= 0 && weekday <= 6);
  DateTimeStamp moved = first;
  AddDays(&moved, days);
  // Starts again from the unmoved stamp, so AddSeconds gets the raw input and not what AddDays
  // left.
  moved = first;
  AddSeconds(&moved, seconds);
  CheckMoveAgreesWithDistance(first, days);

  const std::tm breakdown = ConsumeBreakdown(input);
  const auto fileTime = ConsumeRecord<FILETIME>(input);
  const auto systemTime = ConsumeRecord<SYSTEMTIME>(input);
  const auto value = input.ConsumeIntegral<TimeValue>();
  ConvertEveryWay(first, breakdown, fileTime, systemTime, value);
  return 0;
}
