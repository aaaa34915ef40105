#pragma once
// Fixed text forms of a stamp and of its halves: the German display form (day.month.year,
// hours:minutes:seconds) and compact digit strings for names and sort keys.
//
// Each function returns its own static buffer, overwritten by its next call; the functions for a
// whole stamp call those for the halves and so overwrite their buffers too. Callers copy what
// they keep. Fields outside their ranges print with all their digits; a text that would not fit
// its buffer is cut at the buffer's end. Only DateText (two fields wider than usual: day and
// month above 99, or either with a year above 9999) and DateTimeText (such a date with hour,
// minute and second all above 99) can reach that.
#include <cstddef>

#include "support/datetime/stamp.h"

namespace support {

// Buffer capacities, terminator included.
inline constexpr std::size_t kStampPartTextCapacity = 12;
inline constexpr std::size_t kStampTextCapacity = 24;

// "05.03.2007"; "__.__.____" when the year is 0.
char* DateText(const StampDate* date);
// "14:07:09"
char* TimeText(const StampTime* time);
// DateText, two blanks, TimeText: "05.03.2007  14:07:09".
char* DateTimeText(const DateTimeStamp* stamp);

// "05032007"
char* DateDigitsDMY(const StampDate* date);
// "050307": the year less 1900, and less 100 once more when still 100 or above (2100 gives
// "100", years before 1900 negative numbers).
char* DateDigitsDMYShort(const StampDate* date);
// "20070305"
char* DateDigitsYMD(const StampDate* date);
// "140709"
char* TimeDigits(const StampTime* time);

// DateDigitsDMY and TimeDigits: "05032007140709".
char* StampDigitsDMY(const DateTimeStamp* stamp);
// DateDigitsDMYShort and TimeDigits: "050307140709".
char* StampDigitsDMYShort(const DateTimeStamp* stamp);
// DateDigitsYMD and TimeDigits: "20070305140709"; these sort in time order as plain text.
char* StampToDigits(const DateTimeStamp* stamp);

}  // namespace support
