#include "support/datetime/parse.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "support/text/numbers.h"
#include "support/text/strings.h"

namespace support {

namespace {

// The standard decimal conversion, saturating at the 32-bit range, so that "99999999999" gives
// the same field value on every platform.
long ReadNumber(const char* text) { return ReadDecimal32(text); }

// The number in count characters from the 1-based position first; the caller has checked that
// the text is that long.
long ReadField(const char* text, std::size_t first, std::size_t count) {
  char field[8];
  std::memcpy(field, text + first - 1, count);
  field[count] = '\0';
  return ReadNumber(field);
}

long CenturyYear(long year) { return year > 50 ? 1900 + year : 2000 + year; }

std::size_t CountOf(const char* text, char wanted) {
  std::size_t count = 0;
  for (; *text != '\0'; ++text) count += *text == wanted ? 1 : 0;
  return count;
}

void StoreDate(StampDate* date, long year, long month, long day) {
  date->year = static_cast<std::uint16_t>(year);
  date->month = static_cast<std::uint8_t>(month);
  date->day = static_cast<std::uint8_t>(day);
}

void StoreTime(StampTime* time, long hour, long minute, long second) {
  time->hour = static_cast<std::uint8_t>(hour);
  time->minute = static_cast<std::uint8_t>(minute);
  time->second = static_cast<std::uint8_t>(second);
  time->reserved = 0;
}

// Work buffer: the longest accepted text, room for a "0" put in front, and the terminator.
using PartBuffer = char[kParsePartMaxLength + 2];

// Trims the caller's text and copies it into work; false when it is too long to read.
bool TakePart(char* text, PartBuffer work, std::size_t* length) {
  TrimBlanks(text);
  *length = std::strlen(text);
  if (*length > static_cast<std::size_t>(kParsePartMaxLength)) return false;
  std::memcpy(work, text, *length + 1);
  return true;
}

// The 9- and 7-character forms are the 10- and 8-character forms with one digit less in front.
void PadWithZero(PartBuffer work, std::size_t* length) {
  std::memmove(work + 1, work, *length + 1);
  work[0] = '0';
  ++*length;
}

void ReadFreeDate(StampDate* date, const char* work) {
  const char* firstDot = std::strchr(work, '.');
  const char* secondDot = std::strchr(firstDot + 1, '.');
  const long day = ReadNumber(work);
  const long month = ReadNumber(firstDot + 1);
  const long year = ReadNumber(secondDot + 1);
  long fullYear = 0;
  if ((day != 0 && month != 0) || year != 0) fullYear = year >= 100 ? year : CenturyYear(year);
  StoreDate(date, fullYear, month, day);
}

void ReadFreeTime(StampTime* time, const char* work) {
  const char* firstColon = std::strchr(work, ':');
  const char* secondColon = std::strchr(firstColon + 1, ':');
  StoreTime(time, ReadNumber(work), ReadNumber(firstColon + 1), ReadNumber(secondColon + 1));
}

// Copies count characters of text into part (capacity kParseStampMaxLength + 1).
void CopyPart(char* part, const char* text, std::size_t count) {
  std::memcpy(part, text, count);
  part[count] = '\0';
}

}  // namespace

bool ParseDateText(StampDate* date, char* text) {
  *date = StampDate{};
  if (text == nullptr) return false;
  PartBuffer work;
  std::size_t length = 0;
  if (!TakePart(text, work, &length)) return false;
  if (CountOf(work, '.') == 2) {
    ReadFreeDate(date, work);
    return true;
  }
  if (length == 9) PadWithZero(work, &length);
  switch (length) {
    case 6:
      StoreDate(date, CenturyYear(ReadField(work, 5, 2)), ReadField(work, 3, 2),
                ReadField(work, 1, 2));
      return true;
    case 8: {
      const long trailingYear = ReadField(work, 5, 4);
      if (trailingYear >= 1900) {
        StoreDate(date, trailingYear, ReadField(work, 3, 2), ReadField(work, 1, 2));
      } else {
        StoreDate(date, ReadField(work, 1, 4), ReadField(work, 5, 2), ReadField(work, 7, 2));
      }
      return true;
    }
    case 10:
      StoreDate(date, ReadField(work, 7, 4), ReadField(work, 4, 2), ReadField(work, 1, 2));
      return true;
    default: return false;
  }
}

bool ParseTimeText(StampTime* time, char* text) {
  *time = StampTime{};
  if (text == nullptr) return false;
  PartBuffer work;
  std::size_t length = 0;
  if (!TakePart(text, work, &length)) return false;
  if (CountOf(work, ':') == 2) {
    ReadFreeTime(time, work);
    return true;
  }
  if (length == 7) PadWithZero(work, &length);
  switch (length) {
    case 6:
      StoreTime(time, ReadField(work, 1, 2), ReadField(work, 3, 2), ReadField(work, 5, 2));
      return true;
    case 8:
      StoreTime(time, ReadField(work, 1, 2), ReadField(work, 4, 2), ReadField(work, 7, 2));
      return true;
    default: return false;
  }
}

bool ParseDateTimeText(DateTimeStamp* stamp, const char* text) {
  *stamp = DateTimeStamp{};
  if (text == nullptr) return false;
  const std::size_t length = std::strlen(text);
  if (length > static_cast<std::size_t>(kParseStampMaxLength)) return false;
  char datePart[kParseStampMaxLength + 1] = "";
  char timePart[kParseStampMaxLength + 1] = "";
  if (length == 12 || length == 14) {
    const std::size_t dateLength = length - 6;
    CopyPart(datePart, text, dateLength);
    CopyPart(timePart, text + dateLength, 6);
  } else {
    // Only a blank separates, and only one after the first non-blank character.
    std::size_t start = 0;
    while (text[start] == ' ') ++start;
    const char* blank = std::strchr(text + start, ' ');
    if (blank != nullptr) {
      const std::size_t dateLength = static_cast<std::size_t>(blank - text);
      CopyPart(datePart, text, dateLength);
      CopyPart(timePart, blank, length - dateLength);
      TrimBlanks(datePart);
      TrimBlanks(timePart);
    }
  }
  const bool accepted = datePart[0] != '\0' && timePart[0] != '\0' &&
                        ParseDateText(&stamp->date, datePart) &&
                        ParseTimeText(&stamp->time, timePart);
  if (!accepted) *stamp = DateTimeStamp{};
  return accepted;
}

}  // namespace support
