#pragma once
// A signed amount of money with exactly two decimal places, shown in German notation ('.'
// between thousands, ',' before the hundredths). The sign is kept apart from the magnitude.
#include <cstddef>
#include <cstdint>

namespace support {

class MoneyAmount {
 public:
  // Capacity of each of the two text buffers shared by all amounts, terminator included.
  static constexpr std::size_t TextCapacity = 32;

  std::int32_t units;       // whole units of the magnitude; every computed amount keeps it >= 0
  std::uint8_t hundredths;  // 0 to 99 in every computed amount
  std::uint8_t negative;    // 1 when below zero; any value other than 0 counts as set

  MoneyAmount();
  // Stores the three values as given, without checking or normalising.
  MoneyAmount(std::int32_t wholeUnits, std::uint8_t hundredthsPart, std::uint8_t negativeFlag);

  MoneyAmount& SetWholeUnits(std::int32_t n);
  // Exact for the whole 32-bit range, INT32_MIN included (-21.474.836,48).
  MoneyAmount& SetTotalHundredths(std::int32_t n);
  // x rounded to hundredths: magnitudes are raised only from about 0.51 of a hundredth on (the
  // rounding adds 0.49). Not finite gives 0; beyond 2.147.483.647,99 saturates there.
  MoneyAmount& SetValue(double x);
  MoneyAmount& Assign(const MoneyAmount& other);

  // Reads a German amount such as "-1.234,56": '.' and ',' are ignored, a leading '-' makes it
  // negative, the last two remaining characters are the hundredths and the characters before
  // them the units (fewer than three: all are hundredths). Leading and trailing white space is
  // skipped; of a longer text only the first 29 characters besides '.' and ',' are read; other
  // characters end a number as the decimal conversion does; numbers keep their magnitude, units
  // at most 2147483647.
  void ParseText(const char* text);

  // The signed count of hundredths; beyond the 32-bit range it saturates at INT32_MIN/INT32_MAX.
  std::int32_t TotalHundredths() const;
  // The value as a double (exact for every amount, also beyond the range of TotalHundredths).
  double AsDouble() const;

  // German display form ("-1.234.567,05", "0,00" for zero) in the first shared buffer.
  char* FormatText() const;
  // Compact digit form ("-123456705", "005" for 0,05, empty for zero) in the second buffer.
  char* FormatDigits() const;

  // Sums whose magnitude exceeds 2.147.483.647,99 saturate there (keeping their sign).
  void Add(const MoneyAmount& other);
  void Subtract(const MoneyAmount& other);
  // self = self x factor rounded as by SetValue. The integer forms convert to double first.
  void MultiplyBy(double factor);
  void MultiplyBy(std::int32_t factor);
  // self = self x (1.0 / divisor); a divisor of 0 gives a zero amount without the flag.
  void DivideBy(double divisor);
  void DivideBy(std::int32_t divisor);

  bool IsZero() const;                          // the sign flag is not looked at
  bool Equals(const MoneyAmount& other) const;  // all three fields equal
  bool IsGreaterThan(const MoneyAmount& other) const;
  bool IsGreaterOrEqual(const MoneyAmount& other) const;
  bool IsLessThan(const MoneyAmount& other) const;
  bool IsLessOrEqual(const MoneyAmount& other) const;
};

}  // namespace support
