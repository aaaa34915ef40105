#pragma once
// Reading date and time texts into stamps: the German day.month.year order, fixed-width digit
// forms (the digit forms of stamp_text.h among them) and two-digit years with a century rule
// (a year y below 100 becomes 1900 + y when above 50, else 2000 + y).
//
// The numbers are read from fixed positions or between separators and are not checked: month 13
// or hour 25 is stored as read (IsValidDate and IsValidTime check them). On false the record is
// all zero.
#include "support/datetime/stamp.h"

namespace support {

// Longest texts read, after trimming (ParseDateText, ParseTimeText) or as given
// (ParseDateTimeText); longer texts are refused.
inline constexpr int kParsePartMaxLength = 19;
inline constexpr int kParseStampMaxLength = 99;

// Accepts D.M.Y (parts of any length, two-digit years by the century rule, the year staying 0
// when day or month is 0 and the year is 0), DDMMYY, DDMMYYYY, YYYYMMDD, D?MM?YYYY and
// DD?MM?YYYY (any separators). Trims blanks and tabs off the caller's text in place first.
bool ParseDateText(StampDate* date, char* text);

// Accepts h:m:s, hhmmss, h?mm?ss and hh?mm?ss (any separators). Trims blanks and tabs off the
// caller's text in place first.
bool ParseTimeText(StampTime* time, char* text);

// A date and a time: 12 characters ddmmyyhhmmss, 14 characters ddmmyyyyhhmmss or yyyymmddhhmmss,
// or a date text and a time text separated by the first blank after the first non-blank
// character (a tab does not separate). True only when both parts are accepted.
bool ParseDateTimeText(DateTimeStamp* stamp, const char* text);

}  // namespace support
