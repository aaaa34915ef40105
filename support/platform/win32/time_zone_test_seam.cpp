// The time-zone test seam on the win32 backend. Windows knows its zones by names of its own and
// its C runtime reads TZ by rules of its own, so the seam holds the current rules of the zones
// tests use, by their tz database names, plus POSIX rules of a fixed offset, and hands the rule
// to the Tz-specific calls (SystemTimeToTzSpecificLocalTime and its inverse).
#include <windows.h>

#include <cstring>

#include "support/platform/test_hooks.h"
#include "support/platform/win32/time_zone_rules.h"

namespace support::platform {
namespace win32 {
namespace {

constexpr WORD kLastWeek = 5;  // "the last such weekday of the month" in a transition date
constexpr WORD kSunday = 0;

// A yearly transition on the nth Sunday of a month at a local hour.
struct Transition {
  WORD month;  // 0: the zone keeps one offset all year
  WORD week;
  WORD hour;
};

struct NamedZone {
  const char* name;
  LONG biasMinutes;  // UTC minus standard time, as in TIME_ZONE_INFORMATION
  Transition toDaylight;
  Transition toStandard;
};

// The rules in force now. Earlier rules (before 2007 in North America, before 1996 in the EU)
// are not kept: tests pick instants under the current rules.
constexpr NamedZone kZones[] = {
    {"UTC", 0, {}, {}},
    {"Etc/UTC", 0, {}, {}},
    {"Europe/Berlin", -60, {3, kLastWeek, 2}, {10, kLastWeek, 3}},
    {"America/New_York", 300, {3, 2, 2}, {11, 1, 2}},
    {"America/St_Johns", 210, {3, 2, 2}, {11, 1, 2}},
    {"Asia/Kolkata", -330, {}, {}},
    {"Asia/Kathmandu", -345, {}, {}},
    {"Pacific/Kiritimati", -840, {}, {}},
};

SYSTEMTIME TransitionDate(const Transition& transition) {
  SYSTEMTIME date{};
  date.wMonth = transition.month;
  date.wDayOfWeek = kSunday;
  date.wDay = transition.week;
  date.wHour = transition.hour;
  return date;
}

TIME_ZONE_INFORMATION RuleOf(LONG biasMinutes, const Transition& toDaylight,
                             const Transition& toStandard) {
  TIME_ZONE_INFORMATION rule{};
  rule.Bias = biasMinutes;
  if (toDaylight.month != 0) {
    rule.DaylightDate = TransitionDate(toDaylight);
    rule.StandardDate = TransitionDate(toStandard);
    rule.DaylightBias = -60;
  }
  return rule;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A number of one or two digits; the text after it through `text`.
bool ReadTwoDigits(const char*& text, int* value) {
  if (!IsDigit(*text)) return false;
  *value = *text++ - '0';
  if (IsDigit(*text)) *value = *value * 10 + (*text++ - '0');
  return true;
}

// The zone name of a POSIX rule: "<...>" or three letters or more.
bool SkipRuleName(const char*& text) {
  if (*text == '<') {
    const char* close = std::strchr(text, '>');
    if (!close) return false;
    text = close + 1;
    return true;
  }
  const char* start = text;
  while (IsLetter(*text)) ++text;
  return text - start >= 3;
}

// "NAME[+|-]hh[:mm]" and nothing after it: a zone of one fixed offset. POSIX counts west of
// Greenwich as positive, as TIME_ZONE_INFORMATION's bias does.
bool ParseFixedOffsetRule(const char* text, LONG* biasMinutes) {
  if (!SkipRuleName(text)) return false;
  int sign = 1;
  if (*text == '+' || *text == '-') sign = *text++ == '-' ? -1 : 1;
  int hours = 0;
  int minutes = 0;
  if (!ReadTwoDigits(text, &hours) || hours > 24) return false;
  if (*text == ':' && (!ReadTwoDigits(++text, &minutes) || minutes > 59)) return false;
  if (*text != '\0') return false;
  *biasMinutes = sign * (hours * 60 + minutes);
  return true;
}

bool LooksLikeRule(const char* zone) {
  return zone[0] == '<' || std::strpbrk(zone, "0123456789") != nullptr;
}

}  // namespace
}  // namespace win32

bool SelectTestTimeZone(const char* zone, const char** whyNot) {
  win32::ZoneSelection& selection = win32::selectedZone;
  if (!zone) {
    selection.active = false;
    return true;
  }
  for (const win32::NamedZone& named : win32::kZones) {
    if (std::strcmp(named.name, zone) == 0) {
      selection.rule = win32::RuleOf(named.biasMinutes, named.toDaylight, named.toStandard);
      selection.active = true;
      return true;
    }
  }
  LONG biasMinutes = 0;
  if (win32::LooksLikeRule(zone) && win32::ParseFixedOffsetRule(zone, &biasMinutes)) {
    selection.rule = win32::RuleOf(biasMinutes, {}, {});
    selection.active = true;
    return true;
  }
  if (whyNot) {
    *whyNot = win32::LooksLikeRule(zone)
                  ? "the win32 seam takes POSIX rules of one fixed offset only"
                  : "the win32 seam holds no rule for this zone name";
  }
  return false;
}

}  // namespace support::platform
