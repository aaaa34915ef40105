#pragma once
// Floating-point values as text with a chosen number of decimals, hexadecimal text as numbers,
// and rounding half away from zero to whole numbers or to a number of decimal places.
#include <cstddef>
#include <cstdint>

namespace support {

// Capacity of FormatDecimal's buffer, terminator included.
inline constexpr std::size_t FormatDecimalCapacity = 100;

// The value in fixed-point notation with `decimals` digits after the point ("%.<decimals>lf";
// no point for 0), or with six when decimals is below 0 ("%lf"). With trimZeros, trailing zeros
// after the point, and then the point itself, are removed: replaced by blanks when blankFill is
// set (the width stays), cut off otherwise. A text without a point is never trimmed.
//
// The result lives in the function's own 100-character buffer. When the text would need more
// than 99 characters, fewer decimals are written (rounded as printf rounds) until it fits; when
// not even the whole number without decimals fits (magnitudes from about 1e99 on), the result
// is FormatDecimalOverflow.
char* FormatDecimal(double value, std::int32_t decimals, bool trimZeros, bool blankFill);
inline constexpr const char* FormatDecimalOverflow = "#";

// Reads hexadecimal digits ('0'-'9', 'A'-'F'; every other character folded in by the same
// arithmetic) into a 32-bit value that wraps: each character shifts the result by 4 bits.
std::int32_t HexToInt(const char* text);

// Upper-cases the text in place, then reads its first two characters as one hexadecimal byte.
// A text shorter than two characters is read as the low digit alone ("A" gives 10, "" gives 0);
// nothing beyond the terminator is read.
std::uint8_t HexPairToByte(char* text);

// x rounded to a whole number, halves away from zero. Results beyond the 32-bit range saturate
// at INT32_MIN / INT32_MAX (infinities too); not-a-number gives 0.
std::int32_t RoundHalfAway(double x);

// x rounded half away from zero to `places` decimals (-3 to 3; negative counts round to tens,
// hundreds, thousands; any other count to a whole number). The rounding stays in double
// precision, so results beyond the 32-bit range are not cut; infinities stay, not-a-number
// gives 0.
double RoundToPlaces(double x, std::int32_t places);

// The standard decimal conversion (leading white space skipped, optional sign, digits up to the
// first non-digit, 0 without digits) into the 32-bit range: a digit run beyond it saturates at
// the nearest end, the same on every platform (long has 32 bits on Windows, 64 on Linux).
std::int32_t ReadDecimal32(const char* text);

}  // namespace support
