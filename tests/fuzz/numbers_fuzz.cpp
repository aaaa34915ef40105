// Number formatting with any double and any decimal count, rounding, and the hexadecimal
// readers on arbitrary bytes. A finite number never rounds to an infinity, and a formatted text
// always ends inside its buffer.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "support/text/numbers.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace support;
  FuzzedDataProvider input(data, size);
  const double value = input.ConsumeFloatingPoint<double>();
  const auto decimals = input.ConsumeIntegral<std::int32_t>();
  const auto places = input.ConsumeIntegralInRange<std::int32_t>(-5, 5);
  const bool trimZeros = input.ConsumeBool();
  const bool blankFill = input.ConsumeBool();

  const char* text = FormatDecimal(value, decimals, trimZeros, blankFill);
  Check(::strnlen(text, FormatDecimalCapacity) < FormatDecimalCapacity);

  RoundHalfAway(value);
  const double rounded = RoundToPlaces(value, places);
  if (std::isfinite(value)) Check(std::isfinite(rounded));
  if (std::isnan(value)) Check(rounded == 0.0);

  const std::string hex = input.ConsumeRemainingBytesAsString();
  HexToInt(hex.c_str());
  // Exactly as long as the text, so that a read past its end is seen.
  std::vector<char> pair(hex.begin(), hex.end());
  pair.push_back('\0');
  HexPairToByte(pair.data());
  return 0;
}
