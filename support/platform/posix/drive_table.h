#pragma once
// The emulated drive letters: which POSIX directory each letter stands for, its kind, and for a
// network letter the remote name the provider reports. Internal to the posix backend.
#include <array>
#include <optional>
#include <string>

#include "support/platform/drive_table.h"
#include "support/platform/platform.h"

namespace support::platform::posix {

struct DriveEntry {
  char letter = 0;  // 'A' to 'Z'
  DriveKind kind = DriveKind::Fixed;
  std::string root;        // absolute POSIX directory without a trailing "/" (except "/" itself)
  std::string remoteName;  // network letters only, e.g. \\fileserver\projekte
};

// The entry of a letter (either case), loading the table file on first use.
std::optional<DriveEntry> LookupDrive(char letter);

// The drive whose root is the longest prefix (by whole components) of an absolute POSIX path.
std::optional<DriveEntry> DriveForPosixPath(const std::string& absolutePath);

// Whether two remote names are the same share: without regard to case, "\\" and "/" alike.
bool SameRemoteName(const std::string& one, const std::string& other);

// The network drive whose remote name matches, without regard to case.
std::optional<DriveEntry> DriveForRemoteName(const std::string& remoteName);

// Every entry, in letter order.
std::string Letters();

// Parses one drive table text; malformed lines are reported on stderr with the file name and
// line number and skipped. Exposed for tests.
void LoadDriveTableText(const std::string& text, const std::string& fileName);

// Forgets every entry and every drive's current directory; the next lookup reads the table file
// again.
void ForgetDriveTable();

// The POSIX directory last recorded as the drive's current directory, or the drive's root when
// none is recorded or the recorded one no longer lies under the root. "" for an unmapped letter.
std::string DriveCurrentDirectory(char letter);
// Records the drive's current directory (Windows keeps one per drive). Ignored for unmapped
// letters and for directories outside the drive's root.
void RememberDriveDirectory(char letter, const std::string& posixDirectory);

// Every drive's recorded current directory ("" = none recorded), to be put back whole.
using DriveDirectories = std::array<std::string, 26>;
DriveDirectories RecordedDriveDirectories();
void RestoreDriveDirectories(const DriveDirectories& directories);

// True when the absolute POSIX path lies at or under the root (whole components).
bool LiesUnder(const std::string& absolutePath, const std::string& root);

// The drive table file that applies now, or "" when none is named or found.
std::string DriveTableFileName();

// The file the table is looked for in, whether it exists or not: BRELVANT_DRIVES, else
// $XDG_CONFIG_HOME/brelvant/drives, else ~/.config/brelvant/drives; "" when none can be named.
std::string DriveTableCandidate();

// How many malformed lines the last reading of the table text skipped.
int IgnoredDriveTableLines();

}  // namespace support::platform::posix
