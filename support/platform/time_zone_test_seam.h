#pragma once
// Test seam, for tests only: the library never calls it, and nothing changes unless a test does.
// It switches the time zone that the platform's local-time conversions use for the whole process
// (LocalBreakdown, LocalBreakdownToSeconds, LocalFileTimeToFileTime, and through them every
// local-time function of the library), so that a test can run in a zone whose offsets and
// daylight-saving dates it knows, whatever the machine's own zone is.

namespace support::platform {

// Selects `zone`: a name of the tz database ("Europe/Berlin", "UTC") or a POSIX TZ rule
// ("<-0330>3:30"). Null returns to the zone the process had before the first selection.
// The posix backend sets TZ (the C library reads the tzdata files); the win32 backend takes the
// zone's current rules from a table of its own, since Windows knows zones by other names and
// its C runtime reads TZ by rules of its own.
// False, with the zone as it was and `*whyNot` naming the reason, when this backend cannot
// express the zone (no tzdata file for the name; no table entry on Windows).
bool SelectTestTimeZone(const char* zone, const char** whyNot);

}  // namespace support::platform
