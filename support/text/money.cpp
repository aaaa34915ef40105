#include "support/text/money.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace support {

namespace {

char textBuffer[MoneyAmount::TextCapacity];
char digitsBuffer[MoneyAmount::TextCapacity];

// Work buffer of ParseText, terminator included.
constexpr std::size_t ParseCapacity = 30;

constexpr std::int64_t Int32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t Int32Min = std::numeric_limits<std::int32_t>::min();
// The largest magnitude in hundredths: units at their maximum, 99 hundredths.
constexpr std::int64_t MaxMagnitude = Int32Max * 100 + 99;

bool IsWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The magnitude of the number at the start of [begin, end) read by the standard decimal
// conversion (white space, optional sign, digits up to the first non-digit; 0 without digits),
// capped at `cap`.
std::int64_t ReadMagnitude(const char* begin, const char* end, std::int64_t cap) {
  const char* c = begin;
  while (c < end && IsWhiteSpace(*c)) ++c;
  if (c < end && (*c == '+' || *c == '-')) ++c;
  std::int64_t value = 0;
  for (; c < end && *c >= '0' && *c <= '9'; ++c) {
    value = value * 10 + (*c - '0');
    if (value > cap) return cap;
  }
  return value;
}

bool IsSet(std::uint8_t flag) { return flag != 0; }

// The magnitude of an amount in hundredths, read from its fields as they are.
std::int64_t Magnitude(const MoneyAmount& amount) {
  return static_cast<std::int64_t>(amount.units) * 100 + amount.hundredths;
}

std::int64_t SignedHundredths(const MoneyAmount& amount) {
  return IsSet(amount.negative) ? -Magnitude(amount) : Magnitude(amount);
}

void StoreMagnitude(MoneyAmount* amount, std::int64_t magnitude, bool negative) {
  if (magnitude > MaxMagnitude) magnitude = MaxMagnitude;
  amount->units = static_cast<std::int32_t>(magnitude / 100);
  amount->hundredths = static_cast<std::uint8_t>(magnitude % 100);
  amount->negative = negative ? 1 : 0;
}

void StoreSigned(MoneyAmount* amount, std::int64_t value) {
  StoreMagnitude(amount, value < 0 ? -value : value, value < 0);
}

// "%i" of the units with a '.' before every digit that has a multiple of three digits to its
// right (never before the first).
void GroupThousands(std::int32_t units, char* out, std::size_t capacity) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%i", units);
  const char* first = digits[0] == '-' ? digits + 1 : digits;
  const std::size_t count = std::strlen(first);
  std::size_t length = 0;
  auto put = [&](char c) {
    if (length + 1 < capacity) out[length++] = c;
  };
  if (first != digits) put('-');
  for (std::size_t p = 0; p < count; ++p) {
    if (p > 0 && (count - p) % 3 == 0) put('.');
    put(first[p]);
  }
  out[length] = '\0';
}

}  // namespace

MoneyAmount::MoneyAmount() : units(0), hundredths(0), negative(0) {}

MoneyAmount::MoneyAmount(std::int32_t wholeUnits, std::uint8_t hundredthsPart,
                         std::uint8_t negativeFlag)
    : units(wholeUnits), hundredths(hundredthsPart), negative(negativeFlag) {}

MoneyAmount& MoneyAmount::SetWholeUnits(std::int32_t n) {
  StoreSigned(this, static_cast<std::int64_t>(n) * 100);
  return *this;
}

MoneyAmount& MoneyAmount::SetTotalHundredths(std::int32_t n) {
  StoreSigned(this, n);
  return *this;
}

MoneyAmount& MoneyAmount::SetValue(double x) {
  const double limit = static_cast<double>(MaxMagnitude);
  if (!std::isfinite(x)) x = 0.0;
  // Compared before scaling: x * 100 of a huge finite x is infinity, which would read as 0.
  if (std::fabs(x) > limit) x = std::copysign(limit, x);
  const double y = x * 100.0;
  double n = y < 0 ? -std::trunc(-y + 0.49) : std::trunc(y + 0.49);
  if (n > limit) n = limit;
  if (n < -limit) n = -limit;
  StoreSigned(this, static_cast<std::int64_t>(n));
  return *this;
}

MoneyAmount& MoneyAmount::Assign(const MoneyAmount& other) {
  units = other.units;
  hundredths = other.hundredths;
  negative = other.negative;
  return *this;
}

