#include "support/text/numbers.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace support {

namespace {

// No fixed-point text with more decimals than this fits 99 characters ("0." and 97 digits).
constexpr int MostDecimalsThatFit = static_cast<int>(FormatDecimalCapacity) - 3;

// The length the whole text needs; the buffer holds it when that is below its capacity.
int FormatInto(char* buffer, double value, int decimals) {
  return std::snprintf(buffer, FormatDecimalCapacity, "%.*f", decimals, value);
}

bool Fits(int length) {
  return length >= 0 && static_cast<std::size_t>(length) < FormatDecimalCapacity;
}

void TrimTrailingZeros(char* text, bool blankFill) {
  if (std::strchr(text, '.') == nullptr) return;
  for (std::size_t i = std::strlen(text); i > 0; --i) {
    char& c = text[i - 1];
    const bool stop = c != '0';
    if (stop && c != '.') return;
    if (blankFill)
      c = ' ';
    else
      c = '\0';
    if (stop) return;
  }
}

// From 2^52 on every double is a whole number, so it is its own rounding to any number of places;
// scaling it up first could only overflow to infinity or pick up the error of the product.
constexpr double WholeNumbersFrom = 4503599627370496.0;

// s rounded half away from zero and truncated, in double precision; not-a-number gives 0.
double HalfAwayTruncated(double x) {
  if (std::isnan(x)) return 0.0;
  const double s = x < 0 ? x - 0.5 : x + 0.5;
  return std::trunc(s);
}

// Signed-char arithmetic, as the characters are read on the platforms the results come from.
int CharCode(char c) { return static_cast<signed char>(c); }

int HexDigitValue(char c) {
  int v = CharCode(c) - 48;
  if (v > 9) v -= 7;
  return v;
}

}  // namespace

char* FormatDecimal(double value, std::int32_t decimals, bool trimZeros, bool blankFill) {
  static char buffer[FormatDecimalCapacity];
  buffer[0] = '\0';
  int places = decimals < 0 ? 6 : decimals;
  if (places > MostDecimalsThatFit) places = MostDecimalsThatFit;
  int length = FormatInto(buffer, value, places);
  while (!Fits(length) && places > 0) {
    // Drop as many decimals as characters are too many; rounding may still add a digit.
    int excess = length - static_cast<int>(FormatDecimalCapacity - 1);
    if (excess < 1) excess = 1;
    places = excess >= places ? 0 : places - excess;
    length = FormatInto(buffer, value, places);
  }
  if (!Fits(length)) {
    std::snprintf(buffer, sizeof buffer, "%s", FormatDecimalOverflow);
    return buffer;
  }
  if (trimZeros) TrimTrailingZeros(buffer, blankFill);
  return buffer;
}

std::int32_t HexToInt(const char* text) {
  std::uint32_t result = 0;
  if (text == nullptr) return 0;
  for (const char* c = text; *c != '\0'; ++c) {
    const int code = CharCode(*c);
    const int digit = code > '9' ? code - 55 : code - 48;
    result = result * 16u + static_cast<std::uint32_t>(digit);
  }
  return static_cast<std::int32_t>(result);
}

std::uint8_t HexPairToByte(char* text) {
  if (text == nullptr) return 0;
  for (char* c = text; *c != '\0'; ++c) {
    if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
  }
  if (text[0] == '\0') return 0;
  if (text[1] == '\0') return static_cast<std::uint8_t>(HexDigitValue(text[0]));
  return static_cast<std::uint8_t>(HexDigitValue(text[0]) * 16 + HexDigitValue(text[1]));
}

std::int32_t RoundHalfAway(double x) {
  const double n = HalfAwayTruncated(x);
  if (n >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (n <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(n);
}

double RoundToPlaces(double x, std::int32_t places) {
  if (places >= 0 && std::fabs(x) >= WholeNumbersFrom) return x;
  double factor = 1.0;
  switch (places) {
    case -3: factor = 0.001; break;
    case -2: factor = 0.01; break;
    case -1: factor = 0.1; break;
    case 1: factor = 10.0; break;
    case 2: factor = 100.0; break;
    case 3: factor = 1000.0; break;
    default: break;
  }
  const double n = HalfAwayTruncated(x * factor);
  // A whole number 0 has no sign, as when the rounding went through an integer.
  return n == 0.0 ? 0.0 : n / factor;
}

std::int32_t ReadDecimal32(const char* text) {
  constexpr long long kLargest = std::numeric_limits<std::int32_t>::max();
  constexpr long long kSmallest = std::numeric_limits<std::int32_t>::min();
  // strtoll saturates at its own 64-bit range, so every longer run lands beyond the clamp too.
  const long long value = std::strtoll(text, nullptr, 10);
  return static_cast<std::int32_t>(value > kLargest    ? kLargest
                                   : value < kSmallest ? kSmallest
                                                       : value);
}

}  // namespace support
