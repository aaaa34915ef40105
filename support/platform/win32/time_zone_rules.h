#pragma once
// The zone rule behind the win32 backend's local-time conversions.
#include <windows.h>

namespace support::platform::win32 {

// The rule a test selected through the time-zone test seam (time_zone_test_seam.cpp, in the test
// seams library), which sets it; inactive unless a test selected one.
struct ZoneSelection {
  bool active = false;
  TIME_ZONE_INFORMATION rule{};
};
extern ZoneSelection selectedZone;

// The selected rule; null (the system's zone, the Tz-specific calls' own default) when none is.
const TIME_ZONE_INFORMATION* SelectedZoneRule();

// The biases and dates of the zone in force: the selected rule, else the system's.
TIME_ZONE_INFORMATION ZoneRuleInForce();

}  // namespace support::platform::win32
