// Money amounts: reading arbitrary texts, printing them, and arithmetic with arbitrary doubles.
// Every computed amount keeps units >= 0 and hundredths 0 to 99, a finite value beyond the range
// saturates at its end, and the display form of a computed amount reads back as the same amount.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "support/text/money.h"

namespace {

using support::MoneyAmount;

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckComputed(const MoneyAmount& amount) {
  Check(amount.units >= 0 && amount.hundredths <= 99 && amount.negative <= 1);
}

bool IsLargest(const MoneyAmount& amount) {
  return amount.units == INT32_MAX && amount.hundredths == 99;
}

void CheckPrintedForms(const MoneyAmount& amount) {
  Check(std::strlen(amount.FormatText()) < MoneyAmount::TextCapacity);
  Check(std::strlen(amount.FormatDigits()) < MoneyAmount::TextCapacity);
}

// The display form of a computed amount is read back as the same amount (zero loses its sign).
void CheckReadsBack(const MoneyAmount& amount) {
  MoneyAmount read;
  read.ParseText(amount.FormatText());
  Check(read.units == amount.units && read.hundredths == amount.hundredths);
  Check(amount.IsZero() || read.negative == amount.negative);
}

void CheckSetValue(double x) {
  MoneyAmount amount;
  amount.SetValue(x);
  CheckComputed(amount);
  if (std::isfinite(x) && std::fabs(x) >= 2147483648.0) Check(IsLargest(amount));
  if (!std::isfinite(x)) Check(amount.IsZero());
  CheckReadsBack(amount);
}

void CheckArithmetic(const MoneyAmount& start, const MoneyAmount& other, double factor) {
  MoneyAmount amount(start);
  amount.Add(other);
  CheckComputed(amount);
  amount.Subtract(start);
  CheckComputed(amount);
  MoneyAmount product(start);
  product.MultiplyBy(factor);
  CheckComputed(product);
  // A product of finite numbers beyond the range saturates instead of vanishing.
  const double exact = static_cast<long double>(start.AsDouble()) * factor;
  if (std::isfinite(factor) && std::fabs(exact) >= 2147483648.0) Check(IsLargest(product));
  MoneyAmount quotient(start);
  quotient.DivideBy(factor);
  CheckComputed(quotient);
  CheckReadsBack(product);
  CheckReadsBack(quotient);
  start.IsGreaterThan(other);
  start.IsLessOrEqual(other);
  start.TotalHundredths();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const double value = input.ConsumeFloatingPoint<double>();
  const double factor = input.ConsumeFloatingPoint<double>();
  const auto rawUnits = input.ConsumeIntegral<std::int32_t>();
  const auto rawHundredths = input.ConsumeIntegral<std::uint8_t>();
  const auto rawNegative = input.ConsumeIntegral<std::uint8_t>();
  const std::string text = input.ConsumeRemainingBytesAsString();

  CheckSetValue(value);
  // Amounts built field by field are not checked: they only have to print and compute safely.
  const MoneyAmount raw(rawUnits, rawHundredths, rawNegative);
  CheckPrintedForms(raw);

  MoneyAmount parsed;
  parsed.ParseText(text.c_str());
  CheckComputed(parsed);
  CheckPrintedForms(parsed);
  CheckReadsBack(parsed);

  MoneyAmount computed;
  computed.SetValue(value);
  CheckArithmetic(computed, parsed, factor);
  MoneyAmount fromRaw;
  fromRaw.Add(raw);
  CheckArithmetic(parsed, fromRaw, factor);
  return 0;
}
