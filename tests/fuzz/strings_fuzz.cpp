// The string helpers with arbitrary bytes and arbitrary capacities. Every caller buffer is
// exactly as large as it claims (a heap block of that size), so any byte written or read beyond
// it is reported by AddressSanitizer; a copy's result must end inside its static buffer.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "support/text/strings.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckFits(const char* text, std::size_t capacity) {
  Check(text != nullptr && ::strnlen(text, capacity) < capacity);
}

// A block of exactly `capacity` bytes holding the text, terminated only when it fits; the
// bytes after the terminator are not zero.
std::unique_ptr<char[]> BufferOf(const std::string& text, std::size_t capacity) {
  std::unique_ptr<char[]> buffer(new char[capacity]);
  std::memset(buffer.get(), 'x', capacity);
  std::memcpy(buffer.get(), text.data(), std::min(text.size(), capacity));
  if (text.size() < capacity) buffer[text.size()] = '\0';
  return buffer;
}

std::vector<char> TerminatedCopy(const std::string& text) {
  std::vector<char> copy(text.begin(), text.end());
  copy.push_back('\0');
  return copy;
}

void InPlaceHelpers(const std::string& text, std::size_t capacity) {
  using namespace support;
  support::TrimBlanks(TerminatedCopy(text).data());
  CollapseBlanks(TerminatedCopy(text).data());
  StripQuotes(TerminatedCopy(text).data());
  Utf8UmlautsToLatin1(TerminatedCopy(text).data());
  std::unique_ptr<char[]> grown = BufferOf(text, capacity);
  Latin1UmlautsToUtf8(grown.get(), capacity);
  if (text.size() < capacity) CheckFits(grown.get(), capacity);
}

void BoundedCopies(const std::string& text, const std::string& other, std::uint32_t capacity,
                   std::size_t sourceOffset) {
  using namespace support;
  std::unique_ptr<char[]> copy(new char[capacity]);
  const int cut = CopyTruncated(copy.get(), capacity, text.c_str());
  Check(cut == 0 || cut == 1);
  if (capacity > 0) CheckFits(copy.get(), capacity);

  std::unique_ptr<char[]> joined = BufferOf(other, capacity);
  AppendTruncated(joined.get(), capacity, text.c_str());
  if (capacity > 0) CheckFits(joined.get(), capacity);

  // The source may lie inside the destination.
  std::unique_ptr<char[]> self = BufferOf(other, capacity);
  if (other.size() < capacity) {
    const std::size_t offset = sourceOffset % (other.size() + 1);
    AppendTruncated(self.get(), capacity, self.get() + offset);
    CheckFits(self.get(), capacity);
  }

  std::unique_ptr<char[]> zeroed(new char[capacity]);
  ZeroFill(zeroed.get(), static_cast<std::int32_t>(capacity));
  ZeroFill(zeroed.get(), -static_cast<std::int32_t>(capacity % 1000));
}

void StaticCopies(const std::string& text, const std::string& search,
                  const std::string& replacement, std::uint32_t width, char breakCharacter) {
  using namespace support;
  CheckFits(UpperCaseCopy(text.c_str()), UpperCaseCopyCapacity);
  CheckFits(LowerCaseCopy(text.c_str()), LowerCaseCopyCapacity);
  CheckFits(FlattenLineBreaks(text.c_str()), FlattenLineBreaksCapacity);
  CheckFits(TransliterateUmlauts(text.c_str()), TransliterateUmlautsCapacity);
  CheckFits(ReplaceAll(text.c_str(), search.c_str(), replacement.c_str()), ReplaceAllCapacity);
  CheckFits(WrapWords(text.c_str(), breakCharacter & 1, width), WrapWordsCapacity);
  CheckFits(WrapWordsWith(text.c_str(), breakCharacter, width), WrapWordsCapacity);
}

void WideConversion(const std::string& bytes) {
  std::vector<char16_t> wide(bytes.size() / 2 + 1, u'\0');
  std::memcpy(wide.data(), bytes.data(), bytes.size() / 2 * 2);
  CheckFits(support::WideToNarrow(wide.data()), support::WideToNarrowCapacity);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const auto capacity = input.ConsumeIntegralInRange<std::uint32_t>(0, 4200);
  const auto width = input.ConsumeIntegral<std::uint32_t>();
  const auto breakCharacter = input.ConsumeIntegral<char>();
  const auto sourceOffset = input.ConsumeIntegral<std::uint16_t>();
  const std::string search = input.ConsumeRandomLengthString(16);
  const std::string replacement = input.ConsumeRandomLengthString(64);
  const std::string other = input.ConsumeRandomLengthString(4200);
  const std::string text = input.ConsumeRemainingBytesAsString();
  // The helpers read texts up to their terminator: a text holding a zero byte ends there.
  const std::string cText = text.c_str();

  InPlaceHelpers(text, capacity);
  BoundedCopies(cText, other.c_str(), capacity, sourceOffset);
  StaticCopies(cText, search.c_str(), replacement.c_str(), width, breakCharacter);
  WideConversion(text);
  return 0;
}
