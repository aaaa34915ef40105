#pragma once
// Test hooks, for tests only: the library never calls them, and nothing changes unless a test
// does. They make the failures the kernel cannot be made to give at a chosen step (an
// allocation, one call of a kind), and set the time zone of the local-time conversions.
#include <cstdint>

namespace support::platform {

// ---- Allocation failure ---------------------------------------------------------------------

// The nth allocation from now (1 = the next one) fails; 0 switches the hook off.
void FailNthAllocation(int n);

// ---- I/O failure switch ---------------------------------------------------------------------

// The kinds of calls that change or move file data. Open: every open of a file (streams, the
// exclusive-open probe, both ends of a copy). Read, Write: the reads and writes of streams in
// either mode and of a copy; the kernel's copy of a range counts as one of each, and a failure
// with ErrorNotSameDevice there makes a copy go on through its read/write loop. Rename: a rename
// and the link that begins one. Remove: the removal of a file, of a directory, and of either copy
// of a file moved to another file system.
// SetAttributes: mode bits and stored attributes. SetTimes: access and write times.
enum class IoCall { Open, Read, Write, Rename, Remove, SetAttributes, SetTimes };

// Like FailNthAllocation: the nth call of that kind from now (1 = the next one) does
// nothing and fails with `windowsError` (the last error; errno holds the matching value). Each
// kind counts on its own; n = 0 switches the kind off. The switch fires once, then is off.
void FailNthIoCall(IoCall kind, int n, std::uint32_t windowsError);
// True while the kind is switched on and its failing call has not come yet: a test that finds
// it still pending after an operation knows the operation makes fewer calls of that kind.
bool IoFailurePending(IoCall kind);
// Switches every kind off.
void ClearIoFailures();

// ---- Time zone ------------------------------------------------------------------------------

// Switches the time zone that the platform's local-time conversions use for the whole process
// (LocalBreakdown, LocalBreakdownToSeconds, LocalFileTimeToFileTime, and through them every
// local-time function of the library), so that a test can run in a zone whose offsets and
// daylight-saving dates it knows, whatever the machine's own zone is. Selects `zone`: a name of the
// tz database ("Europe/Berlin", "UTC") or a POSIX TZ rule
// ("<-0330>3:30"). Null returns to the zone the process had before the first selection.
// The posix backend sets TZ (the C library reads the tzdata files); the win32 backend takes the
// zone's current rules from a table of its own, since Windows knows zones by other names and
// its C runtime reads TZ by rules of its own.
// False, with the zone as it was and `*whyNot` naming the reason, when this backend cannot
// express the zone (no tzdata file for the name; no table entry on Windows).
bool SelectTestTimeZone(const char* zone, const char** whyNot);

}  // namespace support::platform