void MoneyAmount::ParseText(const char* text) {
  char work[ParseCapacity];
  std::size_t length = 0;
  const char* c = text != nullptr ? text : "";
  while (IsWhiteSpace(*c)) ++c;
  for (; *c != '\0' && length + 1 < ParseCapacity; ++c) {
    if (*c != '.' && *c != ',') work[length++] = *c;
  }
  while (length > 0 && IsWhiteSpace(work[length - 1])) --length;
  work[length] = '\0';

  const char* rest = work;
  negative = 0;
  if (*rest == '-') {
    negative = 1;
    ++rest;
    --length;
  }
  const char* end = rest + length;
  if (length < 3) {
    units = 0;
    hundredths = static_cast<std::uint8_t>(ReadMagnitude(rest, end, 99));
  } else {
    units = static_cast<std::int32_t>(ReadMagnitude(rest, end - 2, Int32Max));
    hundredths = static_cast<std::uint8_t>(ReadMagnitude(end - 2, end, 99));
  }
}

std::int32_t MoneyAmount::TotalHundredths() const {
  const std::int64_t total = SignedHundredths(*this);
  if (total > Int32Max) return static_cast<std::int32_t>(Int32Max);
  if (total < Int32Min) return static_cast<std::int32_t>(Int32Min);
  return static_cast<std::int32_t>(total);
}

double MoneyAmount::AsDouble() const {
  return static_cast<double>(SignedHundredths(*this)) / 100.0;
}

char* MoneyAmount::FormatText() const {
  if (units == 0 && hundredths == 0) {
    std::snprintf(textBuffer, sizeof textBuffer, "0,00");
    return textBuffer;
  }
  char grouped[24];
  GroupThousands(units, grouped, sizeof grouped);
  std::snprintf(textBuffer, sizeof textBuffer, IsSet(negative) ? "-%s,%02i" : "%s,%02i", grouped,
                static_cast<int>(hundredths));
  return textBuffer;
}

char* MoneyAmount::FormatDigits() const {
  if (units == 0 && hundredths == 0) {
    digitsBuffer[0] = '\0';
    return digitsBuffer;
  }
  std::snprintf(digitsBuffer, sizeof digitsBuffer, IsSet(negative) ? "-%i%02i" : "%i%02i", units,
                static_cast<int>(hundredths));
  return digitsBuffer;
}

void MoneyAmount::Add(const MoneyAmount& other) {
  const bool bothNegative = IsSet(negative) && IsSet(other.negative);
  const std::int64_t sum = SignedHundredths(*this) + SignedHundredths(other);
  // Two amounts with the flag set keep it even when both are zero ("-0,00" + "-0,00").
  StoreMagnitude(this, sum < 0 ? -sum : sum, sum < 0 || (sum == 0 && bothNegative));
}

void MoneyAmount::Subtract(const MoneyAmount& other) {
  MoneyAmount inverted(other);
  inverted.negative = IsSet(other.negative) ? 0 : 1;
  Add(inverted);
}

void MoneyAmount::MultiplyBy(double factor) {
  const double value = AsDouble();
  // A product of finite numbers that overflows is beyond the range, not "not finite": compared
  // before multiplying, it saturates like any other product beyond the largest amount.
  const double beyondRange = static_cast<double>(MaxMagnitude);
  if (std::isfinite(factor) && value != 0.0 && std::fabs(factor) > beyondRange / std::fabs(value)) {
    SetValue(std::copysign(beyondRange, value) * std::copysign(1.0, factor));
    return;
  }
  SetValue(value * factor);
}

void MoneyAmount::MultiplyBy(std::int32_t factor) { MultiplyBy(static_cast<double>(factor)); }

void MoneyAmount::DivideBy(double divisor) {
  // The reciprocal of a tiny (subnormal) divisor overflows; the quotient is then beyond the range.
  const double reciprocal = 1.0 / divisor;
  if (divisor != 0.0 && std::isinf(reciprocal)) {
    MultiplyBy(std::copysign(std::numeric_limits<double>::max(), divisor));
    return;
  }
  MultiplyBy(reciprocal);
}

void MoneyAmount::DivideBy(std::int32_t divisor) { DivideBy(static_cast<double>(divisor)); }

bool MoneyAmount::IsZero() const { return units == 0 && hundredths == 0; }

bool MoneyAmount::Equals(const MoneyAmount& other) const {
  return units == other.units && hundredths == other.hundredths && negative == other.negative;
}

bool MoneyAmount::IsGreaterThan(const MoneyAmount& other) const {
  MoneyAmount difference(other);
  difference.Subtract(*this);
  return IsSet(difference.negative);
}

bool MoneyAmount::IsGreaterOrEqual(const MoneyAmount& other) const {
  return Equals(other) || IsGreaterThan(other);
}

bool MoneyAmount::IsLessThan(const MoneyAmount& other) const {
  MoneyAmount difference(*this);
  difference.Subtract(other);
  return IsSet(difference.negative);
}

bool MoneyAmount::IsLessOrEqual(const MoneyAmount& other) const {
  return Equals(other) || IsLessThan(other);
}

}  // namespace support
