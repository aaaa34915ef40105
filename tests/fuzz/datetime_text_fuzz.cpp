// Date and time texts: every parser on arbitrary bytes, and every printed form of what it read
// and of arbitrary stamps. A printed text must end inside its buffer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "support/datetime/parse.h"
#include "support/datetime/stamp_text.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckFits(const char* text, std::size_t capacity) {
  Check(text != nullptr && ::strnlen(text, capacity) < capacity);
}

void PrintEveryForm(const support::DateTimeStamp& stamp) {
  using namespace support;
  CheckFits(DateText(&stamp.date), kStampPartTextCapacity);
  CheckFits(TimeText(&stamp.time), kStampPartTextCapacity);
  CheckFits(DateTimeText(&stamp), kStampTextCapacity);
  CheckFits(DateDigitsDMY(&stamp.date), kStampPartTextCapacity);
  CheckFits(DateDigitsDMYShort(&stamp.date), kStampPartTextCapacity);
  CheckFits(DateDigitsYMD(&stamp.date), kStampPartTextCapacity);
  CheckFits(TimeDigits(&stamp.time), kStampPartTextCapacity);
  CheckFits(StampDigitsDMY(&stamp), kStampTextCapacity);
  CheckFits(StampDigitsDMYShort(&stamp), kStampTextCapacity);
  CheckFits(StampToDigits(&stamp), kStampTextCapacity);
}

bool IsZero(const void* record, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(record);
  for (std::size_t i = 0; i < size; ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace support;
  FuzzedDataProvider input(data, size);
  DateTimeStamp raw{};
  const auto rawBytes = input.ConsumeBytes<std::uint8_t>(sizeof raw);
  if (!rawBytes.empty()) std::memcpy(&raw, rawBytes.data(), rawBytes.size());
  PrintEveryForm(raw);

  // Exactly as long as the text: the parsers trim in place and must not read past the end.
  const std::string text = input.ConsumeRemainingBytesAsString();
  std::string dateText = text;
  StampDate date;
  if (!ParseDateText(&date, dateText.data())) Check(IsZero(&date, sizeof date));
  std::string timeText = text;
  StampTime time;
  if (!ParseTimeText(&time, timeText.data())) Check(IsZero(&time, sizeof time));

  DateTimeStamp stamp;
  if (ParseDateTimeText(&stamp, text.c_str())) {
    PrintEveryForm(stamp);
  } else {
    Check(IsZero(&stamp, sizeof stamp));
  }
  PrintEveryForm(DateTimeStamp{date, time});
  return 0;
}
