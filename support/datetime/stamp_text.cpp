#include "support/datetime/stamp_text.h"

#include <cstdio>

// Fields outside their ranges may make a text longer than its buffer; snprintf then cuts it at the
// buffer's end, which is the documented result, so the compiler's truncation warning is off here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wformat-truncation"
#endif

namespace support {

namespace {

int ShortYear(int year) {
  int shortYear = year - 1900;
  // Once, not as a remainder: 2100 prints as 100.
  if (shortYear >= 100) shortYear -= 100;
  return shortYear;
}

// The whole-stamp digit forms: the date part's text, then the time part's, in one buffer.
char* JoinDigits(char (&buffer)[kStampTextCapacity], const char* date, const char* time) {
  std::snprintf(buffer, sizeof buffer, "%s%s", date, time);
  return buffer;
}

}  // namespace

char* DateText(const StampDate* date) {
  static char buffer[kStampPartTextCapacity];
  if (date->year == 0) {
    std::snprintf(buffer, sizeof buffer, "%s", "__.__.____");
  } else {
    std::snprintf(buffer, sizeof buffer, "%02i.%02i.%04i", date->day, date->month, date->year);
  }
  return buffer;
}

char* TimeText(const StampTime* time) {
  static char buffer[kStampPartTextCapacity];
  std::snprintf(buffer, sizeof buffer, "%02i:%02i:%02i", time->hour, time->minute, time->second);
  return buffer;
}

char* DateTimeText(const DateTimeStamp* stamp) {
  static char buffer[kStampTextCapacity];
  const char* date = DateText(&stamp->date);
  const char* time = TimeText(&stamp->time);
  std::snprintf(buffer, sizeof buffer, "%10s  %8s", date, time);
  return buffer;
}

char* DateDigitsDMY(const StampDate* date) {
  static char buffer[kStampPartTextCapacity];
  std::snprintf(buffer, sizeof buffer, "%02i%02i%04i", date->day, date->month, date->year);
  return buffer;
}

char* DateDigitsDMYShort(const StampDate* date) {
  static char buffer[kStampPartTextCapacity];
  std::snprintf(buffer, sizeof buffer, "%02i%02i%02i", date->day, date->month,
                ShortYear(date->year));
  return buffer;
}

char* DateDigitsYMD(const StampDate* date) {
  static char buffer[kStampPartTextCapacity];
  std::snprintf(buffer, sizeof buffer, "%04i%02i%02i", date->year, date->month, date->day);
  return buffer;
}

char* TimeDigits(const StampTime* time) {
  static char buffer[kStampPartTextCapacity];
  std::snprintf(buffer, sizeof buffer, "%02i%02i%02i", time->hour, time->minute, time->second);
  return buffer;
}

char* StampDigitsDMY(const DateTimeStamp* stamp) {
  static char buffer[kStampTextCapacity];
  const char* date = DateDigitsDMY(&stamp->date);
  return JoinDigits(buffer, date, TimeDigits(&stamp->time));
}

char* StampDigitsDMYShort(const DateTimeStamp* stamp) {
  static char buffer[kStampTextCapacity];
  const char* date = DateDigitsDMYShort(&stamp->date);
  return JoinDigits(buffer, date, TimeDigits(&stamp->time));
}

char* StampToDigits(const DateTimeStamp* stamp) {
  static char buffer[kStampTextCapacity];
  const char* date = DateDigitsYMD(&stamp->date);
  return JoinDigits(buffer, date, TimeDigits(&stamp->time));
}

}  // namespace support
